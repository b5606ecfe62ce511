/*
 * Validates donation addresses the way a URL parser reads an https address. The scheme must be
 * https, leading slashes and backslashes are skipped, and the authority ends at the first slash,
 * backslash, question mark or hash. Userinfo must be empty, and the host and port are checked
 * separately. A bracketed host must be IPv6. Other hosts are percent-decoded, screened for
 * forbidden bytes, and held to IPv4 rules when their last label is numeric. is_release_version is
 * a separate check for plain x.y.z versions.
 */
#include "launch/web_address.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brinmor {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Always returns at least one part: empty text gives one empty part, and "a..b" gives "a", "",
// "b".
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// A "%" not followed by two hex digits is kept literally. Decoded bytes are taken as they are, so
// the result need not be UTF-8.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// One part of an IPv4 address in decimal, octal (leading 0) or hex (0x).
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : part) {
    int digit = 0;
    if (is_digit(c)) digit = c - '0';
    else if (radix == 16 && is_hex(c)) digit = (c | 0x20) - 'a' + 10;
    else return std::nullopt;
    if (digit >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return value;
}

// One trailing dot is ignored, so "example.com." looks at "com". "a.b.0x10" ends in a number,
// while "a.b.c" does not.
bool ends_in_number(std::string_view host) {
  auto labels = split(host, '.');
  if (labels.back().empty() && labels.size() > 1) labels.pop_back();
  const std::string_view last = labels.back();
  if (last.empty()) return false;
  bool all_digits = true;
  for (const char c : last) all_digits = all_digits && is_digit(c);
  return all_digits || ipv4_number(last).has_value();
}

// Takes one to four parts. Every part but the last must be at most 255, and the last fills the
// remaining bytes, so the limit is 2^32 for one part, 2^24 for two and 2^8 for four. For example,
// "127.1" is accepted because 1 < 2^24.
bool valid_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return false;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = ipv4_number(part);
    if (!number) return false;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return false;
  }
  const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  return numbers.back() < limit;
}

// Takes the text between the brackets: groups of one to four hex digits separated by colons, with
// at most one "::". With compression there must be fewer than eight groups, and without it exactly
// eight. A dotted IPv4 tail counts as two groups and needs four decimal parts of up to three
// digits, none above 255. For example, "::1" is compressed with one group.
bool valid_ipv6(std::string_view inside) {
  if (inside.empty()) return false;
  int groups = 0;
  bool compressed = false;
  std::size_t i = 0;
  if (inside.starts_with("::")) {
    compressed = true;
    i = 2;
  } else if (inside.front() == ':') {
    return false;
  }
  while (i < inside.size()) {
    std::size_t length = 0;
    while (i + length < inside.size() && is_hex(inside[i + length])) ++length;
    if (i + length < inside.size() && inside[i + length] == '.') {
      // An embedded IPv4 tail counts as two groups.
      const auto tail = inside.substr(i);
      for (const auto part : split(tail, '.')) {
        if (part.empty() || part.size() > 3) return false;
        for (const char c : part)
          if (!is_digit(c)) return false;
        if (std::stoi(std::string(part)) > 255) return false;
      }
      if (split(tail, '.').size() != 4) return false;
      groups += 2;
      i = inside.size();
      break;
    }
    if (length == 0 || length > 4) return false;
    ++groups;
    i += length;
    if (i == inside.size()) break;
    if (inside[i] != ':') return false;
    ++i;
    // A second colon right after a separator is the "::" compression. A single colon at the very
    // end is rejected.
    if (i < inside.size() && inside[i] == ':') {
      if (compressed) return false;
      compressed = true;
      ++i;
    } else if (i == inside.size()) {
      return false;
    }
  }
  return compressed ? groups < 8 : groups == 8;
}

// Forbidden characters are checked after decoding, so "%2F" becomes "/" and is rejected.
bool valid_host(std::string_view raw) {
  if (raw.empty()) return false;
  if (raw.front() == '[') {
    return raw.back() == ']' && valid_ipv6(raw.substr(1, raw.size() - 2));
  }
  const std::string host = percent_decode(raw);
  if (host.empty()) return false;
  for (const char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
    switch (c) {
      case '#':
      case '%':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '@':
      case '[':
      case '\\':
      case ']':
      case '^':
      case '|': return false;
      default: break;
    }
  }
  if (ends_in_number(host)) return valid_ipv4(host);
  return true;
}

// An empty port, as in "host:", is accepted. Otherwise only digits are allowed, up to 65535, and
// "0" is accepted.
bool valid_port(std::string_view port) {
  if (port.empty()) return true;
  std::uint32_t value = 0;
  for (const char c : port) {
    if (!is_digit(c)) return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return false;
  }
  return true;
}

}  // namespace

bool is_valid_donation_address(std::string_view text) {
  if (text.size() > 2048) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 32 || byte == 127) return false;
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return false;
  std::string scheme;
  for (const char c : text.substr(0, colon)) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return false;
    scheme.push_back(static_cast<char>(is_alpha(c) ? (c | 0x20) : c));
  }
  if (scheme != "https") return false;
  // A special scheme skips any run of slashes and backslashes before the host.
  std::string_view rest = text.substr(colon + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  const std::size_t authority_end = rest.find_first_of("/\\?#");
  const std::string_view authority = rest.substr(0, authority_end);
  std::string_view host_port = authority;
  // The last "@" ends the userinfo, so any earlier "@" belongs to it.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const std::size_t split_at = userinfo.find(':');
    const std::string_view user = userinfo.substr(0, split_at);
    const std::string_view password =
        split_at == std::string_view::npos ? std::string_view{} : userinfo.substr(split_at + 1);
    if (!user.empty() || !password.empty()) return false;
    host_port = authority.substr(at + 1);
  }
  std::string_view host = host_port;
  std::string_view port;
  // A colon separates the port only when it comes after any closing bracket, so the colons of
  // "[::1]" stay with the host.
  const std::size_t bracket = host_port.rfind(']');
  const std::size_t port_colon = host_port.rfind(':');
  if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
    host = host_port.substr(0, port_colon);
    port = host_port.substr(port_colon + 1);
  }
  return valid_host(host) && valid_port(port);
}

bool is_release_version(std::string_view text) {
  const auto parts = split(text, '.');
  if (parts.size() != 3) return false;
  for (const auto part : parts) {
    if (part.empty()) return false;
    for (const char c : part)
      if (!is_digit(c)) return false;
    if (part.size() > 1 && part.front() == '0') return false;
  }
  return true;
}

}  // namespace brinmor
