// libFuzzer target for the core's packet decoder and operations: any input
// must give either the reply bytes (8, 16 per page position, or 32 per unit a run decided) or one of
// the core's own texts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/native.hpp"

namespace {

// Every fixed error text the core may answer with; an error that matches none of these and neither
// pattern check below aborts the run.
constexpr std::string_view kCoreTexts[] = {
    "Invalid packet size",
    "Invalid packet header",
    "Missing operation",
    "Missing arguments",
    "Arguments must be finite numbers",
    "Missing buffer lengths",
    "Too many arguments or buffers",
    "Invalid buffer length",
    "Truncated buffer",
    "Unexpected packet data",
    "Unknown native core operation",
    "Wrong argument or buffer count",
    "Geometry dimensions must be positive",
    "Non-finite native core result",
    "Invalid unit records",
};

bool is_argument_range_text(std::string_view text) {
  constexpr std::string_view head = "Argument ";
  constexpr std::string_view tail = " out of range";
  // Only "Argument N out of range" with N of one or two digits passes: "Argument 3 out of range"
  // is accepted, "Argument  out of range" fails the length check, and "Argument 123 out of range"
  // fails the digit count.
  if (!text.starts_with(head) || !text.ends_with(tail) || text.size() <= head.size() + tail.size()) return false;
  const auto index = text.substr(head.size(), text.size() - head.size() - tail.size());
  return index.size() <= 2 && index.find_first_not_of("0123456789") == std::string_view::npos;
}

// The JSON reader's texts all say where the fault is.
bool is_reader_text(std::string_view text) {
  // The last " at line " must have text before it, and the " column " after it must be followed by
  // at least one character, all digits; the line number itself is not checked.
  const auto at = text.rfind(" at line ");
  if (at == std::string_view::npos || at == 0) return false;
  const auto column = text.find(" column ", at);
  return column != std::string_view::npos && column + 8 < text.size() &&
         text.substr(column + 8).find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_listed_text(std::string_view text) {
  for (const auto listed : kCoreTexts) {
    if (text == listed) return true;
  }
  return is_argument_range_text(text) || is_reader_text(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view packet(reinterpret_cast<const char*>(data), size);
  const auto reply = brinmor::core::handle_core_packet(packet);
  if (!reply && !is_listed_text(reply.error())) {
    std::fprintf(stderr, "unlisted core answer: %s\n", reply.error().c_str());
    std::abort();
  }
  // A successful reply must be 8 bytes long or a multiple of 16. A 32-byte reply passes as two
  // 16-byte blocks, and an empty reply passes too, since 0 is a multiple of 16.
  if (reply && reply->size() != 8 && reply->size() % 16 != 0) {
    std::fprintf(stderr, "core reply of %zu bytes\n", reply->size());
    std::abort();
  }
  return 0;
}
