#pragma once

#include <cstdint>
#include <string>

namespace tavelin::cli {

// A size as people read it: binary units (KiB, MiB, GiB, TiB) with one decimal, below 1 KiB in
// Bytes; `raw` gives the exact number of bytes (--bytes).
class ByteSize {
  public:
    static std::string text(std::int64_t bytes, bool raw = false);
};

} // namespace tavelin::cli
