// New files where the file system has no unnamed files: this test program
// supplies its own openat, which the documents library links against instead
// of the C library's, and answers O_TMPFILE as such a file system does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <string>
#include <vector>

#include "documents/atomic_write.hpp"
#include "temp_folder.hpp"

namespace {

bool refuse_unnamed_files = false;
// Runs when the refusal is given, before the fallback goes on.
std::function<void()> on_refusal;

}  // namespace

extern "C" int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (refuse_unnamed_files && (flags & O_TMPFILE) == O_TMPFILE) {
    if (on_refusal) on_refusal();
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_openat, dir, path, flags, mode));
}

namespace brinmor::documents {
namespace {

using testing::mode_of;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

struct Refusing {
  explicit Refusing(std::function<void()> then = {}) {
    on_refusal = std::move(then);
    refuse_unnamed_files = true;
  }
  ~Refusing() {
    refuse_unnamed_files = false;
    on_refusal = {};
  }
};

TEST(NewFileWithoutUnnamedFiles, AppearsWholeWithTheUsualModeAndNoTemporaryFile) {
  TempFolder tmp;
  const mode_t old_mask = ::umask(022);
  int refusals = 0;
  std::expected<void, SaveFailure> result;
  {
    Refusing refusing([&] { ++refusals; });
    result = create_file_atomically(tmp / "doc.html", "new");
  }
  ::umask(old_mask);
  ASSERT_TRUE(result) << result.error().reason;
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(read_file(tmp / "doc.html"), "new");
  EXPECT_EQ(mode_of(tmp / "doc.html"), 0644u);
  EXPECT_EQ(tmp.names(), std::vector<std::string>{"doc.html"});
}

// link() fails when the name exists; rename() would have replaced it.
TEST(NewFileWithoutUnnamedFiles, NeverReplacesANameTakenDuringTheSave) {
  TempFolder tmp;
  const std::string target = tmp / "doc.html";
  std::expected<void, SaveFailure> result;
  {
    Refusing refusing([&] { write_file(target, "theirs"); });
    result = create_file_atomically(target, "new");
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().step, SaveStep::place);
  EXPECT_EQ(result.error().reason, "File exists (os error 17)");
  EXPECT_EQ(read_file(target), "theirs");
  EXPECT_EQ(tmp.names(), std::vector<std::string>{"doc.html"});
}

}  // namespace
}  // namespace brinmor::documents
