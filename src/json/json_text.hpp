#pragma once
// The one JSON reader and writer of the native side. Objects are kept in
// ascending byte order of their keys (nlohmann's default std::map), so every
// object we emit is sorted, also objects that arrived from the page.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brinmor::json {

using Value = nlohmann::json;

inline constexpr int kMaxDepth = 128;

// Reads one JSON value; nothing but white space may follow it. Errors read
// "<fault> at line L column C" with 1-based positions.
std::expected<Value, std::string> parse(std::string_view text);

// Compact text, keys sorted; invalid UTF-8 in strings becomes U+FFFD.
std::string write(const Value& value);

// The reader's words for a value of the wrong type, for argument errors:
// `invalid type: string "yes", expected a boolean`.
std::string invalid_type_message(const Value& value, std::string_view expected);

}  // namespace brinmor::json
