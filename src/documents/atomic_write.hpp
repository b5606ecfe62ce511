#pragma once
// Saving without ever exposing a half-written document: the bytes go to a
// private file beside the target, reach the disk, and only then take the
// target's name.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace brinmor::documents {

inline constexpr std::size_t kTempNameAttempts = 65536;

// Yields the six characters after ".tmp" for one attempt.
using TempNameSource = std::function<std::string()>;

// Six characters drawn uniformly from A-Z, a-z, 0-9 by the system's random source.
std::string random_temp_suffix();

// Where a save stopped. Each caller words the failure its own way.
enum class SaveStep {
  prepare,  // nothing written yet: the path, the folder, the target, the temporary file
  write,    // writing the bytes or giving the new file its attributes
  sync,     // flushing the file or its folder to stable storage
  place,    // giving the new file the target's name
};

struct SaveFailure {
  SaveStep step;
  std::string reason;  // a system error text, or a refusal such as "not a regular file"
  std::string path;    // what the step acted on: the target, the temporary file or the folder
};

struct ReplaceOptions {
  // Replace the file a symbolic link at the target leads to; the link stays.
  // A dangling link or a loop is refused, and so is a link the kernel's
  // protected_symlinks rule would not follow: one in a sticky folder that
  // everyone may write, owned by neither the saver nor the folder's owner.
  bool follow_link = false;
  // Treat the target as a file being edited: only a regular file the process
  // may write is replaced (as root, one that grants write to someone). A
  // missing target is created with 0666 less the creation mask. A file with
  // several hard links is rewritten in place, as GIO's g_file_replace does,
  // so that every name keeps seeing it; that rewrite is not crash-safe.
  bool keep_file = false;
  TempNameSource names;  // tests only
};

// A save killed before its rename leaves its temporary file behind. Once a
// later save of the same folder succeeds, such a file is removed when it has
// our exact name shape, is a regular file of ours with one name, and was last
// written this long ago: a save still under way, of this copy of the program
// or another, writes its file within seconds.
inline constexpr std::chrono::minutes kStaleTempFileAge{10};

// Writes `bytes` to `target` through a temporary file created exclusively
// with mode 0600 in the target's folder: written, synced, renamed over the
// target, and the folder synced after the rename. A regular file replaced
// this way hands its permission bits, group and, where allowed, owner to the
// new one. On failure the temporary file is removed and the target is
// untouched. A path that names a folder ("a.html/") is refused.
std::expected<void, SaveFailure> replace_file_atomically(const std::string& target, std::string_view bytes,
                                                         const ReplaceOptions& options);

// Writes `bytes` to `target`, which must not exist: the new file (0666 less
// the creation mask) appears whole or not at all, also after a crash.
std::expected<void, SaveFailure> create_file_atomically(const std::string& target, std::string_view bytes);

// The page's save of a resolved path (canonical folder + name): whatever the
// target was is replaced. A new file, or one replacing a link, has mode 0600;
// one replacing a regular file keeps that file's mode, group and owner.
// Failures in the page's wording.
std::expected<void, std::string> write_document_atomically(const std::string& target, std::string_view bytes,
                                                           const TempNameSource& names = {});

}  // namespace brinmor::documents
