#include "json/request_ids.hpp"

#include <optional>

namespace brinmor::json {
namespace {

struct Scan {
  std::string_view text;
  std::size_t at = 0;

  char peek() const { return at < text.size() ? text[at] : '\0'; }
};

void skip_space(Scan& scan) {
  while (scan.at < scan.text.size()) {
    const char c = scan.text[scan.at];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++scan.at;
  }
}

bool take(Scan& scan, char expected) {
  skip_space(scan);
  if (scan.peek() != expected) return false;
  ++scan.at;
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the string literal whose opening quote is at `at`; true when it
// decodes to exactly "id" (escapes such as \u0069 included), nullopt when it
// does not end.
std::optional<bool> read_string_is_id(Scan& scan) {
  constexpr std::string_view kId = "id";
  std::size_t units = 0;
  bool same = true;
  for (++scan.at; scan.at < scan.text.size();) {
    const char c = scan.text[scan.at++];
    if (c == '"') return same && units == kId.size();
    int unit = static_cast<unsigned char>(c);
    if (c == '\\') {
      if (scan.at >= scan.text.size()) return std::nullopt;
      unit = -1;  // the short escapes never stand for a letter
      if (scan.text[scan.at++] == 'u') {
        if (scan.at + 4 > scan.text.size()) return std::nullopt;
        unit = 0;
        for (int k = 0; k < 4 && unit >= 0; ++k) {
          const int digit = hex_digit(scan.text[scan.at + static_cast<std::size_t>(k)]);
          unit = digit < 0 ? -1 : unit * 16 + digit;
        }
        scan.at += 4;
      }
    }
    same = same && units < kId.size() && unit == kId[units];
    ++units;
  }
  return std::nullopt;
}

// Steps over one value without reading it; false when the text ends first.
bool skip_value(Scan& scan) {
  skip_space(scan);
  const char first = scan.peek();
  if (first == '"') return read_string_is_id(scan).has_value();
  if (first == '{' || first == '[') {
    int depth = 0;
    while (scan.at < scan.text.size()) {
      const char c = scan.text[scan.at];
      if (c == '"') {
        if (!read_string_is_id(scan)) return false;
        continue;
      }
      ++scan.at;
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return true;
    }
    return false;
  }
  const std::size_t start = scan.at;
  while (scan.at < scan.text.size()) {
    const char c = scan.text[scan.at];
    if (c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\n' || c == '\r') break;
    ++scan.at;
  }
  return scan.at > start;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool ends_token(char c) {
  return c == '\0' || c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_number_char(char c) { return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// The JSON number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i > start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == text.size();
}

// Reads the object whose opening brace is at `at`, noting its id numbers;
// false when it is not a whole object.
bool scan_object(Scan& scan, std::size_t element, RequestIdNumbers& found) {
  ++scan.at;
  if (take(scan, '}')) return true;
  std::optional<TextSpan> last_id;
  for (;;) {
    skip_space(scan);
    if (scan.peek() != '"') return false;
    const auto is_id = read_string_is_id(scan);
    if (!is_id || !take(scan, ':')) return false;
    skip_space(scan);
    const char first = scan.peek();
    if (*is_id && (first == '-' || is_digit(first))) {
      const std::size_t start = scan.at;
      while (scan.at < scan.text.size() && is_number_char(scan.text[scan.at])) ++scan.at;
      const TextSpan number{start, scan.at - start};
      // Only a whole token: the reader quotes the number with what follows it
      // in its fault, and that quote must stay the client's text.
      if (!is_json_number(scan.text.substr(number.offset, number.length)) || !ends_token(scan.peek())) return false;
      found.numbers.push_back(number);
      last_id = number;
    } else {
      if (*is_id) last_id.reset();
      if (!skip_value(scan)) return false;
    }
    if (take(scan, ',')) continue;
    if (!take(scan, '}')) return false;
    if (last_id) found.finals.push_back({element, *last_id});
    return true;
  }
}

}  // namespace

RequestIdNumbers find_request_id_numbers(std::string_view text) {
  RequestIdNumbers found;
  Scan scan{text};
  if (text.starts_with("\xEF\xBB\xBF")) scan.at = 3;  // the reader skips a byte order mark too
  skip_space(scan);
  if (scan.peek() == '{') {
    scan_object(scan, kWholeMessage, found);
  } else if (take(scan, '[') && !take(scan, ']')) {
    for (std::size_t element = 0;; ++element) {
      skip_space(scan);
      const bool whole = scan.peek() == '{' ? scan_object(scan, element, found) : skip_value(scan);
      if (!whole || !take(scan, ',')) break;
    }
  }
  return found;
}

}  // namespace brinmor::json
