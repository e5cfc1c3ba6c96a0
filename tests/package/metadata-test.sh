#!/usr/bin/env bash
# The menu entry and the AppStream data pass their validators; the icon exists in every size
# the menu entry may ask for; and the one version is what every place says: both programs'
# --version, the AppStream release, the package and its changelog.
# usage: metadata-test.sh SOURCE_DIR BUILD_DIR CLI_PROGRAM GUI_PROGRAM
set -uo pipefail
source_dir=$1 build_dir=$2 cli=$3 gui=$4
id=io.github.tavelin.tavelin
failed=0
fail() {
    echo "FAIL $*"
    failed=1
}

desktop=$source_dir/resources/$id.desktop
metainfo=$build_dir/resources/$id.metainfo.xml

if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
    fail "desktop-file-validate $desktop: $out"
fi
# --strict: a warning fails too. The pedantic notes are shown, for the record.
if ! out=$(appstreamcli validate --no-net --strict "$metainfo" 2>&1); then
    fail "appstreamcli validate --no-net --strict: $out"
fi
echo "appstreamcli --pedantic: $(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)"

grep -qx "Icon=tavelin" "$desktop" || fail "the menu entry does not name the icon 'tavelin'"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the AppStream data does not launch $id.desktop"
for size in 48 64 128 256; do
    png=$build_dir/resources/icons/${size}x$size/tavelin.png
    got=$(identify -format '%wx%h' "$png" 2>&1) || got="no picture ($got)"
    [ "$got" = "${size}x$size" ] || fail "icon $png is $got, not ${size}x$size"
done

# One version, everywhere it is said.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
[ -n "$version" ] || fail "no CPACK_PACKAGE_VERSION in $build_dir/CPackConfig.cmake"
echo "the package's version: $version"
check() { # what says it, what it says, what it should say
    [ "$2" = "$3" ] || fail "$1 says '$2', not '$3'"
}
check "tavelin-cli --version" "$("$cli" --version)" "tavelin-cli $version"
check "tavelin --version" "$("$gui" --version)" "Tavelin $version"
check "the AppStream release" \
    "$(grep -o '<release version="[^"]*"' "$metainfo" | head -1)" "<release version=\"$version\""
check "the package's changelog" "$(head -1 "$build_dir/packaging/changelog")" \
    "tavelin ($version) unstable; urgency=medium"

[ "$failed" = 0 ] && echo "menu entry, AppStream data, icons and version agree"
exit "$failed"
