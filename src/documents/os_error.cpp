/*
 * Builds error texts that do not depend on the process locale. System descriptions come from
 * strerror_l using one C locale created on first use. Paths are quoted by walking each valid UTF-8
 * run code point by code point and escaping the invalid bytes between runs.
 */
#include "documents/os_error.hpp"

#include <locale.h>
#include <string.h>

#include <cstdio>

#include "documents/text_codecs.hpp"

namespace brinmor::documents {
namespace {

locale_t c_locale() {
  // Created once and kept for the life of the process; if newlocale fails it stays null, and
  // callers fall back to a numbered text.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

std::string hex(unsigned value, const char* format) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Code point of the well-formed UTF-8 sequence at `s`.
unsigned decode_point(std::string_view s) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(s[k])); };
  if (s.size() == 1) return b(0);
  if (s.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  if (s.size() == 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
}

std::size_t sequence_length(unsigned char lead) {
  // Called only on lead bytes inside a well-formed run, so continuation bytes never reach it.
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

std::string io_error_message(int code) {
  const locale_t locale = c_locale();
  const char* text = locale != static_cast<locale_t>(nullptr) ? strerror_l(code, locale) : nullptr;
  std::string description = text != nullptr ? text : "Unknown error " + std::to_string(code);
  return description + " (os error " + std::to_string(code) + ")";
}

std::string at_path(std::string_view error, std::string_view path) {
  std::string quoted = "\"";
  std::size_t i = 0;
  while (i < path.size()) {
    // A run with no invalid byte extends to the end of the path.
    const std::size_t bad = first_invalid_utf8(path.substr(i)).value_or(path.size() - i);
    if (bad == 0) {
      // An invalid byte is written as \xNN and the walk moves on by one byte, so "a\n\xff" becomes
      // "a\\n\\xff".
      quoted += hex(static_cast<unsigned char>(path[i]), "\\x%02x");
      ++i;
      continue;
    }
    const std::string_view valid = path.substr(i, bad);
    std::size_t k = 0;
    while (k < valid.size()) {
      const std::size_t n = sequence_length(static_cast<unsigned char>(valid[k]));
      const unsigned cp = decode_point(valid.substr(k, n));
      switch (cp) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        case 0: quoted += "\\0"; break;
        default:
          if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
            quoted += hex(cp, "\\u{%x}");
          } else {
            quoted.append(valid.substr(k, n));
          }
      }
      k += n;
    }
    i += bad;
  }
  quoted += '"';
  return std::string(error) + " at path " + quoted;
}

}  // namespace brinmor::documents
