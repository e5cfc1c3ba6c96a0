/*
 * Writes one JSON object to a stream while it is being built. The constructor writes the opening
 * brace. Each typed setter goes through value(), which puts a comma before every key after the
 * first. close or the destructor writes the closing brace once. Because nothing is buffered,
 * fields must be set in output order, and a value written by hand must be finished before the next
 * key.
 */
#include "cli/JsonObject.h"

#include "cli/Json.h"

#include <ostream>

namespace tavelin::cli {

JsonObject::JsonObject(std::ostream& out) : out_(out) {
    out_ << '{';
}

JsonObject::~JsonObject() {
    close();
}

void JsonObject::close() {
    // closed_ makes repeated calls harmless, so an explicit close followed by the destructor
    // writes one brace.
    if (!closed_) {
        closed_ = true;
        out_ << '}';
    }
}

std::ostream& JsonObject::value(std::string_view key) {
    out_ << (first_ ? "" : ",") << Json::quote(key) << ':';
    first_ = false;
    return out_;
}

JsonObject& JsonObject::text(std::string_view key, std::string_view content) {
    value(key) << Json::quote(content);
    return *this;
}

JsonObject& JsonObject::boolean(std::string_view key, bool flag) {
    value(key) << (flag ? "true" : "false");
    return *this;
}

JsonObject& JsonObject::wholeNumber(std::string_view key, std::int64_t n) {
    value(key) << n;
    return *this;
}

JsonObject& JsonObject::time(std::string_view key, const std::optional<Instant>& at) {
    // Made from the stored instant in the local zone of this moment's rules.
    value(key) << (at ? Json::quote(at->iso8601()) : std::string("null"));
    return *this;
}

JsonObject& JsonObject::failures(std::string_view key, const std::vector<FileFailure>& list) {
    Json::printFailures(value(key), list);
    return *this;
}

} // namespace tavelin::cli
