/*
 * Checks resource_folder_of. An executable in a bin folder whose sibling share/brinmorwrite exists
 * maps to that folder, even through a .. path; otherwise it maps to its own existing folder. A
 * missing folder or an empty path gives no result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../documents/temp_folder.hpp"
#include "launch/program_paths.hpp"

namespace brinmor {
namespace {

using documents::testing::TempFolder;
namespace fs = std::filesystem;

TEST(ResourceFolder, AnInstalledProgramFindsShareBrinmorwriteAndABuildTreeItsOwnFolder) {
  TempFolder root;
  // build and lonely have no share folder, so they fall back to their bin folder.
  for (const char* folder : {"usr/bin", "usr/share/brinmorwrite", "build/bin", "lonely/bin"}) {
    fs::create_directories(root / folder);
  }
  struct Case {
    std::string executable;
    std::optional<std::string> folder;
  };
  const std::vector<Case> cases{
      {root / "usr/bin/brinmorwrite", root / "usr/share/brinmorwrite"},
      {root / "usr/bin/../bin/brinmorwrite", root / "usr/share/brinmorwrite"},
      {root / "build/bin/brinmorwrite", root / "build/bin"},
      {root / "lonely/bin/brinmorwrite", root / "lonely/bin"},
      {root / "missing/bin/brinmorwrite", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resource_folder_of(c.executable), c.folder) << c.executable;
}

}  // namespace
}  // namespace brinmor
