#include "documents/atomic_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "documents/document_paths.hpp"
#include "documents/file_descriptor.hpp"
#include "documents/os_error.hpp"

namespace brinmor::documents {
namespace {

constexpr char kTempAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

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

std::unexpected<SaveFailure> failure(SaveStep step, std::string reason, std::string path) {
  return std::unexpected(SaveFailure{step, std::move(reason), std::move(path)});
}

std::string not_regular_file_message() { return "not a regular file"; }

// The failure's text, or nothing when every byte went out.
std::optional<std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error_message(errno);
    }
    if (n == 0) return std::string("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> sync_file(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return io_error_message(errno);
  }
  return std::nullopt;
}

// Without this the new name may not survive a power cut even though the
// file's bytes do. File systems that cannot sync a folder say so with EINVAL.
std::optional<std::string> sync_folder(int dir) {
  while (::fsync(dir) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOTSUP) break;
    return io_error_message(errno);
  }
  return std::nullopt;
}

// Read rather than set and restored: umask() would change it for every thread.
mode_t creation_mask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

struct TempFile {
  Descriptor file;
  std::string name;  // empty for an unnamed file
};

std::expected<TempFile, SaveFailure> create_named_temp(int dir, const std::string& folder,
                                                       const std::function<std::string()>& next_name) {
  for (std::size_t attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::string name = next_name();
    const int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return TempFile{Descriptor(fd), std::move(name)};
    if (errno != EEXIST && errno != EADDRINUSE)
      return failure(SaveStep::prepare, io_error_message(errno), join_path(folder, name));
  }
  return failure(SaveStep::prepare, "too many temporary files exist", folder);
}

// A file without a name leaves nothing behind if the process dies before it
// is linked into place.
std::expected<TempFile, SaveFailure> create_unnamed_temp(int dir, const std::string& folder) {
  const int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return TempFile{Descriptor(fd), {}};
  // File systems without unnamed files answer EOPNOTSUPP; older kernels, EISDIR.
  if (errno != EOPNOTSUPP && errno != EISDIR) return failure(SaveStep::prepare, io_error_message(errno), folder);
  return create_named_temp(dir, folder, [] { return ".tmp" + random_temp_suffix(); });
}

