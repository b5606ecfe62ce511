/*
 * Tests atomic document writes. write_document_atomically writes into a sibling named ".tmp" plus
 * a six-character suffix, and only the target name is left after a successful save. A callable
 * suffix source can be passed in, so tests force name clashes and creation failures. Errors are
 * expected as the OS message with its number, followed by the temporary path rather than the
 * target path. All three save entry points are also checked for removing only genuinely stale
 * temporary files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "documents/atomic_write.hpp"
#include "temp_folder.hpp"

namespace brinmor::documents {
namespace {

using testing::mode_of;
using testing::read_file;
using testing::report_of_child;
using testing::TempFolder;
using testing::write_file;

// Besides the shape, 200 draws yielding more than 190 distinct suffixes shows that the suffixes
// vary and are not fixed.
TEST(RandomTempSuffix, SixCharactersFromTheAlphabet) {
  const std::regex shape("[A-Za-z0-9]{6}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string suffix = random_temp_suffix();
    EXPECT_TRUE(std::regex_match(suffix, shape)) << suffix;
    seen.insert(suffix);
  }
  EXPECT_GT(seen.size(), 190u);
}

TEST(WriteDocumentAtomically, CreatesAFileOnlyTheOwnerCanRead) {
  TempFolder tmp;
  // With the mask at 0, any group or other bits would show in the mode, so 0600 proves the writer
  // itself makes the file private. The old mask is restored before any assertion could return
  // early.
  const mode_t old_mask = ::umask(0);
  const auto result = write_document_atomically(tmp / "new.txt", "abc");
  ::umask(old_mask);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(tmp / "new.txt"), "abc");
  EXPECT_EQ(mode_of(tmp / "new.txt"), 0600u);
  // The folder holds only the target, so no temporary file was left behind.
  EXPECT_EQ(tmp.names(), std::vector<std::string>{"new.txt"});
}

// A regular file and a directory occupy the first two candidate names. Both must be skipped, never
// opened, truncated or removed.
TEST(WriteDocumentAtomically, TakenNamesAreSkipped) {
  TempFolder tmp;
  write_file(tmp / ".tmpAAAAAA", "someone else's");
  std::filesystem::create_directory(tmp / ".tmpBBBBBB");
  std::vector<std::string> offered{"AAAAAA", "BBBBBB", "CCCCCC"};
  std::size_t next = 0;
  // The lambda hands out suffixes in order; offered.at throws if the writer asks for a fourth.
  const auto result = write_document_atomically(tmp / "doc.html", "<p>x</p>", [&] { return offered.at(next++); });
  ASSERT_TRUE(result) << result.error();
  // Exactly three draws: two clashes and then the name that worked.
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(read_file(tmp / ".tmpAAAAAA"), "someone else's");
  EXPECT_EQ(tmp.names(), (std::vector<std::string>{".tmpAAAAAA", ".tmpBBBBBB", "doc.html"}));
}

TEST(WriteDocumentAtomically, GivesUpAfterTheNameLimit) {
  TempFolder tmp;
  write_file(tmp / ".tmpTAKEN1", "");
  write_file(tmp / "doc.txt", "old");
  std::size_t calls = 0;
  // Every draw returns the same taken suffix, so every attempt clashes until kTempNameAttempts is
  // used up. The error then names the folder, not a file.
  const auto result = write_document_atomically(tmp / "doc.txt", "new", [&] {
    ++calls;
    return std::string("TAKEN1");
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "too many temporary files exist at path \"" + tmp.path + "\"");
  EXPECT_EQ(calls, kTempNameAttempts);
  EXPECT_EQ(read_file(tmp / "doc.txt"), "old");
  EXPECT_EQ(tmp.names(), (std::vector<std::string>{".tmpTAKEN1", "doc.txt"}));
}

TEST(WriteDocumentAtomically, CreationFailureNamesTheTemporaryPath) {
  TempFolder tmp;
  // A name source that yields a slash makes creation fail inside a missing folder.
  const auto result = write_document_atomically(tmp / "doc.txt", "x", [] { return std::string("ab/cde"); });
  ASSERT_FALSE(result);
  // Creation fails with errno 2, and the error names the temporary path, not the target.
  EXPECT_EQ(result.error(), "No such file or directory (os error 2) at path \"" + tmp.path + "/.tmpab/cde\"");
  EXPECT_TRUE(tmp.names().empty());
}

// A missing parent and a parent that is a regular file both fail while creating the temporary
// file, so each error names the temporary path inside that parent. errno 2 versus 20 tells the two
// apart.
TEST(WriteDocumentAtomically, UnusableFolderIsReportedAtTheTemporaryPath) {
  TempFolder tmp;
  write_file(tmp / "file", "x");
  const auto fixed = [] { return std::string("NAME01"); };
  const struct {
    std::string target, error;
  } cases[] = {
      {tmp / "gone/doc.txt", "No such file or directory (os error 2) at path \"" + tmp.path + "/gone/.tmpNAME01\""},
      {tmp / "file/doc.txt", "Not a directory (os error 20) at path \"" + tmp.path + "/file/.tmpNAME01\""},
  };
  for (const auto& c : cases) {
    const auto result = write_document_atomically(c.target, "x", fixed);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
}

// A short write cannot be provoked as root with permissions; a file size
// limit in a child process can.
TEST(WriteDocumentAtomically, FailedWriteRemovesTheTemporaryFileAndKeepsTheTarget) {
  TempFolder tmp;
  write_file(tmp / "doc.txt", "old");
  const std::string message = report_of_child([&] {
    // Exceeding the size limit would otherwise deliver SIGXFSZ and kill the child. Ignoring it
    // makes the write fail with errno 27, so the error path runs and reports.
    std::signal(SIGXFSZ, SIG_IGN);
    // A 4096-byte limit against 100000 bytes of content makes the write stop partway.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto result =
        write_document_atomically(tmp / "doc.txt", std::string(100000, 'n'), [] { return std::string("FSIZE1"); });
    return result ? std::string("ok") : result.error();
  });
  EXPECT_EQ(message, "File too large (os error 27) at path \"" + tmp.path + "/.tmpFSIZE1\"");
  EXPECT_EQ(read_file(tmp / "doc.txt"), "old");
  // Only the target remains, so the partial temporary file was removed on failure.
  EXPECT_EQ(tmp.names(), std::vector<std::string>{"doc.txt"});
}

// Mended fault: a save killed before its rename left its partial temporary
// file in the folder for good. Only what is surely such a leftover goes.
TEST(ReplaceFileAtomically, SuccessfulSaveRemovesStaleTemporaryFilesOfOursOnly) {
  // chown to another user needs root, so the foreign-owner case is only built when running as
  // root.
  const bool root = ::geteuid() == 0;
  // Each of the three save entry points must perform the same clean-up of stale temporary files.
  const struct Saver {
    const char* name;
    std::function<bool(const std::string&)> save;
  } savers[] = {
      {"page save", [](const std::string& target) { return write_document_atomically(target, "new").has_value(); }},
      {"replacing agent save",
       [](const std::string& target) {
         return replace_file_atomically(target, "new", {.follow_link = true, .keep_file = true, .names = {}})
             .has_value();
       }},
      {"new agent file",
       [](const std::string& target) { return create_file_atomically(target + ".new", "new").has_value(); }},
  };
  for (const Saver& saver : savers) {
    TempFolder tmp;
    write_file(tmp / "doc.html", "old");
    const auto make = [&](const std::string& name, bool stale) {
      write_file(tmp / name, "partial", 0600);
      if (!stale) return;
      // Both access and modification times are set one minute past kStaleTempFileAge.
      // AT_SYMLINK_NOFOLLOW backdates the file itself, not anything it points to.
      const auto age = kStaleTempFileAge + std::chrono::minutes(1);
      const timespec times[2] = {{::time(nullptr) - std::chrono::seconds(age).count(), 0},
                                 {::time(nullptr) - std::chrono::seconds(age).count(), 0}};
      ::utimensat(AT_FDCWD, (tmp / name).c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    // The only name expected to disappear: ".tmp" plus six characters, old, a regular file with
    // one link, owned by the running user.
    make(".tmpStale1", true);
    make(".tmpFresh1", false);  // a save still under way
    // Same shape and age, but a second hard link means its content is also another file, so it
    // must stay.
    make(".tmpLinked", true);
    std::filesystem::create_hard_link(tmp / ".tmpLinked", tmp / "kept.html");
    // Seven characters after ".tmp" is the wrong length. The hyphen in ".tmp-stale" and the
    // missing dot in "tmpStale12" also keep those names.
    make(".tmpLonger1", true);
    make(".tmp-stale", true);
    make("tmpStale12", true);
    // A directory and a symlink of the right shape are both kept. The symlink points at the stale
    // file, so it is left dangling rather than followed.
    std::filesystem::create_directory(tmp / ".tmpFolder");
    std::filesystem::create_symlink(tmp / ".tmpStale1", tmp / ".tmpLinkTo");
    if (root) {
      make(".tmpOthers", true);
      ASSERT_EQ(::chown((tmp / ".tmpOthers").c_str(), 4242, 4242), 0);
    }

    ASSERT_TRUE(saver.save(tmp / "doc.html")) << saver.name;
    // The expected names are kept in byte order, which is the order names() returns them here.
    std::vector<std::string> expected{".tmp-stale", ".tmpFolder", ".tmpFresh1",
                                      ".tmpLinkTo", ".tmpLinked", ".tmpLonger1"};
    if (root) expected.push_back(".tmpOthers");
    expected.insert(expected.end(), {"doc.html"});
    if (std::string(saver.name) == "new agent file") expected.push_back("doc.html.new");
    expected.insert(expected.end(), {"kept.html", "tmpStale12"});
    EXPECT_EQ(tmp.names(), expected) << saver.name;
  }
}

TEST(WriteDocumentAtomically, LargeContentArrivesWhole) {
  TempFolder tmp;
  // 8 MiB plus 13 bytes, so the size is not a power-of-two multiple. The period-251 pattern
  // includes NUL bytes and would show any block written out of place.
  std::string big(8 * 1024 * 1024 + 13, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  ASSERT_TRUE(write_document_atomically(tmp / "big.docx", big));
  EXPECT_EQ(read_file(tmp / "big.docx"), big);
}

}  // namespace
}  // namespace brinmor::documents
