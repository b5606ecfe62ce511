#include "json/json_text.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <span>
#include <vector>

#include "json/request_ids.hpp"

namespace brinmor::json {
namespace {

struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};

// Position of the character at byte offset `offset` (0-based), counted the
// way editors count: lines from 1, columns from 1 in bytes.
Position position_at(std::string_view text, std::size_t offset) {
  Position pos;
  const std::size_t end = offset < text.size() ? offset : text.size();
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++pos.line;
      pos.column = 0;
    } else {
      ++pos.column;
    }
  }
  pos.column += 1;
  return pos;
}

std::string located(std::string_view fault, std::string_view text, std::size_t offset) {
  const Position pos = position_at(text, offset);
  return std::string(fault) + " at line " + std::to_string(pos.line) + " column " + std::to_string(pos.column);
}

// The first offset outside string literals at which `stop(offset)` holds, or npos.
template <typename Stop>
std::size_t first_outside_strings(std::string_view text, Stop stop) {
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (stop(i)) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Where the reader must stop before the text ends: nesting past the limit
// (scanning ahead keeps the reader from ever building a value deeper than
// that), or a NUL byte, which nlohmann's lexer takes for the end of the input
// and so would accept `{"id":1}` followed by a NUL and anything at all. A NUL
// inside a string the reader refuses itself.
struct Stop {
  std::size_t offset = std::string_view::npos;
  bool nul = false;
};

Stop first_stop(std::string_view text) {
  int depth = 0;
  const std::size_t offset = first_outside_strings(text, [&](std::size_t i) {
    if (text[i] == '[' || text[i] == '{') return ++depth > kMaxDepth;
    if (text[i] == ']' || text[i] == '}') --depth;
    return text[i] == '\0';
  });
  return {offset, offset != std::string_view::npos && text[offset] == '\0'};
}

// nlohmann words its faults at length; agents get the short form.
std::string fault_words(const nlohmann::json::parse_error& error, bool at_end) {
  const std::string what = error.what();
  // "unexpected end of input" also contains the words, so match the tail.
  if (what.find("; expected end of input") != std::string::npos) return "trailing characters";
  if (at_end) return "EOF while parsing a value";
  const auto colon = what.find(": ", what.find("parse error"));
  std::string detail = colon == std::string::npos ? what : what.substr(colon + 2);
  if (detail.rfind("syntax error while parsing value - ", 0) == 0) {
    detail = "expected value: " + detail.substr(35);
  }
  return detail;
}

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool is_masked(std::span<const TextSpan> masks, std::size_t offset) {
  const auto after = std::ranges::upper_bound(masks, offset, {}, &TextSpan::offset);
  return after != masks.begin() && offset < std::prev(after)->offset + std::prev(after)->length;
}

// Where the number `token` first stands outside a string. nlohmann reports an
// overflowing number without its position, and parsing stops at the first one.
std::size_t number_offset(std::string_view text, std::string_view token, std::span<const TextSpan> masks) {
  const std::size_t at = first_outside_strings(text, [&](std::size_t i) {
    return text.substr(i).starts_with(token) && (i == 0 || !is_number_char(text[i - 1])) && !is_masked(masks, i);
  });
  return at == std::string_view::npos ? text.size() : at;
}

// The text as the reader sees it, with each masked number read as white space
// and a final 0: the same length, so every fault keeps its position.
struct MaskedChars {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  std::string_view text;
  std::span<const TextSpan> masks;  // those not yet passed
  std::size_t at = 0;

  char operator*() const {
    if (masks.empty() || at < masks.front().offset) return text[at];
    return at + 1 == masks.front().offset + masks.front().length ? '0' : ' ';
  }
  MaskedChars& operator++() {
    ++at;
    if (!masks.empty() && at >= masks.front().offset + masks.front().length) masks = masks.subspan(1);
    return *this;
  }
  MaskedChars operator++(int) {
    MaskedChars before = *this;
    ++*this;
    return before;
  }
  bool operator==(const MaskedChars& other) const { return at == other.at; }
};

Value read_value(std::string_view readable, std::span<const TextSpan> masks) {
  Value value;
  try {
    // The reader's own value builder, but the value stays ours to release.
    nlohmann::detail::json_sax_dom_parser<Value> builder(value);
    // Plain text needs no mask: keep the reader's fast path.
    if (masks.empty()) {
      Value::sax_parse(readable.begin(), readable.end(), &builder);
    } else {
      Value::sax_parse(MaskedChars{readable, masks, 0}, MaskedChars{readable, {}, readable.size()}, &builder);
    }
  } catch (...) {
    // A fault, or the end of memory, can come after much has been built.
    release(value);
    throw;
  }
  return value;
}

std::expected<Value, std::string> read(std::string_view text, std::span<const TextSpan> masks) {
  const Stop stop = first_stop(text);
  const std::string_view readable = text.substr(0, stop.offset);
  const auto stopped = [&](bool value_complete) {
    if (!stop.nul) return located("recursion limit exceeded", text, stop.offset);
    return located(value_complete ? "trailing characters" : "unexpected NUL byte", text, stop.offset);
  };
  try {
    Value value = read_value(readable, masks);
    if (stop.offset != std::string_view::npos) return std::unexpected(stopped(true));
    return value;
  } catch (const nlohmann::json::parse_error& error) {
    // nlohmann counts `byte` from 1 and points one past the offending character.
    std::size_t offset = error.byte == 0 ? 0 : error.byte - 1;
    if (offset > readable.size()) offset = readable.size();
    const bool at_end = offset >= readable.size();
    if (stop.offset != std::string_view::npos && at_end) return std::unexpected(stopped(false));
    return std::unexpected(located(fault_words(error, at_end), text, offset));
  } catch (const nlohmann::json::out_of_range& error) {
    // A number too large for a double, e.g. 1e400: its text is quoted in the message.
    const std::string what = error.what();
    const auto open = what.find('\'');
    const auto close = what.rfind('\'');
    const std::string_view token =
        open != std::string::npos && close > open ? std::string_view(what).substr(open + 1, close - open - 1) : "";
    return std::unexpected(located("number out of range", text, number_offset(readable, token, masks)));
  }
}

}  // namespace

