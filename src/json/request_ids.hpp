#pragma once
// Finds where the numbers of JSON-RPC request ids stand in a message's text,
// before the reader turns them into doubles or 64-bit integers and loses how
// the client wrote them.
#include <cstddef>
#include <string_view>
#include <vector>

namespace brinmor::json {

struct TextSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// Where the top-level object is, in place of a batch element's index.
inline constexpr std::size_t kWholeMessage = static_cast<std::size_t>(-1);

struct RequestIdNumbers {
  // Every well-formed number written as an `id` member of the top-level object
  // or of a top-level array's objects, in text order.
  std::vector<TextSpan> numbers;
  // The id each such object ends up with, when that is one of `numbers` (a
  // later duplicate member replaces an earlier one).
  struct Final {
    std::size_t element = kWholeMessage;
    TextSpan number;
  };
  std::vector<Final> finals;
};

// Scans the top two levels only; stops quietly at the first thing that is not
// JSON, since the reader names that fault itself.
RequestIdNumbers find_request_id_numbers(std::string_view text);

}  // namespace brinmor::json
