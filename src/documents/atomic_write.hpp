#pragma once
// Saving without ever exposing a half-written document: the bytes go to a new
// file beside the target, reach the disk, and only then replace the target.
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

// Writes `bytes` to `target` (a resolved path: canonical folder + name) by way
// of a temporary file created exclusively with mode 0600 in the same folder,
// synced, renamed over the target, and the folder synced after the rename.
// On failure the temporary file is removed and the target is untouched.
std::expected<void, std::string> write_document_atomically(const std::string& target, std::string_view bytes,
                                                           const TempNameSource& names = {});

}  // namespace brinmor::documents
