#pragma once

#include <string>

namespace tavelin::cli {

class Paths {
  public:
    // A path typed relative to the working folder, made absolute; others unchanged.
    static std::string absolute(const std::string& path);
    // Both name one existing folder (the same one through another spelling or a link).
    static bool sameFolder(const std::string& a, const std::string& b);
};

} // namespace tavelin::cli
