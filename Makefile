# The two entry points a fresh Debian machine needs: `make run` and `make test`.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build run test bench package clean

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD)

run: build
	./$(BUILD)/src/gui/tavelin

test: build
	cd $(BUILD) && ctest --output-on-failure -j2 --timeout 300

bench: build
	./bench/run-all.sh $(BUILD)

# The Debian package tavelin_<version>_amd64.deb, here: a build of its own with Debian's
# build flags (hardening included), installed under /usr, programs only.
PACKAGE_BUILD ?= build-package
export DEB_BUILD_MAINT_OPTIONS = hardening=+all
package: deps
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
	    -DTAVELIN_BUILD_TESTS=OFF -DTAVELIN_BUILD_BENCH=OFF \
	    -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(PACKAGE_BUILD)
	rm -f tavelin_*.deb
	cd $(PACKAGE_BUILD) && cpack -G DEB
	cp $(PACKAGE_BUILD)/tavelin_*.deb .

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)