std::expected<Value, std::string> parse(std::string_view text) { return read(text, {}); }

std::expected<Value, std::string> parse_message(std::string_view text) {
  const RequestIdNumbers ids = find_request_id_numbers(text);
  // An id is never used as a number, so it cannot be out of range either: the
  // reader is shown something it can read in place of those that are.
  std::vector<TextSpan> out_of_range;
  for (const TextSpan& number : ids.numbers) {
    const std::string_view digits = text.substr(number.offset, number.length);
    if (!Value::accept(digits.begin(), digits.end())) out_of_range.push_back(number);
  }
  auto message = read(text, out_of_range);
  if (!message) return message;
  try {
    for (const auto& id : ids.finals) {
      Value& request = id.element == kWholeMessage ? *message : (*message)[id.element];
      const std::string_view number = text.substr(id.number.offset, id.number.length);
      request["id"] = Value::binary(std::vector<std::uint8_t>(number.begin(), number.end()));
    }
  } catch (const std::bad_alloc&) {
    release(*message);
    throw;
  }
  return message;
}

void release(Value& value) noexcept {
  // Leaves go first, so that no container ever has children left to move
  // aside. Values from parse nest at most kMaxDepth deep; a deeper one keeps
  // its innermost containers for the plain destructor.
  std::array<Value*, kMaxDepth + 1> path{};
  std::size_t depth = 0;
  if (value.is_structured()) path[depth++] = &value;
  while (depth > 0) {
    Value& node = *path[depth - 1];
    if (node.empty()) {
      --depth;  // its parent removes it next, as a leaf
      continue;
    }
    Value& last = node.is_array() ? node.back() : std::prev(node.end()).value();
    if (last.is_structured() && !last.empty() && depth < path.size()) {
      path[depth++] = &last;
    } else if (node.is_array()) {
      node.get_ref<Value::array_t&>().pop_back();
    } else {
      auto& members = node.get_ref<Value::object_t&>();
      members.erase(std::prev(members.end()));
    }
  }
}

std::optional<std::string_view> kept_number_text(const Value& value) {
  if (!value.is_binary()) return std::nullopt;
  const auto& bytes = value.get_binary();
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string write(const Value& value) { return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

std::string invalid_type_message(const Value& value, std::string_view expected) {
  std::string found;
  switch (value.type()) {
    case Value::value_t::null: found = "null"; break;
    case Value::value_t::boolean:
      found = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
      break;
    case Value::value_t::string: found = "string " + write(value); break;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned: found = "integer `" + write(value) + "`"; break;
    case Value::value_t::number_float: found = "floating point `" + write(value) + "`"; break;
    case Value::value_t::array: found = "sequence"; break;
    case Value::value_t::object: found = "map"; break;
    default: found = "value"; break;
  }
  return "invalid type: " + found + ", expected " + std::string(expected);
}

}  // namespace brinmor::json
