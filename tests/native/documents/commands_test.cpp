/*
 * Tests the document commands. Each takes JSON args, a DocumentFiles whose allowed set holds paths
 * granted by a dialog choice, and a DocumentDialogs of callbacks. Each answers JSON text or an
 * error string. ScriptedDialogs replaces the native dialogs: its callbacks return a scripted
 * answer and record every request, so tests check both what was asked and what was granted. The
 * argument checks run before any dialog opens. Pick and choose add the chosen path to allowed only
 * on success, and choose adds the default extension and may ask before replacing an existing file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/document_commands.hpp"
#include "documents/text_codecs.hpp"
#include "temp_folder.hpp"

namespace brinmor::documents {
namespace {

using json::Value;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;
using testing::zip_bytes;

// Folds success and failure into one string, so one EXPECT_EQ covers both.
std::string outcome(const CommandAnswer& answer) { return answer ? *answer : "error: " + answer.error(); }

// .value() throws on a malformed literal, failing the test loudly.
Value args(const char* text) { return json::parse(text).value(); }

// Dialogs that answer from a script and remember what they were asked.
struct ScriptedDialogs {
  // An empty optional is a cancel, which the commands answer with "null".
  DialogAnswer answer = std::optional<std::string>();
  std::vector<bool> replace_replies;  // in order; none left counts as "no"
  std::vector<OpenDialogRequest> opened;
  std::vector<SaveDialogRequest> saved;
  std::vector<std::string> asked_to_replace;

  // Builds the open, save and replace callbacks, each recording its request here. They capture
  // this, so the ScriptedDialogs must outlive the returned dialogs.
  DocumentDialogs dialogs() {
    return {[this](const OpenDialogRequest& r) {
              opened.push_back(r);
              return answer;
            },
            [this](const SaveDialogRequest& r) {
              saved.push_back(r);
              return answer;
            },
            [this](const std::string& path) -> ReplaceAnswer {
              const std::size_t index = asked_to_replace.size();
              asked_to_replace.push_back(path);
              // The index is taken before the push, so the nth question gets the nth reply.
              return index < replace_replies.size() && replace_replies[index];
            }};
  }
};

using Command = CommandAnswer (*)(DocumentFiles&, const Value&, const DocumentDialogs&);

// Each error names the argument and the command, then the decoder's own reason.
TEST(DocumentCommands, ArgumentErrors) {
  const struct {
    Command command;
    const char* args;
    std::string error;
  } cases[] = {
      {read_document_file, "{}",
       "invalid args `path` for command `read_document_file`: command read_document_file missing required key path"},
      {read_document_file, R"({"path":null})",
       "invalid args `path` for command `read_document_file`: invalid type: null, expected a string"},
      {read_document_file, R"({"path":7})",
       "invalid args `path` for command `read_document_file`: invalid type: integer `7`, expected a string"},
      {write_document_file, R"({"text":"x"})",
       "invalid args `path` for command `write_document_file`: command write_document_file missing required key path"},
      {write_document_file, R"({"path":"/a.txt","text":true})",
       "invalid args `text` for command `write_document_file`: invalid type: boolean `true`, expected a string"},
      {write_document_file, R"({"path":"/a.docx","data":["x"]})",
       "invalid args `data` for command `write_document_file`: invalid type: sequence, expected a string"},
      // path is decoded before text and data
      {write_document_file, R"({"path":{},"text":1})",
       "invalid args `path` for command `write_document_file`: invalid type: map, expected a string"},
      {choose_document_file, "{}",
       "invalid args `suggestedName` for command `choose_document_file`: command choose_document_file missing required "
       "key suggestedName"},
      {choose_document_file, R"({"suggestedName":1.5})",
       "invalid args `suggestedName` for command `choose_document_file`: invalid type: floating point `1.5`, expected "
       "a string"},
  };
  for (const auto& c : cases) {
    DocumentFiles files;
    ScriptedDialogs scripted;
    EXPECT_EQ(outcome(c.command(files, args(c.args), scripted.dialogs())), "error: " + c.error) << c.args;
    EXPECT_TRUE(scripted.saved.empty());  // refused before any dialog
    // No path was granted by a refused command.
    EXPECT_TRUE(files.allowed.empty());
  }
}

// allowed is seeded directly, in place of an earlier dialog choice.
TEST(DocumentCommands, WriteTreatsAbsentAndNullContentAlike) {
  TempFolder tmp;
  DocumentFiles files;
  files.allowed.insert(tmp / "a.txt");
  files.allowed.insert(tmp / "w.docx");
  const std::string word64 = base64_encode(zip_bytes());
  const std::string handle_txt = R"({"nativePath":")" + (tmp / "a.txt") + R"(","name":"a.txt"})";
  const std::string handle_docx = R"({"nativePath":")" + (tmp / "w.docx") + R"(","name":"w.docx"})";
  const struct {
    std::string args, expected;
  } cases[] = {
      {R"({"path":")" + (tmp / "a.txt") + R"(","text":"one"})", handle_txt},
      {R"({"path":")" + (tmp / "a.txt") + R"(","text":"two","data":null})", handle_txt},
      {R"({"path":")" + (tmp / "w.docx") + R"(","data":")" + word64 + R"("})", handle_docx},
      {R"({"path":")" + (tmp / "w.docx") + R"(","text":null,"data":")" + word64 + R"(","extra":5})", handle_docx},
      {R"({"path":")" + (tmp / "a.txt") + R"(","text":null})",
       "error: The document content does not match its file type."},
      {R"({"path":")" + (tmp / "a.txt") + R"("})", "error: The document content does not match its file type."},
  };
  // Text goes to .txt and base64 data to .docx. null counts as absent, unknown keys such as extra
  // are ignored, and a .txt without text is refused.
  for (const auto& c : cases)
    EXPECT_EQ(outcome(write_document_file(files, args(c.args.c_str()), {})), c.expected) << c.args;
  // The second .txt write wins; the refused writes changed nothing.
  EXPECT_EQ(read_file(tmp / "a.txt"), "two");
  EXPECT_EQ(read_file(tmp / "w.docx"), zip_bytes());
}

// The extension is matched without regard to case, so .HTML is read as text.
TEST(DocumentCommands, ReadThenWriteRoundTrip) {
  TempFolder tmp;
  write_file(tmp / "Notes.HTML", "<p>hi</p>");
  DocumentFiles files;
  const std::string path_arg = R"({"path":")" + (tmp / "Notes.HTML") + R"("})";
  EXPECT_EQ(outcome(read_document_file(files, args(path_arg.c_str()), {})),
            R"({"nativePath":")" + (tmp / "Notes.HTML") + R"(","name":"Notes.HTML","text":"<p>hi</p>"})");
  const std::string write_arg = R"({"path":")" + (tmp / "Notes.HTML") + R"(","text":"<p>bye</p>"})";
  // The write reply carries only nativePath and name, not the content.
  EXPECT_EQ(outcome(write_document_file(files, args(write_arg.c_str()), {})),
            R"({"nativePath":")" + (tmp / "Notes.HTML") + R"(","name":"Notes.HTML"})");
  EXPECT_EQ(read_file(tmp / "Notes.HTML"), "<p>bye</p>");
}

TEST(PickDocumentFile, AsksForOneDocumentAndReadsTheChoice) {
  TempFolder tmp;
  write_file(tmp / "a.docx", zip_bytes(5));
  DocumentFiles files;
  ScriptedDialogs scripted;

  // A cancel answers "null" and grants nothing. The request asks for one combined filter.
  EXPECT_EQ(outcome(pick_document_file(files, args("{}"), scripted.dialogs())), "null");
  ASSERT_EQ(scripted.opened.size(), 1u);
  EXPECT_EQ(scripted.opened[0].title, "Open document");
  ASSERT_EQ(scripted.opened[0].filters.size(), 1u);
  EXPECT_EQ(scripted.opened[0].filters[0].name, "Documents");
  EXPECT_EQ(scripted.opened[0].filters[0].extensions, (std::vector<std::string>{"html", "htm", "docx", "txt"}));
  EXPECT_TRUE(files.allowed.empty());

  scripted.answer = std::optional<std::string>(tmp / "a.docx");
  // A .docx comes back as base64 data rather than text, and its path is granted.
  EXPECT_EQ(outcome(pick_document_file(files, Value(), scripted.dialogs())), R"({"nativePath":")" + (tmp / "a.docx") +
                                                                                 R"(","name":"a.docx","data":")" +
                                                                                 base64_encode(zip_bytes(5)) + R"("})");
  EXPECT_EQ(files.allowed, std::set<std::string>{tmp / "a.docx"});

  // A missing file yields the OS error, and an error from the dialog passes through unchanged.
  scripted.answer = std::optional<std::string>(tmp / "gone.txt");
  EXPECT_EQ(outcome(pick_document_file(files, Value(), scripted.dialogs())),
            "error: No such file or directory (os error 2)");
  scripted.answer = std::unexpected(std::string("The window is gone."));
  EXPECT_EQ(outcome(pick_document_file(files, Value(), scripted.dialogs())), "error: The window is gone.");
}

// The suggested name's type moves to the front of the filters, and the rest keep the order Word,
// HTML, Plain. Unknown or missing extensions default to HTML. The default name is the last path
// component, so "dir/.." gives an empty name and a trailing slash is dropped.
TEST(ChooseDocumentFile, FiltersAndDefaultNameFollowTheSuggestion) {
  const std::vector<std::string> html{"html", "htm"}, word{"docx"}, text{"txt"};
  const struct {
    std::string suggested, default_name;
    std::vector<std::string> filter_names;
  } cases[] = {
      {"a/b/Report.docx", "Report.docx", {"Word document", "HTML document", "Plain text"}},
      {"Report.DOCX", "Report.DOCX", {"Word document", "HTML document", "Plain text"}},
      {"notes.txt", "notes.txt", {"Plain text", "Word document", "HTML document"}},
      {"page.htm", "page.htm", {"HTML document", "Word document", "Plain text"}},
      {"notes", "notes", {"HTML document", "Word document", "Plain text"}},
      {"draft.md", "draft.md", {"HTML document", "Word document", "Plain text"}},
      {"", "", {"HTML document", "Word document", "Plain text"}},
      {"dir/..", "", {"HTML document", "Word document", "Plain text"}},
      {"Report.docx/", "Report.docx", {"Word document", "HTML document", "Plain text"}},
  };
  for (const auto& c : cases) {
    const SaveDialogRequest request = save_dialog_request(c.suggested);
    EXPECT_EQ(request.title, "Save As");
    EXPECT_EQ(request.default_name, c.default_name) << c.suggested;
    std::vector<std::string> names;
    for (const auto& filter : request.filters) {
      names.push_back(filter.name);
      // Each filter's extensions depend only on its name.
      EXPECT_EQ(filter.extensions, filter.name == "Word document" ? word : filter.name == "Plain text" ? text : html);
    }
    EXPECT_EQ(names, c.filter_names) << c.suggested;
  }
}

// A bare chosen name gets the suggestion's default extension (docx, txt, else html). Any existing
// extension is kept, even .md or one in capitals. A name that only starts with a dot counts as
// bare. A symlinked folder resolves to its real path. A missing folder or a relative path is an
// error.
TEST(ChooseDocumentFile, AppendsTheDefaultExtensionOnlyToBareNames) {
  TempFolder tmp;
  std::filesystem::create_directory(tmp / "real");
  std::filesystem::create_directory_symlink(tmp / "real", tmp / "via");
  const struct {
    std::string suggested, chosen, expected;
  } cases[] = {
      {"a/b/Report.docx", tmp / "x", R"({"nativePath":")" + (tmp / "x.docx") + R"(","name":"x.docx"})"},
      {"Report.DOCX", tmp / "x", R"({"nativePath":")" + (tmp / "x.docx") + R"(","name":"x.docx"})"},
      {"notes.txt", tmp / "y", R"({"nativePath":")" + (tmp / "y.txt") + R"(","name":"y.txt"})"},
      {"notes", tmp / "y", R"({"nativePath":")" + (tmp / "y.html") + R"(","name":"y.html"})"},
      {"notes.md", tmp / "y", R"({"nativePath":")" + (tmp / "y.html") + R"(","name":"y.html"})"},
      {"notes", tmp / "y.md", R"({"nativePath":")" + (tmp / "y.md") + R"(","name":"y.md"})"},
      {"notes.txt", tmp / "a.b.DOCX", R"({"nativePath":")" + (tmp / "a.b.DOCX") + R"(","name":"a.b.DOCX"})"},
      {"notes.txt", tmp / ".hidden", R"({"nativePath":")" + (tmp / ".hidden.txt") + R"(","name":".hidden.txt"})"},
      {"notes.docx", tmp / "via/z", R"({"nativePath":")" + (tmp / "real/z.docx") + R"(","name":"z.docx"})"},
      {"notes", tmp / "missing/z", "error: No such file or directory (os error 2)"},
      {"notes", "relative", "error: The document path must be absolute."},
  };
  for (const auto& c : cases) {
    DocumentFiles files;
    ScriptedDialogs scripted;
    scripted.answer = std::optional<std::string>(c.chosen);
    const std::string arg = R"({"suggestedName":")" + c.suggested + R"("})";
    const std::string got = outcome(choose_document_file(files, args(arg.c_str()), scripted.dialogs()));
    EXPECT_EQ(got, c.expected) << c.suggested << " / " << c.chosen;
    // An error grants nothing; a success grants exactly one path.
    if (got.starts_with("error")) {
      EXPECT_TRUE(files.allowed.empty());
    } else {
      EXPECT_EQ(files.allowed.size(), 1u);
    }
  }
  // Choosing never creates the file.
  EXPECT_EQ(tmp.names(), (std::vector<std::string>{"real", "via"}));  // nothing written
}

// Mended fault: a bare name chosen in the dialog gained its extension after
// the dialog had closed, so an existing file of that name was replaced
// without the question the dialog asks for a name typed whole.
TEST(ChooseDocumentFile, NameThatGainsItsExtensionIsReplacedOnlyAfterAYes) {
  TempFolder tmp;
  write_file(tmp / "Exist.docx", "old");
  const std::string exist = R"({"nativePath":")" + (tmp / "Exist.docx") + R"(","name":"Exist.docx"})";
  const struct {
    std::string chosen;
    std::vector<bool> replies;
    std::string expected;
    std::vector<std::string> asked;
    std::size_t dialogs_shown;
  } cases[] = {
      // A no goes back to the dialog, in the folder of the name, which the person then confirms.
      {tmp / "Exist", {false, true}, exist, {tmp / "Exist.docx", tmp / "Exist.docx"}, 2},
      {tmp / "Exist", {true}, exist, {tmp / "Exist.docx"}, 1},
      {tmp / "Exist.docx", {}, exist, {}, 1},  // typed whole: the dialog itself asked
      {tmp / "Fresh", {}, R"({"nativePath":")" + (tmp / "Fresh.docx") + R"(","name":"Fresh.docx"})", {}, 1},
  };
  for (const auto& c : cases) {
    DocumentFiles files;
    ScriptedDialogs scripted;
    scripted.answer = std::optional<std::string>(c.chosen);
    scripted.replace_replies = c.replies;
    EXPECT_EQ(outcome(choose_document_file(files, args(R"({"suggestedName":"Report.docx"})"), scripted.dialogs())),
              c.expected)
        << c.chosen;
    // The question is asked only when an extension was added and the result exists. A name typed
    // with its extension is never asked about here.
    EXPECT_EQ(scripted.asked_to_replace, c.asked) << c.chosen;
    ASSERT_EQ(scripted.saved.size(), c.dialogs_shown) << c.chosen;
    // The first dialog opens with no folder. The one shown after a no opens in the chosen name's
    // folder, with the bare name and the Word filter first.
    EXPECT_EQ(scripted.saved.front().folder, "");
    if (c.dialogs_shown > 1) {
      EXPECT_EQ(scripted.saved.back().folder, tmp.path);
      EXPECT_EQ(scripted.saved.back().default_name, "Exist");
      EXPECT_EQ(scripted.saved.back().filters.front().name, "Word document");
    }
  }

  // Cancelling the dialog shown again after a no chooses nothing.
  DocumentFiles files;
  ScriptedDialogs scripted;
  scripted.answer = std::optional<std::string>(tmp / "Exist");
  DocumentDialogs dialogs = scripted.dialogs();
  const auto save = dialogs.save;
  dialogs.save = [&](const SaveDialogRequest& request) -> DialogAnswer {
    // saved.size() is read before the wrapped callback records the request, so 1 means the second
    // dialog. The first still answers "Exist"; with no replies scripted, the question counts as
    // no.
    if (scripted.saved.size() == 1) scripted.answer = std::optional<std::string>();
    return save(request);
  };
  EXPECT_EQ(outcome(choose_document_file(files, args(R"({"suggestedName":"Report.docx"})"), dialogs)), "null");
  EXPECT_TRUE(files.allowed.empty());
  // The existing file was not written.
  EXPECT_EQ(read_file(tmp / "Exist.docx"), "old");
}

TEST(ChooseDocumentFile, ChosenPathBecomesWritableAndCancelLeavesNoTrace) {
  TempFolder tmp;
  DocumentFiles files;
  ScriptedDialogs scripted;
  EXPECT_EQ(outcome(choose_document_file(files, args(R"({"suggestedName":"r.docx"})"), scripted.dialogs())), "null");
  EXPECT_TRUE(files.allowed.empty());

  scripted.answer = std::optional<std::string>(tmp / "report");
  // Choosing the bare "report" grants report.docx, which the later write accepts.
  ASSERT_TRUE(choose_document_file(files, args(R"({"suggestedName":"r.docx"})"), scripted.dialogs()));
  const std::string word =
      R"({"path":")" + (tmp / "report.docx") + R"(","data":")" + base64_encode(zip_bytes()) + R"("})";
  EXPECT_EQ(outcome(write_document_file(files, args(word.c_str()), {})),
            R"({"nativePath":")" + (tmp / "report.docx") + R"(","name":"report.docx"})");
  EXPECT_EQ(read_file(tmp / "report.docx"), zip_bytes());

  // A chosen .md handle is refused by the extension check when written.
  scripted.answer = std::optional<std::string>(tmp / "y.md");
  ASSERT_TRUE(choose_document_file(files, args(R"({"suggestedName":"n"})"), scripted.dialogs()));
  const std::string md = R"({"path":")" + (tmp / "y.md") + R"(","text":"x"})";
  EXPECT_EQ(outcome(write_document_file(files, args(md.c_str()), {})),
            "error: Save the document as a .txt, .html, .htm or .docx file.");
}

// A default DocumentDialogs has no callbacks; the commands answer an error instead of calling
// them.
TEST(DocumentCommands, MissingDialogIsAnErrorNotACrash) {
  DocumentFiles files;
  EXPECT_EQ(outcome(pick_document_file(files, Value(), {})), "error: No file dialog is available.");
  EXPECT_EQ(outcome(choose_document_file(files, args(R"({"suggestedName":"a"})"), {})),
            "error: No file dialog is available.");
}

TEST(DocumentCommands, AFailingDialogStillAnswersOnce) {
  DocumentFiles files;
  // Only the open callback is set. Its exception is turned into an error answer naming the command
  // and the exception text.
  DocumentDialogs throwing{[](const OpenDialogRequest&) -> DialogAnswer { throw std::runtime_error("boom"); }, {}, {}};
  EXPECT_EQ(outcome(pick_document_file(files, Value(), throwing)), "error: The pick_document_file task failed: boom");
}

}  // namespace
}  // namespace brinmor::documents
