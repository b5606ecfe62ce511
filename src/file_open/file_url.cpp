/*
 * Turns file URLs into local paths: file_url_path checks the scheme and host, cuts off any query
 * or fragment, percent-decodes the path, and refuses a path holding a NUL or one that lossy_utf8
 * would change. uri_list_paths splits a URI list into lines and keeps the paths file_url_path
 * accepts.
 */
#include "file_open/file_url.hpp"

#include <algorithm>
#include <cctype>

#include "file_open/file_open_requests.hpp"

namespace brinmor {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // std::ranges::equal also requires equal lengths, so a longer host never matches "localhost".
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // An escape needs two more characters: "%4" at the end fails the whole decode.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<std::string> file_url_path(std::string_view url) {
  constexpr std::string_view kScheme = "file:";
  if (url.size() < kScheme.size() || !equal_ignoring_case(url.substr(0, kScheme.size()), kScheme)) {
    return std::nullopt;
  }
  std::string_view rest = url.substr(kScheme.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equal_ignoring_case(host, "localhost")) return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  auto path = percent_decoded(rest);
  // "%00" would decode to a NUL, which no local path can hold.
  if (!path || path->find('\0') != std::string::npos || lossy_utf8(*path) != *path) return std::nullopt;
  return path;
}

std::vector<std::string> uri_list_paths(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    const std::size_t end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
    uri_list = end == std::string_view::npos ? std::string_view() : uri_list.substr(end + 1);
    // Lines may end in CRLF; the CR is dropped so it does not reach the path.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    if (auto path = file_url_path(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace brinmor
