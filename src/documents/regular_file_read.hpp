#pragma once
// Reading a whole document file, and nothing that only looks like one: a FIFO
// would block the reader, a device such as /dev/zero never ends.
#include <cstdint>
#include <expected>
#include <string>
#include <variant>

namespace brinmor::documents {

struct NotRegularFile {};
struct FileTooLarge {
  std::uint64_t bytes;  // the size found, which is above the limit
};

// A system error's text (or the NUL refusal), or one of the two refusals that
// each caller words its own way.
using FileReadFailure = std::variant<std::string, NotRegularFile, FileTooLarge>;

// The bytes of the regular file at `path` (symbolic links followed), at most
// `max_bytes` of them.
std::expected<std::string, FileReadFailure> read_regular_file(const std::string& path, std::uint64_t max_bytes);

}  // namespace brinmor::documents
