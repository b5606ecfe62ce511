#pragma once
// The four document commands the page calls. Each is a blocking function for
// a task thread: it decodes its own arguments and answers one JSON text or
// one error text. File dialogs are reached through `DocumentDialogs`, which
// the shell implements by showing them on the main thread while the task waits.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/document_files.hpp"
#include "json/json_text.hpp"

namespace brinmor::documents {

struct DocumentFilter {
  std::string name;                     // "Word document"
  std::vector<std::string> extensions;  // lower case, without the dot
};

struct OpenDialogRequest {
  std::string title;
  std::vector<DocumentFilter> filters;
};

struct SaveDialogRequest {
  std::string title;
  std::vector<DocumentFilter> filters;  // the first is selected
  std::string default_name;             // may be empty
  std::string folder;                   // where it opens; empty: no starting folder
};

// The chosen path (bytes as the system gives them), nothing when cancelled,
// or an error text when no dialog could be shown.
using DialogAnswer = std::expected<std::optional<std::string>, std::string>;

// True when the person agreed to replace the existing file at the path, or
// an error text when no question could be shown.
using ReplaceAnswer = std::expected<bool, std::string>;

// All are called from the task thread and block until the person answers.
// The shell binds the calling window as the dialogs' parent. The Save dialog
// asks itself before a chosen existing file is replaced; `confirm_replace`
// asks for a name that only gained its extension after the dialog closed.
struct DocumentDialogs {
  std::function<DialogAnswer(const OpenDialogRequest&)> open;
  std::function<DialogAnswer(const SaveDialogRequest&)> save;
  std::function<ReplaceAnswer(const std::string& path)> confirm_replace;
};

// JSON text (a value, "null" included) or the error text the page receives.
using CommandAnswer = std::expected<std::string, std::string>;

CommandAnswer pick_document_file(DocumentFiles& files, const json::Value& args, const DocumentDialogs& dialogs);
CommandAnswer read_document_file(DocumentFiles& files, const json::Value& args, const DocumentDialogs& dialogs);
CommandAnswer write_document_file(DocumentFiles& files, const json::Value& args, const DocumentDialogs& dialogs);
CommandAnswer choose_document_file(DocumentFiles& files, const json::Value& args, const DocumentDialogs& dialogs);

// The pieces behind the commands, for the shell and for tests.
OpenDialogRequest open_dialog_request();
SaveDialogRequest save_dialog_request(std::string_view suggested_name);
// The chosen path with "." and the default extension appended when its name
// has no "." after the first character.
std::string with_default_extension(std::string chosen, std::string_view suggested_name);

std::expected<std::optional<DocumentPayload>, std::string> run_open_dialog(DocumentFiles& files,
                                                                           const DocumentDialogs& dialogs);
std::expected<std::optional<DocumentPayload>, std::string> run_save_as_dialog(DocumentFiles& files,
                                                                              std::string_view suggested_name,
                                                                              const DocumentDialogs& dialogs);

}  // namespace brinmor::documents
