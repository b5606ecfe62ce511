#pragma once
// The one JSON reader and writer of the native side. Objects are kept in
// ascending byte order of their keys (nlohmann's default std::map), so every
// object we emit is sorted, also objects that arrived from the page.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brinmor::json {

using Value = nlohmann::json;

inline constexpr int kMaxDepth = 128;

// Reads one JSON value; nothing but white space may follow it. Errors read
// "<fault> at line L column C" with 1-based positions.
std::expected<Value, std::string> parse(std::string_view text);

// Reads one JSON-RPC message (a request, or a batch of them) like parse, but
// the number of each request's `id` is kept as the client wrote it, whatever
// its size or form (see kept_number_text), so that it can be echoed byte for
// byte. Other numbers read as parse reads them.
std::expected<Value, std::string> parse_message(std::string_view text);

// The text of a number parse_message kept, or nullopt for any other value.
// write does not know kept numbers: whoever echoes one writes this text.
std::optional<std::string_view> kept_number_text(const Value& value);

// Empties a value without asking for memory. nlohmann's own destructor first
// moves a container's children aside, which fails, and ends the process,
// exactly when memory has run out.
void release(Value& value) noexcept;

// Compact text, keys sorted; invalid UTF-8 in strings becomes U+FFFD.
std::string write(const Value& value);

// The reader's words for a value of the wrong type, for argument errors:
// `invalid type: string "yes", expected a boolean`.
std::string invalid_type_message(const Value& value, std::string_view expected);

}  // namespace brinmor::json
