#pragma once
#include <optional>
#include <string>

namespace brinmor {

// The running executable's path as the kernel reports it; empty when unknown.
std::string executable_path();

// Where AGENTS.md is installed: ../share/brinmorwrite beside an installed
// bin/ folder, else the executable's own folder (a build tree). Canonical.
std::optional<std::string> resource_folder();

// The same rule for an executable at `executable`.
std::optional<std::string> resource_folder_of(const std::string& executable);

// The process's working folder, or "" when it cannot be determined.
std::string working_folder();

}  // namespace brinmor
