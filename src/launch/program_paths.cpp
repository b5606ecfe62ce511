/*
 * Finds the running executable through the /proc/self/exe link and derives the resource folder
 * from it. An existing share/brinmorwrite folder beside a bin folder is preferred, and the
 * executable's own folder is the fallback. The error_code overloads are used throughout, so every
 * failure becomes an empty string or nullopt instead of an exception.
 */
#include "launch/program_paths.hpp"

#include <filesystem>
#include <system_error>

namespace brinmor {

std::string executable_path() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::optional<std::string> resource_folder() { return resource_folder_of(executable_path()); }

// For example, /usr/bin/app gives /usr/share/brinmorwrite when that directory exists, and
// /home/u/build/app gives the canonical /home/u/build.
std::optional<std::string> resource_folder_of(const std::string& executable) {
  if (executable.empty()) return std::nullopt;
  const std::filesystem::path folder = std::filesystem::path(executable).parent_path();
  std::error_code error;
  const auto installed = folder.parent_path() / "share" / "brinmorwrite";
  if (folder.filename() == "bin" && std::filesystem::is_directory(installed, error)) {
    const auto resolved = std::filesystem::canonical(installed, error);
    if (!error) return resolved.string();
  }
  // Also reached when the installed folder exists but cannot be made canonical.
  const auto resolved = std::filesystem::canonical(folder, error);
  if (error) return std::nullopt;
  return resolved.string();
}

std::string working_folder() {
  std::error_code error;
  const auto folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

}  // namespace brinmor
