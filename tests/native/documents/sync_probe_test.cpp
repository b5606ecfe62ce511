// The saves' fsync calls, watched from inside: this test program supplies its
// own fsync, which the documents library links against instead of the C
// library's. It passes every call through unless a test arms it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "automation/tools.hpp"
#include "documents/atomic_write.hpp"
#include "temp_folder.hpp"

namespace {

// State shared between the fsync below and the tests. It does nothing while armed is false.
struct SyncProbe {
  bool armed = false;
  // Called with the synced path and whether it is a folder; a non-zero
  // answer fails the call with that error.
  std::function<int(const std::string& path, bool folder)> on_sync;
};
// A single global, since fsync cannot take a context.
SyncProbe probe;

}  // namespace

// Replaces the C library's fsync for this program. When armed, it finds the path behind the
// descriptor through /proc/self/fd and whether that is a folder, and lets the probe fail the call;
// otherwise it only syncs.
extern "C" int fsync(int fd) {
  if (probe.armed && probe.on_sync) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    // readlink adds no terminator, so only n bytes are used. On failure an empty path is passed.
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    struct stat info {};
    ::fstat(fd, &info);
    const int error =
        probe.on_sync(n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "", S_ISDIR(info.st_mode));
    if (error != 0) {
      errno = error;
      return -1;
    }
  }
  // Calls the system call directly, because calling fsync by name would reach this function again.
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace brinmor::documents {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Arms the probe for one scope and resets it in the destructor, so later tests get a plain fsync
// even after a failed assertion.
struct Armed {
  explicit Armed(std::function<int(const std::string&, bool)> f) {
    probe.on_sync = std::move(f);
    probe.armed = true;
  }
  ~Armed() { probe = {}; }
};

// Each log entry records the target's content at that sync. The temporary file is synced while
// doc.txt still reads old, and the folder once it reads new, so the rename falls between them.
TEST(SaveSync, FileIsSyncedBeforeTheRenameAndTheFolderAfterIt) {
  TempFolder tmp;
  write_file(tmp / "doc.txt", "old");
  std::vector<std::string> log;
  {
    Armed armed([&](const std::string& path, bool folder) {
      log.push_back((folder ? "folder " : "file ") + path + " target=" + read_file(tmp / "doc.txt"));
      return 0;
    });
    // The generator fixes the temporary name as .tmpSYNC01 in the same folder.
    ASSERT_TRUE(write_document_atomically(tmp / "doc.txt", "new", [] { return std::string("SYNC01"); }));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"file " + (tmp / ".tmpSYNC01") + " target=old",
                                           "folder " + tmp.path + " target=new"}));
}

// Only the file sync fails, so the rename never happens and the temporary file is removed.
TEST(SaveSync, FailedFileSyncKeepsTheTargetAndRemovesTheTemporaryFile) {
  TempFolder tmp;
  write_file(tmp / "doc.txt", "old");
  Armed armed([](const std::string&, bool folder) { return folder ? 0 : EIO; });
  const auto result = write_document_atomically(tmp / "doc.txt", "new");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Input/output error (os error 5)");
  EXPECT_EQ(read_file(tmp / "doc.txt"), "old");
  EXPECT_EQ(tmp.names(), std::vector<std::string>{"doc.txt"});
}

// The rename has already happened here, yet the error is still returned although the new content
// is in place.
TEST(SaveSync, FailedFolderSyncIsReportedNotHidden) {
  TempFolder tmp;
  write_file(tmp / "doc.txt", "old");
  Armed armed([](const std::string&, bool folder) { return folder ? EIO : 0; });
  const auto result = write_document_atomically(tmp / "doc.txt", "new");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Input/output error (os error 5)");
  EXPECT_EQ(tmp.names(), std::vector<std::string>{"doc.txt"});
}

// EINVAL from a folder sync does not fail the save, and the new content is in place.
TEST(SaveSync, FolderThatCannotBeSyncedIsNoFailure) {
  TempFolder tmp;
  Armed armed([](const std::string&, bool folder) { return folder ? EINVAL : 0; });
  EXPECT_TRUE(write_document_atomically(tmp / "doc.txt", "new"));
  EXPECT_EQ(read_file(tmp / "doc.txt"), "new");
}

// The agent's two saves: a replacing one and one of a new file.
struct AgentSave {
  const char* name;
  bool overwrite;
};

// Runs each test twice: once replacing an existing doc.html and once creating it.
class AgentSaveSync : public ::testing::TestWithParam<AgentSave> {
 protected:
  TempFolder tmp;
  // Initialized from tmp, which is declared first and so already exists.
  std::string target = tmp / "doc.html";

  void SetUp() override {
    if (GetParam().overwrite) write_file(target, "old");
  }
  std::string target_now() const { return std::filesystem::exists(target) ? read_file(target) : "<none>"; }
  std::string old_target() const { return GetParam().overwrite ? "old" : "<none>"; }
  // write_html_copy with the row's overwrite flag.
  std::expected<void, std::string> save() const { return write_html_copy(target, "new", GetParam().overwrite); }
};

TEST_P(AgentSaveSync, FileIsSyncedBeforeItTakesTheNameAndTheFolderAfter) {
  std::vector<std::string> log;
  {
    Armed armed([&](const std::string&, bool folder) {
      log.push_back((folder ? "folder target=" : "file target=") + target_now());
      return 0;
    });
    ASSERT_TRUE(save());
  }
  EXPECT_EQ(log, (std::vector<std::string>{"file target=" + old_target(), "folder target=new"}));
}

TEST_P(AgentSaveSync, FailedFileSyncLeavesTheTargetAsItWasAndNothingElse) {
  Armed armed([](const std::string&, bool folder) { return folder ? 0 : EIO; });
  const auto result = save();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Input/output error (os error 5)");
  EXPECT_EQ(target_now(), old_target());
  // For a new file nothing is left in the folder, neither the target nor a temporary file.
  EXPECT_EQ(tmp.names(), GetParam().overwrite ? std::vector<std::string>{"doc.html"} : std::vector<std::string>{});
}

TEST_P(AgentSaveSync, FailedFolderSyncIsReportedNotHidden) {
  Armed armed([](const std::string&, bool folder) { return folder ? EIO : 0; });
  const auto result = save();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Input/output error (os error 5)");
  EXPECT_EQ(tmp.names(), std::vector<std::string>{"doc.html"});
}

// Someone else creates the name while the new file is being written: it is
// theirs, and the save fails instead of replacing it.
TEST(AgentNewFileSync, NeverReplacesANameTakenDuringTheSave) {
  TempFolder tmp;
  const std::string target = tmp / "doc.html";
  // The probe writes the target during the file sync, after the new file is written but before it
  // takes the name. The save then fails with EEXIST and leaves that file's content.
  Armed armed([&](const std::string&, bool folder) {
    if (!folder) write_file(target, "theirs");
    return 0;
  });
  const auto result = write_html_copy(target, "new", false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Cannot write " + target + ": File exists (os error 17)");
  EXPECT_EQ(read_file(target), "theirs");
  EXPECT_EQ(tmp.names(), std::vector<std::string>{"doc.html"});
}

// The last argument names each instance after its row, such as WithOverwrite.
INSTANTIATE_TEST_SUITE_P(Saves, AgentSaveSync,
                         ::testing::Values(AgentSave{"WithOverwrite", true}, AgentSave{"OfANewFile", false}),
                         [](const ::testing::TestParamInfo<AgentSave>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace brinmor::documents
