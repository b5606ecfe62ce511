/*
 * Covers the path helpers that document loading and saving rely on. lowercase_extension picks the
 * type, split_parent gives the folder and name a save opens, and check_document_path resolves the
 * folder while keeping the name. io_error_message and at_path build the English error texts that
 * other tests compare against.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <optional>
#include <string>

#include "documents/document_paths.hpp"
#include "documents/os_error.hpp"
#include "temp_folder.hpp"

namespace brinmor::documents {
namespace {

using namespace std::string_literals;
using testing::TempFolder;
using testing::write_file;

// The extension is taken from the last component after trailing "/" and "." are dropped. Only
// ASCII letters are folded to lower case, and a component that is not UTF-8 gives no extension.
TEST(LowercaseExtension, FollowsTheLastComponentsLastDot) {
  const struct {
    std::string path;
    std::optional<std::string> extension;
  } cases[] = {
      {"/a/Report.DOCX", "docx"},
      {"Report.Html", "html"},
      {"/a/b.tar.TXT", "txt"},
      {"/a/..txt", "txt"},        // the last "." is not the first character
      {"/a/b.txt/", "txt"},       // trailing slash ignored
      {"/a/b.txt/.", "txt"},      // "." dropped
      {"/a/.txt", std::nullopt},  // a hidden name, no extension
      {"/a/x.", std::nullopt},
      {"/a/x", std::nullopt},
      {"/a/x.md", "md"},
      {"/a/x.\xC3\x84X", "\xC3\x84x"},  // only ASCII letters are folded
      {"/a/x.t\xFFt", std::nullopt},    // not UTF-8
      {"/a.txt/..", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lowercase_extension(c.path), c.extension) << c.path;
}

// Every save opens the folder and names the file by this split, so it must
// agree with the component rules (a trailing "/" or "." does not make the
// folder the target).
TEST(SplitParent, FolderAndLastComponent) {
  // The folder is not normalized: "/a/../b.html" keeps "/a/.." and a bare name gets ".". Only
  // trailing "/" and ".", and repeated slashes, are dropped.
  const struct {
    std::string path, folder, name;
  } cases[] = {
      {"/a/b.html", "/a", "b.html"},
      {"/b.html", "/", "b.html"},
      {"/a//b.html/", "/a", "b.html"},
      {"/a/./b.html/.", "/a", "b.html"},
      {"/a/../b.html", "/a/..", "b.html"},
      {"/a/..", "/a", ".."},
      {"/", "/", ""},
      {"b.html", ".", "b.html"},
      {"a/b.html", "a", "b.html"},
  };
  for (const auto& c : cases) {
    const auto split = split_parent(c.path);
    EXPECT_EQ(split.folder, c.folder) << c.path;
    EXPECT_EQ(split.name, c.name) << c.path;
  }
}

TEST(CheckDocumentPath, ResolvesTheFolderButNeverTheName) {
  TempFolder tmp;
  std::filesystem::create_directory(tmp / "real");
  std::filesystem::create_directory_symlink(tmp / "real", tmp / "linked");
  write_file(tmp / "real/target.txt", "x");
  std::filesystem::create_symlink(tmp / "real/target.txt", tmp / "real/link.txt");
  write_file(tmp / "plain.txt", "x");

  // Only the folder is made canonical, so links in it are followed ("linked" becomes "real"),
  // while a link given as the last name is kept. "/.." at the root stays "/", which is how
  // "/..//tmp/../a.txt" ends at "/a.txt".
  const struct {
    std::string path;
    std::expected<std::string, std::string> result;
  } cases[] = {
      {"", std::unexpected("The document path must be absolute."s)},
      {"a/b.txt", std::unexpected("The document path must be absolute."s)},
      {"/", std::unexpected("The document needs a parent folder."s)},
      {"//", std::unexpected("The document needs a parent folder."s)},
      {"/.", std::unexpected("The document needs a parent folder."s)},
      {"/..", std::unexpected("The document needs a filename."s)},
      {tmp / "real/..", std::unexpected("The document needs a filename."s)},
      {tmp / "missing/a.txt", std::unexpected("No such file or directory (os error 2)"s)},
      {tmp / "plain.txt/a.txt", tmp / "plain.txt/a.txt"},  // a file resolves; writing it fails later
      {tmp / "plain.txt/sub/a.txt", std::unexpected("Not a directory (os error 20)"s)},
      {tmp / "linked/new.txt", tmp / "real/new.txt"},
      {tmp / "linked//./new.txt", tmp / "real/new.txt"},
      {tmp / "real/../linked/x.docx/", tmp / "real/x.docx"},
      {tmp / "real/link.txt", tmp / "real/link.txt"},  // the link itself, not its target
      {"/top.txt", "/top.txt"},
      {"/..//tmp/../a.txt", "/a.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(check_document_path(c.path), c.result) << c.path;
}

TEST(CheckDocumentPath, RefusesAnEmbeddedNul) {
  TempFolder tmp;
  // The "s literal keeps the NUL inside the string, so the check sees it instead of a shortened
  // path.
  EXPECT_EQ(check_document_path(tmp.path + "\0/x/a.txt"s).error(), "file name contained an unexpected NUL byte");
}

// The texts are fixed English with the errno in parentheses, not strerror's, so they read the same
// under any locale.
TEST(IoErrorMessage, UsesEnglishTextsWhateverTheLocale) {
  EXPECT_EQ(io_error_message(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_message(EISDIR), "Is a directory (os error 21)");

  // Build a German locale on the spot; skip where the system has no tools for it.
  TempFolder locales;
  // localedef compiles the locale into a temporary folder, which LOCPATH then points at.
  const std::string command = "localedef -i de_DE -f ISO-8859-1 " + (locales / "de_DE.ISO-8859-1") + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE";
  ::setenv("LOCPATH", locales.path.c_str(), 1);
  const bool switched = std::setlocale(LC_ALL, "de_DE.ISO-8859-1") != nullptr;
  const std::string localised = std::strerror(ENOENT);
  const std::string ours = io_error_message(ENOENT);
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  // Either condition means strerror was not localized, so the comparison would prove nothing.
  if (!switched || localised == "No such file or directory") GTEST_SKIP() << "no German system messages";
  EXPECT_EQ(ours, "No such file or directory (os error 2)");
}

TEST(AtPath, QuotesAndEscapesThePath) {
  EXPECT_EQ(at_path("boom", "/a/b.txt"), "boom at path \"/a/b.txt\"");
  EXPECT_EQ(at_path("e", "/a \"q\"\\\n\t\x01/caf\xC3\xA9\xFF"),
            "e at path \"/a \\\"q\\\"\\\\\\n\\t\\u{1}/caf\xC3\xA9\\xff\"");
}

}  // namespace
}  // namespace brinmor::documents
