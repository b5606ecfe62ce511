/*
 * Validates and repairs UTF-8 and converts bytes to and from standard Base64. utf8_sequence is the
 * one decoding step: first_invalid_utf8 stops at the first negative result, and utf8_lossy
 * replaces the bytes it reports with U+FFFD and carries on after them. Both Base64 directions use
 * the kAlphabet order, the decoder through a 256-entry reverse table built at compile time.
 * base64_decode accepts only the text base64_encode would produce for the same bytes.
 */
#include "documents/text_codecs.hpp"

#include <array>
#include <cstdint>

namespace brinmor::documents {
namespace {

// Length of the well-formed sequence starting at `i`, or the length of the
// maximal ill-formed prefix negated (at least 1).
int utf8_sequence(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  int need = 0;
  // lo and hi bound only the first continuation byte, narrowing it after E0 and F0 (overlong
  // forms), ED (surrogates) and F4 (above U+10FFFF).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    const std::size_t at = i + static_cast<std::size_t>(k);
    // Running out of input makes the k bytes seen so far one ill-formed prefix: E2 82 at the end
    // returns -2, so utf8_lossy emits a single U+FFFD for both.
    if (at >= s.size()) return -k;
    const unsigned char b = byte(at);
    const unsigned char min = k == 1 ? lo : 0x80;
    const unsigned char max = k == 1 ? hi : 0xBF;
    // The bad continuation byte is not consumed: in E0 80 80 the 80 is below lo, -1 is returned,
    // and each of the three bytes later yields its own U+FFFD.
    if (b < min || b > max) return -k;
  }
  return need + 1;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  // Every byte outside the alphabet, '=' included, stays -1, which base64_decode takes as an
  // invalid symbol.
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kDecode = make_decode_table();

std::string invalid_symbol(unsigned char byte, std::size_t offset) {
  return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int n = utf8_sequence(bytes, i);
    if (n < 0) return i;
    i += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) { return !first_invalid_utf8(bytes).has_value(); }

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int n = utf8_sequence(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      // The UTF-8 encoding of U+FFFD; -n is at least 1, so the loop always advances.
      out.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Each started group of three bytes becomes four characters, so one byte gives (1 + 2) / 3 * 4 =
  // 4.
  out.resize((bytes.size() + 2) / 3 * 4);
  std::size_t o = 0;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out[o++] = kAlphabet[v >> 18 & 63];
    out[o++] = kAlphabet[v >> 12 & 63];
    out[o++] = kAlphabet[v >> 6 & 63];
    out[o++] = kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Leftover bytes are padded with zero bits: the single byte 0x41 makes v = 0x410000, whose top
    // two sextets are 16 and 16, giving "QQ==".
    const std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out[o++] = kAlphabet[v >> 18 & 63];
    out[o++] = kAlphabet[v >> 12 & 63];
    out[o++] = rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
    out[o++] = '=';
  }
  return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  // Symbols first, so a stray character is named even in a short text.
  std::size_t symbols = 0;
  while (symbols < text.size() && text[symbols] != '=') {
    const auto c = static_cast<unsigned char>(text[symbols]);
    if (kDecode[c] < 0) return std::unexpected(invalid_symbol(c, symbols));
    ++symbols;
  }
  // Everything from the first '=' to the end counts as padding; the loop below makes sure it holds
  // nothing else.
  const std::size_t padding = text.size() - symbols;
  for (std::size_t k = symbols; k < text.size(); ++k) {
    // A valid symbol after the padding is reported as the '=' at offset `symbols`, so "QQ=A" gives
    // "Invalid symbol 61, offset 2.".
    if (text[k] != '=') {
      const auto c = static_cast<unsigned char>(text[k]);
      if (kDecode[c] < 0) return std::unexpected(invalid_symbol(c, k));
      // A symbol after "=": the padding sits in the middle of the text.
      return std::unexpected(invalid_symbol('=', symbols));
    }
  }
  // One leftover symbol carries six bits, less than a byte, so no padding can make it valid.
  if (symbols % 4 == 1) return std::unexpected(std::string("Invalid input length."));
  // Two leftover symbols need "==", three need "=", and full groups need none.
  const std::size_t expected_padding = symbols % 4 == 0 ? 0 : 4 - symbols % 4;
  if (padding != expected_padding) return std::unexpected(std::string("Invalid padding"));

  std::string out;
  out.reserve((text.size() + 3) / 4 * 3);
  const auto value = [&](std::size_t k) {
    return static_cast<std::uint32_t>(kDecode[static_cast<unsigned char>(text[k])]);
  };
  std::size_t i = 0;
  for (; i + 4 <= symbols; i += 4) {
    const std::uint32_t v = value(i) << 18 | value(i + 1) << 12 | value(i + 2) << 6 | value(i + 3);
    out.push_back(static_cast<char>(v >> 16 & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
  }
  const std::size_t rest = symbols - i;
  if (rest >= 2) {
    std::uint32_t v = value(i) << 18 | value(i + 1) << 12;
    if (rest == 3) v |= value(i + 2) << 6;
    // Bits that no output byte carries must be zero, or the text is not the
    // one encoding of its bytes.
    const std::uint32_t unused = rest == 2 ? (v & 0xFFFF) : (v & 0xFF);
    // "QR==" gives v = 0x411000, whose low 16 bits 0x1000 are not zero, so it is refused while
    // "QQ==" decodes to 0x41.
    if (unused != 0) {
      const std::size_t last = symbols - 1;
      return std::unexpected("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) +
                             ", offset " + std::to_string(last) + ".");
    }
    out.push_back(static_cast<char>(v >> 16 & 0xFF));
    if (rest == 3) out.push_back(static_cast<char>(v >> 8 & 0xFF));
  }
  return out;
}

}  // namespace brinmor::documents
