#include "documents/regular_file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "documents/document_paths.hpp"
#include "documents/file_descriptor.hpp"
#include "documents/os_error.hpp"

namespace brinmor::documents {

std::expected<std::string, FileReadFailure> read_regular_file(const std::string& path, std::uint64_t max_bytes) {
  if (has_nul_byte(path)) return std::unexpected(nul_byte_message());
  // Checked before opening: opening a device can already have effects.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(io_error_message(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(io_error_message(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(NotRegularFile{});
  // O_NONBLOCK: should the entry be swapped for a FIFO after the check, the
  // open does not wait for a writer.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0) return std::unexpected(io_error_message(errno));
  if (::fstat(file.fd, &info) != 0) return std::unexpected(io_error_message(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(NotRegularFile{});
  // The size of what was opened, not of what the path named a moment before.
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > max_bytes) return std::unexpected(FileTooLarge{size});

  std::string bytes;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t used = 0;
  // Past the size fstat gave, the file has grown since: what follows is read
  // aside, so that the usual end of file grows (and copies) nothing.
  std::array<char, 64 * 1024> more{};
  for (;;) {
    const bool beyond = used == bytes.size();
    const ssize_t n =
        beyond ? ::read(file.fd, more.data(), more.size()) : ::read(file.fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error_message(errno));
    }
    if (n == 0) break;
    if (beyond) {
      bytes.append(more.data(), static_cast<std::size_t>(n));
      if (bytes.size() > max_bytes) return std::unexpected(FileTooLarge{bytes.size()});
    }
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  if (bytes.size() > max_bytes) return std::unexpected(FileTooLarge{bytes.size()});
  return bytes;
}

}  // namespace brinmor::documents
