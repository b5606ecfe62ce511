/*
 * Exercises the loading and saving of HTML, Word and plain-text documents against real files in a
 * temporary folder. load_document_file checks a path, reads the file and records its canonical
 * path in DocumentFiles::allowed. store_document_file writes only to a path found in that set, so
 * most tests load first or fill allowed by hand before storing. Results are compared as serialized
 * JSON through payload_json, which turns an error into a string of the same kind, so one EXPECT_EQ
 * covers both outcomes. The tests also check that a refusal leaves allowed and the folder
 * unchanged.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "documents/document_files.hpp"
#include "documents/regular_file_read.hpp"
#include "documents/text_codecs.hpp"
#include "temp_folder.hpp"

namespace brinmor::documents {
namespace {

using namespace std::string_literals;
using testing::mode_of;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;
using testing::zip_bytes;

// An empty optional, passed as the absent text or data of a store.
const std::optional<std::string> kNone;

// Serializes a success, or gives "error: " plus the message, so an expected string can name either
// outcome.
std::string payload_json(const std::expected<DocumentPayload, std::string>& result) {
  return result ? serialize_document_payload(*result) : "error: " + result.error();
}

TEST(DocumentPayload, KeepsItsKeyOrderAndOmitsAbsentContent) {
  // Keys come in the order nativePath, name, then text or data. The quote and newline in the text
  // are escaped, and name is the last path component.
  EXPECT_EQ(serialize_document_payload(make_document_payload("/d/a.txt", "z\"\n")),
            R"({"nativePath":"/d/a.txt","name":"a.txt","text":"z\"\n"})");
  // Binary content goes out base64-encoded under "data", and no "text" key is written.
  EXPECT_EQ(
      serialize_document_payload(make_document_payload("/d/b.docx", std::nullopt, std::string_view("PK\x03\x04", 4))),
      R"({"nativePath":"/d/b.docx","name":"b.docx","data":"UEsDBA=="})");
  // A byte that is not UTF-8 in the path is replaced in both nativePath and name, so the JSON
  // stays valid UTF-8.
  EXPECT_EQ(serialize_document_payload(make_document_payload("/d/c\xFF.html")),
            "{\"nativePath\":\"/d/c\xEF\xBF\xBD.html\",\"name\":\"c\xEF\xBF\xBD.html\"}");
  // A path with no last component gives an empty name rather than an error.
  EXPECT_EQ(serialize_document_payload(make_document_payload("/")), R"({"nativePath":"/","name":""})");
  // No document at all is answered with the JSON literal null.
  EXPECT_EQ(document_result_response(std::nullopt), "null");
}

// The rows show the order of the refusals: absolute path first, then a known extension, then the
// file system, then UTF-8. None of the refusals adds to allowed.
TEST(LoadDocumentFile, RefusesBeforeReading) {
  TempFolder tmp;
  write_file(tmp / "x", "text");
  // Names without a usable extension: a hidden name, and one with a trailing dot.
  write_file(tmp / ".txt", "text");
  write_file(tmp / "a.", "text");
  // A Latin-1 byte, which makes the text invalid UTF-8.
  write_file(tmp / "latin.txt", "caf\xE9");
  std::filesystem::create_directory(tmp / "folder.txt");
  const struct {
    std::string path, error;
  } cases[] = {
      {"", "The document path must be absolute."},
      {"relative/a.txt", "The document path must be absolute."},
      {tmp / "x", "Open an HTML, Word or plain-text document."},
      {tmp / ".txt", "Open an HTML, Word or plain-text document."},
      {tmp / "a.", "Open an HTML, Word or plain-text document."},
      {tmp / "notes.md", "Open an HTML, Word or plain-text document."},
      {tmp / "missing.txt", "No such file or directory (os error 2)"},
      {tmp / "missing/a.html", "No such file or directory (os error 2)"},
      {tmp / "folder.txt", "Is a directory (os error 21)"},
      {tmp / "latin.txt", "stream did not contain valid UTF-8"},
      {tmp / "x/a.txt", "Not a directory (os error 20)"},
  };
  // A fresh DocumentFiles for each case shows that no refusal leaves anything behind in allowed.
  for (const auto& c : cases) {
    DocumentFiles files;
    EXPECT_EQ(payload_json(load_document_file(c.path, files)), "error: " + c.error) << c.path;
    EXPECT_TRUE(files.allowed.empty()) << c.path;
  }
}

// Text and HTML come back byte for byte under text, and Word under data. The extension is matched
// without regard to case, as bom.TXT shows.
TEST(LoadDocumentFile, ReadsTextAndWordAndAllowsTheCanonicalPath) {
  TempFolder tmp;
  const std::string bom_text = "\xEF\xBB\xBFline one\r\nline two\x01";
  write_file(tmp / "bom.TXT", bom_text);
  write_file(tmp / "page.htm", "<p>caf\xC3\xA9</p>");
  const std::string word = zip_bytes(1000);
  write_file(tmp / "w.docx", word);
  write_file(tmp / "empty.html", "");

  DocumentFiles files;
  auto text = load_document_file(tmp / "bom.TXT", files);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->text, bom_text);  // byte-order mark and CR LF kept
  EXPECT_FALSE(text->data);
  EXPECT_EQ(text->name, "bom.TXT");

  auto html = load_document_file(tmp / "page.htm", files);
  ASSERT_TRUE(html) << html.error();
  EXPECT_EQ(serialize_document_payload(*html),
            "{\"nativePath\":\"" + (tmp / "page.htm") + "\",\"name\":\"page.htm\",\"text\":\"<p>caf\xC3\xA9</p>\"}");

  auto docx = load_document_file(tmp / "w.docx", files);
  ASSERT_TRUE(docx) << docx.error();
  EXPECT_FALSE(docx->text);
  ASSERT_TRUE(docx->data);
  // Base64 takes 4 characters for each started 3 bytes, so the 1000-byte archive gives 4 * 334 =
  // 1336 characters.
  EXPECT_EQ(docx->data->size(), 4 * ((word.size() + 2) / 3));
  EXPECT_EQ(base64_decode(*docx->data).value_or(""), word);

  // An empty HTML file is still a document, with empty text rather than none.
  auto empty = load_document_file(tmp / "empty.html", files);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->text, "");

  // Each successful load adds its path, so the set ends up holding all four.
  EXPECT_EQ(files.allowed,
            (std::set<std::string>{tmp / "bom.TXT", tmp / "page.htm", tmp / "w.docx", tmp / "empty.html"}));
}

// A file of many megabytes is read and answered without growing past it on
// the way: a string grown at its end doubles, copying the document once more
// and keeping room for a second copy.
TEST(LoadDocumentFile, ReadingAndAnsweringKeepNoRoomForASecondCopy) {
  TempFolder tmp;
  const std::string word = zip_bytes(3 * 1024 * 1024);
  write_file(tmp / "big.docx", word);

  // read_regular_file is given the expected size up front. The capacity bound then shows that it
  // reserved once instead of growing: for 3145728 bytes, capacity must stay under 3538944.
  const auto bytes = read_regular_file(tmp / "big.docx", word.size());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, word);
  EXPECT_LT(bytes->capacity(), word.size() + word.size() / 8);

  DocumentFiles files;
  const auto docx = load_document_file(tmp / "big.docx", files);
  ASSERT_TRUE(docx) << docx.error();
  const std::string answer = serialize_document_payload(*docx);
  EXPECT_EQ(answer, "{\"nativePath\":\"" + (tmp / "big.docx") + "\",\"name\":\"big.docx\",\"data\":\"" + *docx->data + "\"}");
  // The serialized answer has the same bound, so it too was built at its final size.
  EXPECT_LT(answer.capacity(), answer.size() + answer.size() / 8);
}

// Each spelling (through a file link, through a folder link, or with dot and dot-dot segments)
// loads the same file, and only its canonical path is reported and allowed.
TEST(LoadDocumentFile, ThroughLinksReportsAndAllowsTheTarget) {
  TempFolder tmp;
  std::filesystem::create_directory(tmp / "real");
  write_file(tmp / "real/story.txt", "once");
  std::filesystem::create_symlink(tmp / "real/story.txt", tmp / "link.txt");
  std::filesystem::create_directory_symlink(tmp / "real", tmp / "dirlink");

  for (const std::string& path : {tmp / "link.txt", tmp / "dirlink/story.txt", tmp / "real/../dirlink/./story.txt"}) {
    DocumentFiles files;
    auto payload = load_document_file(path, files);
    ASSERT_TRUE(payload) << path << ": " << payload.error();
    EXPECT_EQ(payload->native_path, tmp / "real/story.txt");
    EXPECT_EQ(payload->name, "story.txt");
    EXPECT_EQ(files.allowed, std::set<std::string>{tmp / "real/story.txt"});
    // The link's own path stays unwritable.
    EXPECT_EQ(payload_json(store_document_file(files, path, "new"s, kNone)),
              path == tmp / "link.txt" ? "error: Choose the document with Open or Save As before saving to it."
                                       : payload_json(make_document_payload(tmp / "real/story.txt")));
  }
}

// Reading a FIFO or a character device could block or never end, so the file type is checked first
// and such files are refused as not regular.
TEST(LoadDocumentFile, RefusesSpecialFilesWithoutBlocking) {
  TempFolder tmp;
  // mkfifo gives a pipe with no writer, and opening it to read could wait indefinitely.
  ASSERT_EQ(::mkfifo((tmp / "pipe.txt").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", tmp / "zero.txt");
  std::filesystem::create_symlink("/dev/null", tmp / "null.docx");
  for (const std::string name : {"pipe.txt", "zero.txt", "null.docx"}) {
    DocumentFiles files;
    EXPECT_EQ(payload_json(load_document_file(tmp / name, files)), "error: The document is not a regular file.")
        << name;
    EXPECT_TRUE(files.allowed.empty());
  }
}

// A Word document and an HTML file of 200 MB froze the window; they are
// refused from their size alone, before a byte is read, each type with its own limit.
TEST(LoadDocumentFile, RefusesFilesAboveTheirTypesSizeLimitBeforeReadingThem) {
  TempFolder tmp;
  constexpr std::uint64_t mb = 1024 * 1024;
  struct SizeCase {
    std::string name;
    std::uint64_t size;
    std::string answer;
  };
  // Sparse files: the size is real, the disk blocks are not.
  const std::vector<SizeCase> cases = {
      {"picture.docx", 200 * mb, "error: The document is too large to open (200 MB; the limit is 88 MB)."},
      {"over.docx", kMaxWordDocumentBytes + 1, "error: The document is too large to open (89 MB; the limit is 88 MB)."},
      {"page.html", 200 * mb, "error: The document is too large to open (200 MB; the limit is 128 MB)."},
      {"over.htm", kMaxHtmlDocumentBytes + 1, "error: The document is too large to open (129 MB; the limit is 128 MB)."},
      {"over.txt", kMaxTextDocumentBytes + 4096, "error: The document is too large to open (9 MB; the limit is 8 MB)."},
  };
  // Each file is given its size with ftruncate. The reported size is rounded up to whole MB, so
  // the Word limit plus one byte shows as 89 MB, and the text limit plus 4096 bytes shows as 9 MB.
  for (const auto& [name, size, expected] : cases) {
    const int fd = ::open((tmp / name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    DocumentFiles files;
    EXPECT_EQ(payload_json(load_document_file(tmp / name, files)), expected) << name;
    // A refusal made from the size alone still allows nothing.
    EXPECT_TRUE(files.allowed.empty());
  }
  // At its limit a text file is read (NUL bytes are valid UTF-8), and an HTML
  // file past the text limit is read too: its pictures need the room.
  for (const auto& [name, size] : {std::pair{"limit.txt", kMaxTextDocumentBytes}, std::pair{"pictures.html", kMaxTextDocumentBytes + mb}}) {
    const int fd = ::open((tmp / name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    DocumentFiles files;
    const auto payload = load_document_file(tmp / name, files);
    ASSERT_TRUE(payload) << name;
    // The whole file is read: 8 MB of NUL bytes as text, and 9 MB as HTML, because the HTML limit
    // of 128 MB applies rather than the text one.
    EXPECT_EQ(payload->text->size(), size) << name;
  }
}

// Each row: a path, the content, and the whole answer (a handle or an error).
struct StoreCase {
  // Names the row in a failure message.
  std::string label;
  std::string path;
  // Either, both or neither may be set. The rows with both or neither exercise the content check.
  std::optional<std::string> text, data;
  // The full payload_json string: a handle or "error: " plus the message.
  std::string expected;
};

// The rows show the order of the checks. The extension comes first, so a .md path with no content
// gets the extension message. Then comes whether text or data fits the type, then base64 decoding
// and the Word signature, then an absolute path, then resolving the folder, and last membership in
// allowed.
TEST(StoreDocumentFile, ChecksInOrderAndWritesNothingOnRefusal) {
  TempFolder tmp;
  write_file(tmp / "open.txt", "old text");
  write_file(tmp / "open.docx", "old word");
  write_file(tmp / "stranger.txt", "keep");
  write_file(tmp / "file", "x");
  // A valid Word archive in base64, the only content accepted for .docx.
  const std::string word64 = base64_encode(zip_bytes());
  DocumentFiles files;
  // Filled by hand with paths that do not exist or lie below a plain file, so those rows reach the
  // later checks.
  files.allowed = {tmp / "open.txt", tmp / "open.docx", tmp / "new.html", "/nonexistent-dir/a.txt", tmp / "file/a.txt"};
  // A successful store answers with the payload of the path alone, without content.
  const auto handle = [&](const std::string& name) { return payload_json(make_document_payload(tmp / name)); };
  const std::string absolute = "error: The document path must be absolute.";
  const std::string mismatch = "error: The document content does not match its file type.";

  const StoreCase cases[] = {
      {"markdown, before any other check", tmp / "x.md", kNone, kNone,
       "error: Save the document as a .txt, .html, .htm or .docx file."},
      {"no extension", tmp / "open", "t"s, kNone, "error: Save the document as a .txt, .html, .htm or .docx file."},
      {"root", "/", "t"s, kNone, "error: Save the document as a .txt, .html, .htm or .docx file."},
      {"text and data", tmp / "open.txt", "t"s, "dA=="s, mismatch},
      {"neither", tmp / "open.txt", kNone, kNone, mismatch},
      {"data for text", tmp / "open.html", kNone, word64, mismatch},
      {"text for word", tmp / "open.docx", "PK"s, kNone, mismatch},
      {"bad padding", tmp / "open.docx", kNone, "UEsDBA"s, "error: Invalid padding"},
      {"white space", tmp / "open.docx", kNone, "UEsD BA=="s, "error: Invalid symbol 32, offset 4."},
      {"empty word data", tmp / "open.docx", kNone, ""s, "error: The Word document to save is damaged."},
      {"three bytes", tmp / "open.docx", kNone, base64_encode("PK\x03"),
       "error: The Word document to save is damaged."},
      {"no signature", tmp / "open.docx", kNone, base64_encode("PK\x05\x06rest"),
       "error: The Word document to save is damaged."},
      {"relative", "Report.DOCX", kNone, word64, absolute},
      {"relative text", "dir/a.txt", "t"s, kNone, absolute},
      {"dot-dot name", tmp / "open.txt/..", "t"s, kNone,
       "error: Save the document as a .txt, .html, .htm or .docx file."},
      {"missing folder", "/nonexistent-dir/a.txt", "t"s, kNone, "error: No such file or directory (os error 2)"},
      {"file as folder", tmp / "file/sub/a.txt", "t"s, kNone, "error: Not a directory (os error 20)"},
      {"allowed path below a file", tmp / "file/a.txt", "t"s, kNone,
       "error: Not a directory (os error 20) at path \"" + (tmp / "file/.tmpNAME01") + "\""},
      {"never opened", tmp / "stranger.txt", "t"s, kNone,
       "error: Choose the document with Open or Save As before saving to it."},
      {"other spelling of an allowed path", tmp / "OPEN.txt", "t"s, kNone,
       "error: Choose the document with Open or Save As before saving to it."},
  };
  for (const auto& c : cases) {
    // The generator fixes the temporary name's suffix as NAME01, so the row below a file can
    // expect the exact path .tmpNAME01 in its error.
    EXPECT_EQ(payload_json(store_document_file(files, c.path, c.text, c.data, [] { return std::string("NAME01"); })),
              c.expected)
        << c.label;
  }
  // Names are sorted. Nothing was created, not even a temporary file.
  EXPECT_EQ(tmp.names(), (std::vector<std::string>{"file", "open.docx", "open.txt", "stranger.txt"}));
  EXPECT_EQ(read_file(tmp / "open.txt"), "old text");
  EXPECT_EQ(read_file(tmp / "open.docx"), "old word");

  // The same allowed paths accept fitting content, also spelled another way.
  EXPECT_EQ(payload_json(store_document_file(files, tmp / "open.txt", ""s, kNone)), handle("open.txt"));
  // "/./" goes away when the folder is resolved, so the path still matches its allowed entry.
  EXPECT_EQ(payload_json(store_document_file(files, tmp.path + "/./open.docx", std::nullopt, word64)),
            handle("open.docx"));
  // new.html did not exist, yet being in allowed is enough. The byte-order mark and CR LF inside
  // are written as given.
  EXPECT_EQ(payload_json(store_document_file(files, tmp / "new.html", "<p>\xEF\xBB\xBFx</p>\r\n"s, kNone)),
            handle("new.html"));
  EXPECT_EQ(read_file(tmp / "open.txt"), "");
  EXPECT_EQ(read_file(tmp / "open.docx"), zip_bytes());
  EXPECT_EQ(read_file(tmp / "new.html"), "<p>\xEF\xBB\xBFx</p>\r\n");
  EXPECT_EQ(tmp.names(), (std::vector<std::string>{"file", "new.html", "open.docx", "open.txt", "stranger.txt"}));
}

// Mended fault: a save from the window made a shared document private (0600),
// and as root gave it to root.
TEST(StoreDocumentFile, ReplacingSaveKeepsTheFilesModeGroupAndOwner) {
  TempFolder tmp;
  // With a mask of 022 a new file would get 0644, so the later 0600 check shows that a new
  // document gets that mode whatever the mask.
  const mode_t old_mask = ::umask(022);
  write_file(tmp / "doc.txt", "hello\n", 0644);
  const bool root = ::geteuid() == 0;
  // Only root may give the file another owner. Otherwise uid and gid are simply compared
  // unchanged.
  if (root) {
    ASSERT_EQ(::chown((tmp / "doc.txt").c_str(), 4242, 4343), 0);
  }
  struct stat before {};
  ::stat((tmp / "doc.txt").c_str(), &before);
  DocumentFiles files;
  ASSERT_TRUE(load_document_file(tmp / "doc.txt", files));
  // new.txt is allowed without existing, so the second store creates it.
  files.allowed.insert(tmp / "new.txt");
  ASSERT_TRUE(store_document_file(files, tmp / "doc.txt", "hello\nX\n"s, kNone));
  ASSERT_TRUE(store_document_file(files, tmp / "new.txt", "fresh"s, kNone));
  ::umask(old_mask);
  struct stat after {};
  ::stat((tmp / "doc.txt").c_str(), &after);
  EXPECT_EQ(mode_of(tmp / "doc.txt"), 0644u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  // A new inode shows that the save wrote a new file and renamed it over the old one, rather than
  // writing in place.
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(read_file(tmp / "doc.txt"), "hello\nX\n");
  EXPECT_EQ(mode_of(tmp / "new.txt"), 0600u);  // a new document stays private
  EXPECT_EQ(tmp.names(), (std::vector<std::string>{"doc.txt", "new.txt"}));
}

// Mended fault: "doc.txt/" lost its slash on the way and wrote doc.txt.
TEST(StoreDocumentFile, PathThatNamesAFolderIsRefused) {
  TempFolder tmp;
  write_file(tmp / "doc.txt", "keep");
  DocumentFiles files;
  ASSERT_TRUE(load_document_file(tmp / "doc.txt", files));
  // Once trailing "/" and "." are dropped, both spellings have no last name, so the store refuses
  // them instead of writing doc.txt.
  for (const std::string& path : {tmp / "doc.txt/", tmp / "doc.txt/."}) {
    EXPECT_EQ(payload_json(store_document_file(files, path, "new"s, kNone)), "error: The document needs a filename.")
        << path;
  }
  EXPECT_EQ(read_file(tmp / "doc.txt"), "keep");
}

// The link path itself is allowed. The save replaces the link with a regular file and leaves
// real.txt untouched.
TEST(StoreDocumentFile, ReplacesALinkChosenAsTargetInsteadOfFollowingIt) {
  TempFolder tmp;
  write_file(tmp / "real.txt", "real");
  std::filesystem::create_symlink(tmp / "real.txt", tmp / "link.txt");
  DocumentFiles files;
  files.allowed.insert(tmp / "link.txt");
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(store_document_file(files, tmp / "link.txt", "new"s, kNone));
  ::umask(old_mask);
  EXPECT_FALSE(std::filesystem::is_symlink(tmp / "link.txt"));
  EXPECT_EQ(mode_of(tmp / "link.txt"), 0600u);  // a link has no mode to hand on
  EXPECT_EQ(read_file(tmp / "link.txt"), "new");
  EXPECT_EQ(read_file(tmp / "real.txt"), "real");
}

// After loading, the file is swapped for a non-empty folder. The rename fails with EISDIR, the
// temporary file is removed, and the folder's contents stay as they were.
TEST(StoreDocumentFile, TargetReplacedByAFolderFailsTheRenameAndLeavesNoTemporaryFile) {
  TempFolder tmp;
  write_file(tmp / "doc.txt", "hello");
  DocumentFiles files;
  ASSERT_TRUE(load_document_file(tmp / "doc.txt", files));
  std::filesystem::remove(tmp / "doc.txt");
  std::filesystem::create_directories(tmp / "doc.txt/sub");
  EXPECT_EQ(payload_json(store_document_file(files, tmp / "doc.txt", "new"s, kNone)),
            "error: failed to persist temporary file: Is a directory (os error 21)");
  EXPECT_EQ(tmp.names(), std::vector<std::string>{"doc.txt"});
  EXPECT_EQ(testing::TempFolder::names_in(tmp / "doc.txt"), std::vector<std::string>{"sub"});
}

TEST(StoreDocumentFile, EmptyFolderAsTargetIsNotReplaced) {
  // rename(2) may replace an empty folder only with a folder.
  TempFolder tmp;
  // Allowed by hand, since loading a folder would be refused.
  std::filesystem::create_directory(tmp / "doc.html");
  DocumentFiles files;
  files.allowed.insert(tmp / "doc.html");
  EXPECT_EQ(payload_json(store_document_file(files, tmp / "doc.html", "x"s, kNone)),
            "error: failed to persist temporary file: Is a directory (os error 21)");
  EXPECT_EQ(tmp.names(), std::vector<std::string>{"doc.html"});
}

}  // namespace
}  // namespace brinmor::documents
