/*
 * Tests the automation tools reached through call_tool on a Bridge: argument checks that refuse a
 * call before any page is involved, open_document reading a local file and handing its text to the
 * page, save_document asking the page to export HTML and writing it to disk, and page tools that
 * pass straight through. FakePage records each call and answers through its respond function, so a
 * test can check both what reached the page and the wrapped result. The save tests build FIFOs,
 * links, devices, read-only files, a file size limit and, when run as root, other owners, to pin
 * down which targets a save may replace and what survives a failure. Results are compared as text
 * through outcome.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "automation/tools.hpp"
#include "documents/document_paths.hpp"
#include "fake_page.hpp"
#include "mcp/dispatcher.hpp"
#include "resources/texts.hpp"
#include "temp_folder.hpp"

namespace brinmor {
namespace {

namespace fs = std::filesystem;
using documents::testing::read_file;
using documents::testing::report_of_child;
using documents::testing::TempFolder;
using documents::testing::write_file;
using testing::FakePage;
using testing::PageCall;

// Dereferences the parse result unchecked, so every literal given here must be well-formed JSON.
json::Value j(std::string_view text) { return *json::parse(text); }

// The text of a successful tool result, or "ERROR: <text>" for a failure.
std::string outcome(const std::expected<json::Value, std::string>& result) {
  // Three forms keep failures apart: "ERROR: " when call_tool itself failed, "ISERROR: " when the
  // tool answered with isError set, and otherwise the bare first content text.
  if (!result) return "ERROR: " + result.error();
  const auto& text = (*result)["content"][0]["text"];
  return (result->contains("isError") ? "ISERROR: " : "") + text.get<std::string>();
}

// A page whose export answers `html` and every other call {ok:true}.
std::shared_ptr<FakePage> exporting_page(json::Value html) {
  auto page = std::make_shared<FakePage>();
  // Every other call echoes its arguments as the value with a null summary, so tests can see
  // exactly what the page received.
  page->respond = [html](const PageCall& call) -> std::optional<json::Value> {
    // The exported HTML sits under value.html, the shape save_document reads.
    if (call.tool == "export_document") return json::Value{{"ok", true}, {"value", {{"html", html}}}, {"summary", {}}};
    return json::Value{{"ok", true}, {"value", call.arguments}, {"summary", nullptr}};
  };
  return page;
}

TEST(GuideTool, AnswersTheCarriedGuideWithoutThePage) {
  // Built directly, not through bridge_with_page, so no page exists and guide must answer from the
  // carried text alone.
  auto bridge = std::make_shared<Bridge>(1, false);
  const auto result = call_tool(*bridge, "guide", json::Value::object());
  ASSERT_TRUE(result);
  // The guide text is JSON-escaped into the single content item, with no state and no isError.
  EXPECT_EQ(*result,
            j(R"({"content":[{"type":"text","text":)" + json::write(std::string(texts::agent_guide())) + "}]}"));
}

TEST(GuideText, CarriesTheFactsAgentsNeed) {
  const std::string guide(texts::agent_guide());
  // rfind at position 0 only matches at the start, so this checks the guide opens with an HTML
  // comment.
  EXPECT_EQ(guide.rfind("<!--", 0), 0u);
  for (const char* fact :
       {"# Brinmor Write agent help", "## Shared Brinmor agent standard (version 1)",
        "### Discover commands without opening the app", "### Control the existing editor", "### Connect an MCP client",
        "### Session and editing rules", "## Product protection", "## Tools and safe editing",
        "http://127.0.0.1:47817/mcp", "2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05", "--mcp-http=PORT",
        "BRINMORWRITE_MCP_PORT", "discard_changes", "agent_control", "window.__brinmorwrite.call", "export_document"}) {
    EXPECT_NE(guide.find(fact), std::string::npos) << fact;
  }
  // Each catalog tool must have a table row beginning with its name in backticks, so a tool cannot
  // be added without documenting it.
  const auto catalog = load_tool_catalog();
  for (const auto& tool : catalog) {
    EXPECT_NE(guide.find("| `" + tool["name"].get<std::string>() + "`"), std::string::npos) << tool["name"];
  }
  // Every byte must be below 128: the guide is plain ASCII.
  for (const unsigned char c : guide) EXPECT_LT(c, 128u);
}

struct ArgumentCase {
  const char* tool;
  const char* arguments;
  const char* expected;
};

class ArgumentFailures : public ::testing::TestWithParam<ArgumentCase> {};

// None of these may reach the page: the bridge here has none.
TEST_P(ArgumentFailures, RefusedBeforeThePage) {
  const auto& row = GetParam();
  auto bridge = std::make_shared<Bridge>(1, false);
  EXPECT_EQ(outcome(call_tool(*bridge, row.tool, j(row.arguments))), row.expected);
}

// Rows show the check order: type before absolute path before reading. Read and write errors carry
// the system message plus "(os error N)"; /dev/zero exists but is refused as not regular, and the
// save rows fail on the extension rule without any export.
INSTANTIATE_TEST_SUITE_P(
    Tools, ArgumentFailures,
    ::testing::Values(
        ArgumentCase{"agent_control", R"({"enabled":"yes"})", "ERROR: enabled must be boolean"},
        ArgumentCase{"agent_control", R"({})", "ERROR: enabled must be boolean"},
        ArgumentCase{"open_document", R"({})", "ERROR: path is required"},
        ArgumentCase{"open_document", R"({"path":5})", "ERROR: path is required"},
        ArgumentCase{"open_document", R"({"path":"x.html"})", "ERROR: path must be an absolute path (got x.html)"},
        ArgumentCase{"open_document", R"({"path":""})", "ERROR: path must be an absolute path (got )"},
        ArgumentCase{"open_document", R"({"path":"/nonexistent-brinmor/x.html"})",
                     "ERROR: Cannot read /nonexistent-brinmor/x.html: No such file or directory (os error 2)"},
        ArgumentCase{"open_document", R"({"path":"/dev/zero"})", "ERROR: Cannot read /dev/zero: not a regular file"},
        ArgumentCase{"open_document", R"({"path":"/"})", "ERROR: Cannot read /: Is a directory (os error 21)"},
        ArgumentCase{"save_document", R"({"path":"rel.html"})", "ERROR: path must be an absolute path (got rel.html)"},
        ArgumentCase{"save_document", R"({"path":"/tmp/x.md"})", "ERROR: Use an .html or .htm output path"},
        ArgumentCase{"save_document", R"({"path":"/tmp/.html"})", "ERROR: Use an .html or .htm output path"},
        ArgumentCase{"save_document", R"({"path":"/tmp/a."})", "ERROR: Use an .html or .htm output path"},
        ArgumentCase{"save_document", R"({"path":"/tmp/.."})", "ERROR: Use an .html or .htm output path"},
        ArgumentCase{"save_document", R"({"path":"/tmp/html"})", "ERROR: Use an .html or .htm output path"}));

// The caller's name and text are replaced by the file's own name and contents, while other
// arguments such as discard_changes pass through; the upper-case TXT extension is still read as
// text.
TEST(OpenDocument, HandsTextAndFileNameToThePageKeepingOtherArguments) {
  TempFolder folder;
  const std::string path = folder / "Notes.TXT";
  write_file(path, "caf\xc3\xa9\nline");
  auto page = exporting_page("");
  auto bridge = testing::bridge_with_page(page);
  const auto result = call_tool(*bridge, "open_document",
                                json::Value{{"path", path}, {"discard_changes", true}, {"name", "x"}, {"text", "y"}});
  ASSERT_TRUE(result) << result.error();
  const auto calls = page->seen_calls();
  // Exactly one page call: opening does not export or ask the page anything first.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tool, "open_document");
  EXPECT_EQ(
      calls[0].arguments,
      (json::Value{{"path", path}, {"discard_changes", true}, {"name", "Notes.TXT"}, {"text", "caf\xc3\xa9\nline"}}));
}

// Calls read_text_document directly, the reader open_document uses.
TEST(OpenDocument, RefusesWhatIsNotASmallUtf8RegularFile) {
  TempFolder folder;
  const std::string latin = folder / "l.txt";
  // A lone high byte with no continuation, which is not valid UTF-8.
  write_file(latin, "caf\xe9");
  const std::string fifo = folder / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Sparse: the sizes cost no disk.
  const std::string huge = folder / "huge.txt";
  write_file(huge, "");
  // One byte over is reported as 9 MB against a limit shown as 8 MB, so the size is rounded up to
  // whole MB in the message.
  fs::resize_file(huge, documents::kMaxTextDocumentBytes + 1);
  const std::string huge_html = folder / "huge.html";
  write_file(huge_html, "");
  // HTML files get the larger kMaxHtmlDocumentBytes limit, chosen by the extension.
  fs::resize_file(huge_html, documents::kMaxHtmlDocumentBytes + 1);
  const std::string at_limit = folder / "limit.txt";
  write_file(at_limit, "");
  // Exactly at the limit must be accepted: the limit is inclusive.
  fs::resize_file(at_limit, documents::kMaxTextDocumentBytes);
  // HTML past the text limit has room for its pictures.
  const std::string pictures = folder / "pictures.html";
  write_file(pictures, "");
  fs::resize_file(pictures, documents::kMaxTextDocumentBytes + 1);

  auto bridge = std::make_shared<Bridge>(1, false);
  EXPECT_EQ(read_text_document(latin).error(), "Cannot read " + latin + ": stream did not contain valid UTF-8");
  EXPECT_EQ(read_text_document(fifo).error(), "Cannot read " + fifo + ": not a regular file");
  EXPECT_EQ(read_text_document(huge).error(),
            "Cannot read " + huge + ": the file is too large to open (9 MB; the limit is 8 MB)");
  EXPECT_EQ(read_text_document(huge_html).error(),
            "Cannot read " + huge_html + ": the file is too large to open (129 MB; the limit is 128 MB)");
  // NUL bytes are valid UTF-8: a file at its limit is read whole.
  for (const auto& [path, size] : {std::pair{at_limit, documents::kMaxTextDocumentBytes}, std::pair{pictures, documents::kMaxTextDocumentBytes + 1}}) {
    const auto whole = read_text_document(path);
    ASSERT_TRUE(whole) << path;
    // Comparing the size shows nothing was cut short.
    EXPECT_EQ(whole->size(), size) << path;
  }
}

TEST(SaveDocument, WritesANewCopyAndAnswersItsSize) {
  TempFolder folder;
  const std::string html = "<!DOCTYPE html><p>caf\xc3\xa9</p>";
  auto page = exporting_page(html);
  auto bridge = testing::bridge_with_page(page);
  const std::string path = folder / "a.HTM";
  // With umask 022 the new file is expected at 0644, i.e. created with 0666 less the mask.
  const mode_t old_mask = ::umask(022);
  const auto result = call_tool(*bridge, "save_document", json::Value{{"path", path}});
  ::umask(old_mask);
  // bytes counts the exported HTML in bytes, not characters; path is echoed as given.
  EXPECT_EQ(outcome(result), json::write(json::Value{{"bytes", html.size()}, {"path", path}, {"saved_copy", true}}));
  EXPECT_EQ(read_file(path), html);
  EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0644));
  ASSERT_EQ(page->seen_calls().size(), 1u);
  // The export call gets empty arguments: path and overwrite stay on this side.
  EXPECT_EQ(page->seen_calls()[0].arguments, json::Value::object());
}

TEST(SaveDocument, ExistingFileNeedsOverwriteTrue) {
  TempFolder folder;
  const std::string path = folder / "a.html";
  write_file(path, "old");
  auto bridge = testing::bridge_with_page(exporting_page("new"));
  // null, the string "yes" and false all count as not overwriting; only boolean true lets an
  // existing file be replaced, otherwise creation fails with EEXIST.
  for (const char* flag : {R"(null)", R"("yes")", R"(false)"}) {
    const auto result = call_tool(*bridge, "save_document", json::Value{{"path", path}, {"overwrite", j(flag)}});
    EXPECT_EQ(outcome(result), "ERROR: Cannot write " + path + ": File exists (os error 17)") << flag;
  }
  EXPECT_EQ(read_file(path), "old");
}

TEST(SaveDocument, OverwriteReplacesWholeKeepingModeAndLink) {
  TempFolder folder;
  const std::string real = folder / "real.html";
  const std::string link = folder / "link.html";
  // A 5000-byte file replaced by 5 bytes shows the old tail is not left behind.
  write_file(real, std::string(5000, 'x'));
  fs::permissions(real, static_cast<fs::perms>(0640));
  fs::create_symlink(real, link);
  auto bridge = testing::bridge_with_page(exporting_page("short"));
  const auto result = call_tool(*bridge, "save_document", json::Value{{"path", link}, {"overwrite", true}});
  // The answer names the link path as given, not the resolved target.
  EXPECT_EQ(outcome(result), R"({"bytes":5,"path":")" + link + R"(","saved_copy":true})");
  EXPECT_EQ(read_file(real), "short");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::status(real).permissions(), static_cast<fs::perms>(0640));
  // Only real.html and link.html remain, so no temporary file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 2);
}

TEST(SaveDocument, FailuresNameThePathAndLeaveNothingBehind) {
  TempFolder folder;
  const std::string directory = folder / "taken.html";
  fs::create_directory(directory);
  write_file(directory + "/inside.txt", "keep");
  auto bridge = testing::bridge_with_page(exporting_page("new"));
  struct Row {
    std::string path;
    bool overwrite;
    std::string expected;
  };
  // A directory gives EISDIR when replacing and EEXIST when creating; a missing parent folder
  // gives ENOENT either way.
  const std::vector<Row> rows = {
      {directory, true, "ERROR: Cannot write " + directory + ": Is a directory (os error 21)"},
      {directory, false, "ERROR: Cannot write " + directory + ": File exists (os error 17)"},
      {folder / "missing/a.html", true,
       "ERROR: Cannot write " + (folder / "missing/a.html") + ": No such file or directory (os error 2)"},
      {folder / "missing/a.html", false,
       "ERROR: Cannot write " + (folder / "missing/a.html") + ": No such file or directory (os error 2)"},
  };
  for (const auto& row : rows) {
    const auto result =
        call_tool(*bridge, "save_document", json::Value{{"path", row.path}, {"overwrite", row.overwrite}});
    EXPECT_EQ(outcome(result), row.expected) << row.path;
  }
  EXPECT_EQ(read_file(directory + "/inside.txt"), "keep");
  // Only the taken.html directory remains: failed saves leave no stray files.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

// Mended faults: overwriting in place lost the old copy when the write failed,
// and a new copy that did not fit stayed behind truncated under its name.
TEST(SaveDocument, FailedWriteKeepsTheOldCopyAndLeavesNoPartialNewOne) {
  TempFolder folder;
  const std::string path = folder / "keep.html";
  write_file(path, "old copy");
  // 64 KiB of export, well over the 4096-byte limit set below.
  auto bridge = testing::bridge_with_page(exporting_page(std::string(64 * 1024, 'n')));
  // A file size limit makes the write fail the way a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto replaced = call_tool(*bridge, "save_document", json::Value{{"path", path}, {"overwrite", true}});
  // Both a replacing save and a fresh save run under the limit, then the limit is restored before
  // any check.
  const auto created = call_tool(*bridge, "save_document", json::Value{{"path", folder / "new.html"}});
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  // This message carries no "Cannot write" path prefix, unlike the refusals elsewhere.
  EXPECT_EQ(outcome(replaced), "ERROR: File too large (os error 27)");
  EXPECT_EQ(read_file(path), "old copy");
  EXPECT_EQ(outcome(created), "ERROR: File too large (os error 27)");
  EXPECT_FALSE(fs::exists(folder / "new.html"));
  // Only keep.html remains: the partial new file and any temporary copy are removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

// Mended faults: a path with a NUL byte passed the ".html" rule and then wrote
// the file named before the NUL; a replacing save turned FIFOs, devices behind
// links, dangling links and loops into regular files and replaced read-only
// files, also as root.
TEST(SaveDocument, RefusesWhatIsNotAWritableRegularFile) {
  TempFolder folder;
  const std::string notes = folder / "notes.txt";
  write_file(notes, "keep");
  // The std::string keeps the NUL, so the full path ends in .html while a C-string view would stop
  // at notes.txt.
  const std::string with_nul = notes + std::string(1, '\0') + ".html";
  const std::string fifo = folder / "fifo.html";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Its own null device: should the refusal ever break, a real one must not be replaced.
  const std::string device = folder / "device.html";
  // mknod of a character device needs privilege; when it fails the device row is simply skipped.
  const bool has_device = ::mknod((folder / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
  if (has_device) fs::create_symlink(folder / "null", device);
  const std::string dangling = folder / "dangling.html";
  fs::create_symlink(folder / "nowhere.html", dangling);
  const std::string loop = folder / "loop.html";
  // A link to itself, so resolving it fails with ELOOP.
  fs::create_symlink(loop, loop);
  const std::string read_only = folder / "read-only.html";
  write_file(read_only, "keep");
  fs::permissions(read_only, static_cast<fs::perms>(0444));
  const std::string directory = folder / "folder.html";
  fs::create_directory(directory);
  const auto before = fs::directory_iterator(folder.path);
  // Counted before any save so the end check can show no entry was added or removed.
  const std::size_t entries = static_cast<std::size_t>(std::distance(before, fs::directory_iterator()));

  auto bridge = testing::bridge_with_page(exporting_page("new"));
  struct Row {
    std::string path;
    bool overwrite;
    std::string reason;
  };
  // Without overwrite any existing entry, even a FIFO or a dangling link, fails with EEXIST; with
  // overwrite a dangling link gives ENOENT rather than creating its target, and a read-only file
  // is refused by its own mode.
  std::vector<Row> rows = {
      {with_nul, true, "file name contained an unexpected NUL byte"},
      {with_nul, false, "file name contained an unexpected NUL byte"},
      {fifo, true, "not a regular file"},
      {fifo, false, "File exists (os error 17)"},
      {dangling, true, "No such file or directory (os error 2)"},
      {dangling, false, "File exists (os error 17)"},
      {loop, true, "Too many levels of symbolic links (os error 40)"},
      {read_only, true, "Permission denied (os error 13)"},
      {directory, true, "Is a directory (os error 21)"},
  };
  if (has_device) rows.push_back({device, true, "not a regular file"});
  for (const auto& row : rows) {
    const auto result =
        call_tool(*bridge, "save_document", json::Value{{"path", row.path}, {"overwrite", row.overwrite}});
    EXPECT_EQ(outcome(result), "ERROR: Cannot write " + row.path + ": " + row.reason) << row.path;
  }
  EXPECT_EQ(read_file(notes), "keep");
  // symlink_status does not follow, so this checks the FIFO itself was not turned into a regular
  // file.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  if (has_device) {
    EXPECT_TRUE(fs::is_character_file(folder / "null"));
  }
  EXPECT_TRUE(fs::is_symlink(dangling));
  // The dangling link's target was never created.
  EXPECT_FALSE(fs::exists(folder / "nowhere.html"));
  EXPECT_TRUE(fs::is_symlink(loop));
  EXPECT_EQ(read_file(read_only), "keep");
  EXPECT_EQ(fs::status(read_only).permissions(), static_cast<fs::perms>(0444));
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator())),
            entries);
}

// Opening must stop at the NUL instead of reading notes.txt under the shorter name.
TEST(OpenDocument, RefusesAPathWithANulByte) {
  TempFolder folder;
  write_file(folder / "notes.txt", "secret");
  const std::string path = folder / "notes.txt" + std::string(1, '\0') + ".html";
  auto bridge = std::make_shared<Bridge>(1, false);
  EXPECT_EQ(outcome(call_tool(*bridge, "open_document", json::Value{{"path", path}})),
            "ERROR: Cannot read " + path + ": file name contained an unexpected NUL byte");
}

// Mended fault: replacing a file as root made it root's.
TEST(SaveDocument, OverwriteKeepsOwnerGroupAndModeOfTheReplacedFile) {
  // Only root can give a file to another account, so the test skips otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account needs root";
  TempFolder folder;
  const std::string path = folder / "shared.html";
  write_file(path, "old");
  // 4242 and 4343 are arbitrary account ids with no meaning beyond differing from the saver's.
  ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
  // Mode 02640 includes the set-group-id bit, which must survive too.
  ASSERT_EQ(::chmod(path.c_str(), 02640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  auto bridge = testing::bridge_with_page(exporting_page("new"));
  ASSERT_EQ(outcome(call_tool(*bridge, "save_document", json::Value{{"path", path}, {"overwrite", true}})),
            R"({"bytes":3,"path":")" + path + R"(","saved_copy":true})");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(read_file(path), "new");
  // A new inode with the old owner, group and all twelve mode bits shows the replacement copies
  // them rather than keeping the old file.
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not rewritten
  EXPECT_EQ(after.st_uid, 4242u);
  EXPECT_EQ(after.st_gid, 4343u);
  EXPECT_EQ(after.st_mode & 07777, 02640u);
}

// Root passes every access check, so the ordinary account's rules are seen
// from a child process that has given root up.
TEST(SaveDocument, OverwriteAsAnOrdinaryAccountHonoursWritePermissionAndKeepsWhatItMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching accounts needs root";
  constexpr uid_t kNobody = 65534;
  TempFolder folder;
  // The folder is opened to everyone so the dropped account can create files in it.
  fs::permissions(folder.path, fs::perms::all);
  const std::string read_only = folder / "read-only.html";
  const std::string own = folder / "own.html";
  const std::string others = folder / "others.html";  // group-writable, another owner
  for (const auto& [path, mode, owner] :
       {std::tuple{read_only, 0444, kNobody}, std::tuple{own, 0640, kNobody}, std::tuple{others, 0664, uid_t{4242}}}) {
    write_file(path, "old");
    ASSERT_EQ(::chown(path.c_str(), owner, kNobody), 0);
    ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
  }
  const auto report = report_of_child([&]() -> std::string {
    // Groups and group id are dropped before the user id, since after setuid the child could no
    // longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      return "cannot switch accounts";
    std::string saved;
    for (const auto& path : {read_only, own, others}) {
      // write_html_copy is the writer behind save_document, called with overwrite true.
      const auto written = write_html_copy(path, "new", true);
      saved += (written ? std::string("saved") : written.error()) + "\n";
    }
    return saved;
  });
  // The owner is still refused a file without a write bit; the group-writable file of another
  // owner is accepted.
  EXPECT_EQ(report, "Cannot write " + read_only + ": Permission denied (os error 13)\nsaved\nsaved\n");
  EXPECT_EQ(read_file(read_only), "old");
  struct Kept {
    std::string path;
    uid_t owner;
    mode_t mode;
  };
  for (const Kept& kept : {Kept{own, kNobody, 0640}, Kept{others, kNobody, 0664}}) {
    struct stat info {};
    ASSERT_EQ(::stat(kept.path.c_str(), &info), 0);
    EXPECT_EQ(read_file(kept.path), "new") << kept.path;
    // Only root may give a file away: the other owner's file becomes the saver's, its group stays.
    EXPECT_EQ(info.st_uid, kept.owner) << kept.path;
    EXPECT_EQ(info.st_gid, kNobody) << kept.path;
    EXPECT_EQ(info.st_mode & 07777, kept.mode) << kept.path;
  }
}

// Mended fault: a replacing save resolved a link with realpath() and wrote
// its target, so a link another account planted in a shared sticky folder
// (as /tmp is) made the save replace a file of the saver's choosing.
// Followed are only the links the kernel's protected_symlinks rule follows.
TEST(SaveDocument, OverwriteFollowsOnlyLinksTheKernelWouldFollow) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another account need root";
  // Arbitrary ids: one for the account that plants links, one for a folder owner.
  constexpr uid_t kOther = 4242, kFolderOwner = 4343;
  TempFolder folder;
  const std::string precious = folder / "precious.html";
  struct Row {
    std::string name;
    mode_t folder_mode;
    uid_t folder_owner, link_owner;
    bool followed;
  };
  // Rows follow protected_symlinks: in a sticky, world-writable folder a link is followed only
  // when the follower (root here) or the folder's owner owns it; a folder that is not sticky or
  // not world-writable follows any link.
  const std::vector<Row> rows = {
      {"planted", 01777, 0, kOther, false},
      {"own", 01777, 0, 0, true},
      {"folder-owners", 01777, kFolderOwner, kFolderOwner, true},
      {"not-sticky", 0777, 0, kOther, true},
      {"sticky-closed", 01775, 0, kOther, true},
  };
  auto bridge = testing::bridge_with_page(exporting_page("new"));
  for (const auto& row : rows) {
    // Reset each row so a followed save in an earlier row cannot hide a refusal in this one.
    write_file(precious, "precious", 0600);
    const std::string shared = folder / row.name;
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), row.folder_owner, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), row.folder_mode), 0);
    const std::string link = shared + "/report.html";
    fs::create_symlink(precious, link);
    // lchown changes the owner of the link itself, which is what the rule looks at.
    ASSERT_EQ(::lchown(link.c_str(), row.link_owner, row.link_owner), 0);
    const auto result = call_tool(*bridge, "save_document", json::Value{{"path", link}, {"overwrite", true}});
    if (row.followed) {
      EXPECT_EQ(outcome(result), R"({"bytes":3,"path":")" + link + R"(","saved_copy":true})") << row.name;
      EXPECT_EQ(read_file(precious), "new") << row.name;
    } else {
      EXPECT_EQ(outcome(result), "ERROR: Cannot write " + link + ": Permission denied (os error 13)") << row.name;
      EXPECT_EQ(read_file(precious), "precious") << row.name;
    }
    // Whether followed or refused, the link is never replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(link)) << row.name;
  }

  // A link of the saver's own that leads to a planted one is stopped there.
  const std::string own = folder / "own/chain.html";
  // The root-owned link in the own folder points at the planted link, so each step of the chain
  // must be checked, not just the first.
  fs::create_symlink(folder / "planted/report.html", own);
  write_file(precious, "precious", 0600);
  EXPECT_EQ(outcome(call_tool(*bridge, "save_document", json::Value{{"path", own}, {"overwrite", true}})),
            "ERROR: Cannot write " + own + ": Permission denied (os error 13)");
  EXPECT_EQ(read_file(precious), "precious");
}

// Mended fault: "name.html/" passed as "name.html" and wrote that file.
TEST(SaveDocument, PathThatNamesAFolderIsRefused) {
  TempFolder folder;
  write_file(folder / "kept.html", "keep");
  auto bridge = testing::bridge_with_page(exporting_page("new"));
  // Trailing "/" and "/." name a folder; the extension rule alone would accept them, since
  // last_plain_name strips those endings.
  for (const std::string& path : {folder / "name.html/", folder / "kept.html/", folder / "kept.html/."}) {
    for (const bool overwrite : {false, true}) {
      const auto result = call_tool(*bridge, "save_document", json::Value{{"path", path}, {"overwrite", overwrite}});
      EXPECT_EQ(outcome(result), "ERROR: Cannot write " + path + ": the path names a folder, not a file") << path;
    }
  }
  EXPECT_EQ(read_file(folder / "kept.html"), "keep");
  // No file or folder was created beside kept.html.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"kept.html"});
}

// As GIO's g_file_replace does: a file with several names is rewritten in
// place, so every name still shows the same, new, contents.
TEST(SaveDocument, OverwriteOfAHardLinkedFileKeepsTheLink) {
  TempFolder folder;
  const std::string path = folder / "a.html";
  const std::string other = folder / "b.html";
  write_file(path, "old and longer");
  // With two names the link count is 2, the case that is rewritten in place rather than replaced,
  // unlike the single-name owner test above.
  fs::create_hard_link(path, other);
  auto bridge = testing::bridge_with_page(exporting_page("new"));
  ASSERT_EQ(outcome(call_tool(*bridge, "save_document", json::Value{{"path", path}, {"overwrite", true}})),
            R"({"bytes":3,"path":")" + path + R"(","saved_copy":true})");
  EXPECT_EQ(read_file(path), "new");
  // The other name sees the new contents, and "old and longer" shrinking to "new" shows the file
  // was truncated.
  EXPECT_EQ(read_file(other), "new");
  EXPECT_EQ(fs::hard_link_count(path), 2u);
}

// A missing target with overwrite is a new file like any other.
TEST(SaveDocument, OverwriteOfAMissingFileCreatesItWithTheUsualMode) {
  TempFolder folder;
  const std::string path = folder / "fresh.html";
  auto bridge = testing::bridge_with_page(exporting_page("new"));
  // umask 027 should give 0640, the same as a plain new save.
  const mode_t old_mask = ::umask(027);
  const auto result = call_tool(*bridge, "save_document", json::Value{{"path", path}, {"overwrite", true}});
  ::umask(old_mask);
  ASSERT_EQ(outcome(result), R"({"bytes":3,"path":")" + path + R"(","saved_copy":true})");
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0640));
}

TEST(SaveDocument, ExportWithoutHtmlAndPageFailures) {
  TempFolder folder;
  const std::string path = folder / "a.html";
  // An object without html, a non-string html, a bare string and null all count as no HTML.
  for (const char* value : {R"({"text":"x"})", R"({"html":5})", R"("<p>")", "null"}) {
    auto page = std::make_shared<FakePage>();
    page->respond = [value](const PageCall&) { return json::Value{{"ok", true}, {"value", j(value)}}; };
    auto bridge = testing::bridge_with_page(page);
    EXPECT_EQ(outcome(call_tool(*bridge, "save_document", json::Value{{"path", path}})),
              "ERROR: Export returned no HTML")
        << value;
  }
  auto page = std::make_shared<FakePage>();
  page->respond = [](const PageCall&) {
    // A page answering ok false ends the save with its own error text, as a call failure rather
    // than an isError result.
    return json::Value{{"ok", false}, {"error", "Unknown command export_document"}};
  };
  auto bridge = testing::bridge_with_page(page);
  EXPECT_EQ(outcome(call_tool(*bridge, "save_document", json::Value{{"path", path}})),
            "ERROR: Unknown command export_document");
  // A failed export writes nothing.
  EXPECT_FALSE(fs::exists(path));
}

TEST(PageTools, PassArgumentsUnchangedAndWrapTheReply) {
  auto page = std::make_shared<FakePage>();
  page->respond = [](const PageCall& call) -> std::optional<json::Value> {
    // The page's value becomes result and its summary becomes state, as wrap_tool_result does.
    if (call.tool == "view") return json::Value{{"ok", true}, {"value", 42}, {"summary", {{"dirty", false}}}};
    return json::Value{{"ok", false}, {"error", "zoom must be 0.25..3"}};
  };
  auto bridge = testing::bridge_with_page(page);
  EXPECT_EQ(outcome(call_tool(*bridge, "view", j(R"({"zoom":2,"extra":[1]})"))),
            R"({"result":42,"state":{"dirty":false}})");
  EXPECT_EQ(outcome(call_tool(*bridge, "format", j(R"({"action":"bold"})"))), "ERROR: zoom must be 0.25..3");
  const auto calls = page->seen_calls();
  ASSERT_EQ(calls.size(), 2u);
  // Arguments reach the page untouched, including the extra key no tool defines.
  EXPECT_EQ(calls[0].arguments, j(R"({"zoom":2,"extra":[1]})"));
}

// The tools take the page's path rules: the name open_document hands over and
// the extension save_document accepts.
TEST(PathRules, FileNamesAndHtmlExtensions) {
  struct Row {
    const char* path;
    const char* name;
    bool html;
  };
  // A leading dot means no extension (".html"), a trailing dot an empty one, "/" and "/a/.." have
  // no plain name, and xhtml is not HTML.
  for (const Row& row : std::initializer_list<Row>{{"/a/b.html", "b.html", true},
                                                   {"/a/b.tar.HTM", "b.tar.HTM", true},
                                                   {"/a/b.html/", "b.html", true},
                                                   {"/a/b.html/.", "b.html", true},
                                                   {"/a/..", "", false},
                                                   {"/", "", false},
                                                   {"/a/.html", ".html", false},
                                                   {"/a/a.", "a.", false},
                                                   {"/a/b.xhtml", "b.xhtml", false}}) {
    EXPECT_EQ(documents::last_plain_name(row.path).value_or(""), row.name) << row.path;
    const auto extension = documents::lowercase_extension(row.path);
    EXPECT_EQ(extension.has_value() && is_html_extension(*extension), row.html) << row.path;
  }
  // The extension test ignores case.
  EXPECT_TRUE(is_html_extension("hTmL"));
  EXPECT_FALSE(is_html_extension("xhtml"));
}

}  // namespace
}  // namespace brinmor