// Where a symbolic link at `path` leads, or `path` itself when it is none.
// Links are followed one at a time under the kernel's protected_symlinks
// rule, which reading a link and writing its target by name would go round
// (realpath() does): in a sticky folder that everyone may write, another
// account can plant a link to a file only the saver may write.
std::expected<std::string, std::string> link_destination(const std::string& path) {
  constexpr int kMaxLinks = 40;  // the kernel's own limit
  std::string current = path;
  for (int links = 0;; ++links) {
    const auto [folder, name] = split_parent(current);
    const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat entry {};
    if (dir.fd < 0 || ::fstatat(dir.fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      // A missing target is created, and an unusable folder reported, by the
      // save itself; what a link names must exist.
      if (links == 0) return current;
      return std::unexpected(io_error_message(errno));
    }
    if (!S_ISLNK(entry.st_mode)) return current;
    if (links == kMaxLinks) return std::unexpected(io_error_message(ELOOP));
    struct stat holder {};
    if (::fstat(dir.fd, &holder) != 0) return std::unexpected(io_error_message(errno));
    const bool shared = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
    if (shared && entry.st_uid != ::geteuid() && entry.st_uid != holder.st_uid) {
      return std::unexpected(io_error_message(EACCES));
    }
    std::string destination(PATH_MAX, '\0');
    const ssize_t size = ::readlinkat(dir.fd, name.c_str(), destination.data(), destination.size());
    if (size < 0) return std::unexpected(io_error_message(errno));
    if (static_cast<std::size_t>(size) == destination.size()) return std::unexpected(io_error_message(ENAMETOOLONG));
    destination.resize(static_cast<std::size_t>(size));
    current = destination.starts_with('/') ? destination : join_path(folder, destination);
    if (names_a_folder(current)) return std::unexpected(names_a_folder_message());
  }
}

// The target as a file being edited: nothing when it does not exist yet.
std::expected<std::optional<struct stat>, std::string> editable_file(int dir, const std::string& name) {
  struct stat info {};
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(io_error_message(errno));
  }
  if (S_ISDIR(info.st_mode)) return std::unexpected(io_error_message(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular_file_message());
  if (::faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0) return std::unexpected(io_error_message(errno));
  // Root passes every access check; a file that grants nobody write access
  // was still made read-only on purpose.
  if (::geteuid() == 0 && (info.st_mode & 0222) == 0) return std::unexpected(io_error_message(EACCES));
  return std::optional<struct stat>(info);
}

// The file a save replaces, when it has attributes to hand on: a regular
// file. A link that is replaced rather than followed has none.
std::optional<struct stat> replaced_regular_file(int dir, const std::string& name) {
  struct stat info {};
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return info;
}

// The replaced file's group and, where allowed, owner, then its mode (after
// the owner: changing that clears set-id bits). A new file gets the mode any
// newly created file would.
std::optional<std::string> give_attributes(int fd, const std::optional<struct stat>& kept) {
  mode_t mode = 0666 & ~creation_mask();
  if (kept) {
    // Only root may give a file away; the group alone may still be kept.
    if (::fchown(fd, kept->st_uid, kept->st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), kept->st_gid);
    mode = kept->st_mode & 07777;
  }
  if (::fchmod(fd, mode) != 0) return io_error_message(errno);
  return std::nullopt;
}

bool is_temp_name(std::string_view name) {
  if (name.size() != 10 || !name.starts_with(".tmp")) return false;
  return std::all_of(name.begin() + 4, name.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// See kStaleTempFileAge. Best effort: a save that succeeded stays a success.
void remove_stale_temp_files(int dir) {
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  const auto now = std::chrono::system_clock::now();
  const uid_t self = ::geteuid();
  while (const dirent* entry = ::readdir(entries)) {
    if (!is_temp_name(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != self || info.st_nlink != 1) continue;
    const auto written = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
    if (now - written < kStaleTempFileAge) continue;
    ::unlinkat(dir, entry->d_name, 0);
  }
  ::closedir(entries);
}

// What GIO's g_file_replace does with a hard-linked file: write it in place,
// so every name keeps seeing one file. A crash meanwhile can leave it partial.
std::expected<void, SaveFailure> rewrite_in_place(int dir, const std::string& name, const std::string& path,
                                                  std::string_view bytes) {
  const Descriptor file(::openat(dir, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0) return failure(SaveStep::prepare, io_error_message(errno), path);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return failure(SaveStep::prepare, io_error_message(errno), path);
  if (!S_ISREG(info.st_mode)) return failure(SaveStep::prepare, not_regular_file_message(), path);
  if (::ftruncate(file.fd, 0) != 0) return failure(SaveStep::write, io_error_message(errno), path);
  if (auto error = write_all(file.fd, bytes)) return failure(SaveStep::write, *error, path);
  if (auto error = sync_file(file.fd)) return failure(SaveStep::sync, *error, path);
  return {};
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

std::expected<void, SaveFailure> replace_file_atomically(const std::string& target, std::string_view bytes,
                                                         const ReplaceOptions& options) {
  if (has_nul_byte(target)) return failure(SaveStep::prepare, nul_byte_message(), target);
  if (names_a_folder(target)) return failure(SaveStep::prepare, names_a_folder_message(), target);
  std::string destination = target;
  if (options.follow_link) {
    auto followed = link_destination(target);
    if (!followed) return failure(SaveStep::prepare, followed.error(), target);
    destination = std::move(*followed);
  }
  const auto [folder, name] = split_parent(destination);
  const auto next_name = [&] { return ".tmp" + (options.names ? options.names() : random_temp_suffix()); };

  // One handle on the folder: creation, rename and the folder sync all act on
  // the folder that was checked, even if its path is swapped meanwhile.
  const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) {
    // Reported as the creation of the temporary file, which is what failed.
    const int error = errno;
    return failure(SaveStep::prepare, io_error_message(error), join_path(folder, next_name()));
  }

  std::optional<struct stat> kept;
  if (options.keep_file) {
    auto existing = editable_file(dir.fd, name);
    if (!existing) return failure(SaveStep::prepare, existing.error(), destination);
    kept = *existing;
    if (kept && kept->st_nlink > 1) return rewrite_in_place(dir.fd, name, destination, bytes);
  } else {
    kept = replaced_regular_file(dir.fd, name);
  }

  auto temp = create_named_temp(dir.fd, folder, next_name);
  if (!temp) return std::unexpected(temp.error());
  const std::string temp_path = join_path(folder, temp->name);
  const auto discard = [&](SaveStep step, std::string reason, std::string path) {
    ::unlinkat(dir.fd, temp->name.c_str(), 0);
    return failure(step, std::move(reason), std::move(path));
  };

  if (auto error = write_all(temp->file.fd, bytes)) return discard(SaveStep::write, *error, temp_path);
  // A new page document keeps the private mode it was created with.
  if (kept || options.keep_file) {
    if (auto error = give_attributes(temp->file.fd, kept)) return discard(SaveStep::write, *error, temp_path);
  }
  if (auto error = sync_file(temp->file.fd)) return discard(SaveStep::sync, *error, temp_path);
  if (::renameat(dir.fd, temp->name.c_str(), dir.fd, name.c_str()) != 0) {
    return discard(SaveStep::place, io_error_message(errno), destination);
  }
  if (auto error = sync_folder(dir.fd)) return failure(SaveStep::sync, *error, folder);
  remove_stale_temp_files(dir.fd);
  return {};
}

std::expected<void, SaveFailure> create_file_atomically(const std::string& target, std::string_view bytes) {
  if (has_nul_byte(target)) return failure(SaveStep::prepare, nul_byte_message(), target);
  if (names_a_folder(target)) return failure(SaveStep::prepare, names_a_folder_message(), target);
  const auto [folder, name] = split_parent(target);
  const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) return failure(SaveStep::prepare, io_error_message(errno), folder);

  // Asked first only so a taken name costs no write; the link below is what
  // never replaces anything.
  struct stat info {};
  if (::fstatat(dir.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return failure(SaveStep::prepare, io_error_message(EEXIST), target);
  }
  if (errno != ENOENT) return failure(SaveStep::prepare, io_error_message(errno), target);

  auto temp = create_unnamed_temp(dir.fd, folder);
  if (!temp) return std::unexpected(temp.error());
  const bool named = !temp->name.empty();
  const auto discard = [&](SaveStep step, std::string reason) {
    if (named) ::unlinkat(dir.fd, temp->name.c_str(), 0);
    return failure(step, std::move(reason), named ? join_path(folder, temp->name) : folder);
  };

  if (auto error = write_all(temp->file.fd, bytes)) return discard(SaveStep::write, *error);
  if (auto error = give_attributes(temp->file.fd, std::nullopt)) return discard(SaveStep::write, *error);
  if (auto error = sync_file(temp->file.fd)) return discard(SaveStep::sync, *error);

  // Linking fails with EEXIST when the name was taken meanwhile.
  const std::string source = named ? temp->name : "/proc/self/fd/" + std::to_string(temp->file.fd);
  const int linked = named ? ::linkat(dir.fd, source.c_str(), dir.fd, name.c_str(), 0)
                           : ::linkat(AT_FDCWD, source.c_str(), dir.fd, name.c_str(), AT_SYMLINK_FOLLOW);
  const int link_error = linked == 0 ? 0 : errno;
  if (named) ::unlinkat(dir.fd, temp->name.c_str(), 0);
  if (link_error != 0) return failure(SaveStep::place, io_error_message(link_error), target);
  if (auto error = sync_folder(dir.fd)) return failure(SaveStep::sync, *error, folder);
  remove_stale_temp_files(dir.fd);
  return {};
}

std::expected<void, std::string> write_document_atomically(const std::string& target, std::string_view bytes,
                                                           const TempNameSource& names) {
  const auto written = replace_file_atomically(target, bytes, {.names = names});
  if (written) return {};
  const SaveFailure& failed = written.error();
  switch (failed.step) {
    case SaveStep::prepare:
    case SaveStep::write: return std::unexpected(at_path(failed.reason, failed.path));
    case SaveStep::sync: return std::unexpected(failed.reason);
    case SaveStep::place: break;
  }
  return std::unexpected("failed to persist temporary file: " + failed.reason);
}

}  // namespace brinmor::documents
