#include "documents/atomic_write.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "documents/document_paths.hpp"
#include "documents/os_error.hpp"

namespace brinmor::documents {
namespace {

constexpr char kTempAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int value) : fd(value) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool fill_random(unsigned char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::getrandom(buffer + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Splits a resolved path into its folder and its last component.
std::pair<std::string, std::string> split_target(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  if (slash == std::string::npos) return {".", target};
  return {slash == 0 ? std::string("/") : target.substr(0, slash), target.substr(slash + 1)};
}

}  // namespace

std::string random_temp_suffix() {
  std::string suffix;
  unsigned char pool[32];
  while (suffix.size() < 6) {
    if (!fill_random(pool, sizeof pool)) {
      // The kernel's source failing is near impossible; a name that collides
      // only costs another attempt.
      for (auto& b : pool) b = static_cast<unsigned char>(std::rand());
    }
    for (unsigned char b : pool) {
      // 248 = 4 * 62: rejecting the rest keeps every character equally likely.
      if (b < 248 && suffix.size() < 6) suffix += kTempAlphabet[b % 62];
    }
  }
  return suffix;
}

std::expected<void, std::string> write_document_atomically(const std::string& target, std::string_view bytes,
                                                           const TempNameSource& names) {
  const auto [folder, name] = split_target(target);

  // One handle on the folder: creation, rename and the folder sync all act on
  // the folder that was checked, even if its path is swapped meanwhile.
  const auto next_name = [&] { return ".tmp" + (names ? names() : random_temp_suffix()); };
  const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) {
    // Reported as the creation of the temporary file, which is what failed.
    const int error = errno;
    return std::unexpected(at_path(io_error_message(error), join_path(folder, next_name())));
  }

  std::string temp_name;
  Descriptor file;
  for (std::size_t attempt = 0; attempt < kTempNameAttempts && file.fd < 0; ++attempt) {
    temp_name = next_name();
    const int fd = ::openat(dir.fd, temp_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      file.fd = fd;
    } else if (errno != EEXIST && errno != EADDRINUSE) {
      return std::unexpected(at_path(io_error_message(errno), join_path(folder, temp_name)));
    }
  }
  if (file.fd < 0) return std::unexpected(at_path("too many temporary files exist", folder));

  const std::string temp_path = join_path(folder, temp_name);
  const auto fail = [&](std::string message) -> std::expected<void, std::string> {
    ::unlinkat(dir.fd, temp_name.c_str(), 0);
    return std::unexpected(std::move(message));
  };

  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(at_path(io_error_message(errno), temp_path));
    }
    if (n == 0) return fail(at_path("failed to write whole buffer", temp_path));
    written += static_cast<std::size_t>(n);
  }

  while (::fsync(file.fd) != 0) {
    if (errno != EINTR) return fail(io_error_message(errno));
  }

  if (::renameat(dir.fd, temp_name.c_str(), dir.fd, name.c_str()) != 0) {
    return fail("failed to persist temporary file: " + io_error_message(errno));
  }

  // Without this the new name may not survive a power cut even though the
  // file's bytes do. File systems that cannot sync a folder say so with EINVAL.
  while (::fsync(dir.fd) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOTSUP) break;
    return std::unexpected(io_error_message(errno));
  }
  return {};
}

}  // namespace brinmor::documents
