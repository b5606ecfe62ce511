#pragma once
// Strict UTF-8 and standard Base64, the two encodings documents travel in.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace brinmor::documents {

// Offset of the first byte that does not belong to well-formed UTF-8
// (no overlong forms, no surrogates, nothing above U+10FFFF), or nothing.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Every maximal ill-formed subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Alphabet A-Z a-z 0-9 + /, "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);

// Canonical padding required, no white space, unused trailing bits zero.
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace brinmor::documents
