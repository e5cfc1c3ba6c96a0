#pragma once

#include "core/copy/FileFailure.h"
#include "core/util/Instant.h"

#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>
#include <vector>

namespace tavelin::cli {

// One JSON object, written field by field with a typed value each: texts as UTF-8 strings
// (stray bytes as \udc80 to \udcff), booleans as true/false, numbers as numbers, times as
// ISO 8601 local time with its offset (null when there is none). Keys: JsonKeys.
class JsonObject {
  public:
    explicit JsonObject(std::ostream& out);
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;
    // Closes the object when close() was not called.
    ~JsonObject();

    JsonObject& text(std::string_view key, std::string_view content);
    JsonObject& boolean(std::string_view key, bool flag);
    template <std::integral Number>
    requires(!std::same_as<Number, bool>) JsonObject& number(std::string_view key, Number n) {
        return wholeNumber(key, static_cast<std::int64_t>(n));
    }
    JsonObject& time(std::string_view key, const std::optional<Instant>& at);
    // [{"path":...,"error":...}, ...]
    JsonObject& failures(std::string_view key, const std::vector<FileFailure>& list);
    // The key; the caller writes the value (an array of objects) on the stream it returns.
    std::ostream& value(std::string_view key);
    // Writes the closing brace.
    void close();

  private:
    JsonObject& wholeNumber(std::string_view key, std::int64_t n);

    std::ostream& out_;
    bool first_ = true;
    bool closed_ = false;
};

} // namespace tavelin::cli
