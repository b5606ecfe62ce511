/*
 * Carries out the page's file commands: picking a document to open, reading one, writing one, and
 * choosing a Save As path. Each command checks its JSON arguments and does its work inside
 * guarded, so a thrown exception still yields one error answer. answer turns the resulting
 * DocumentPayload into the reply. The dialog helpers build requests for the DocumentDialogs
 * callbacks. A Save As path is given a default extension and confirmed if that changes which file
 * it names, then checked and registered with DocumentFiles before its payload is returned.
 */
#include "documents/document_commands.hpp"

#include <sys/stat.h>

#include <exception>

#include "documents/document_paths.hpp"
#include "documents/text_codecs.hpp"

namespace brinmor::documents {
namespace {

// Gives e.g. "invalid args `path` for command `read_document_file`: <reason>".
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// Arguments that are not an object are treated as having no keys, so every required key is
// missing.
const json::Value* find_argument(const json::Value& args, const char* key) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

std::expected<std::string, std::string> required_string(std::string_view command, const json::Value& args,
                                                        const char* key) {
  const json::Value* value = find_argument(args, key);
  if (value == nullptr) {
    // The reason repeats the command, e.g. "...: command read_document_file missing required key
    // path".
    return std::unexpected(
        argument_error(command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  if (!value->is_string()) {
    return std::unexpected(argument_error(command, key, json::invalid_type_message(*value, "a string")));
  }
  return value->get<std::string>();
}

// Absent and null both mean "no content". The text is read where it lies in
// the arguments: a document's content is not copied to be written.
std::expected<std::optional<std::string_view>, std::string> optional_string(std::string_view command,
                                                                            const json::Value& args, const char* key) {
  const json::Value* value = find_argument(args, key);
  if (value == nullptr || value->is_null()) return std::optional<std::string_view>();
  if (!value->is_string()) {
    return std::unexpected(argument_error(command, key, json::invalid_type_message(*value, "a string")));
  }
  // The view points into args, so it stays valid only while args does.
  return std::optional<std::string_view>(value->get_ref<const std::string&>());
}

// A task that ends abnormally still answers once, with what went wrong.
template <typename Body>
CommandAnswer guarded(std::string_view command, Body&& body) {
  try {
    // Error answers from body pass through untouched; only a thrown exception becomes "The
    // <command> task failed: <what>", or the same without detail when it is no std::exception.
    return body();
  } catch (const std::exception& error) {
    return std::unexpected("The " + std::string(command) + " task failed: " + error.what());
  } catch (...) {
    return std::unexpected("The " + std::string(command) + " task failed.");
  }
}

// An empty payload from a cancelled dialog is still a success and goes to
// document_result_response.
CommandAnswer answer(const std::expected<std::optional<DocumentPayload>, std::string>& result) {
  if (!result) return std::unexpected(result.error());
  return document_result_response(*result);
}

CommandAnswer answer(const std::expected<DocumentPayload, std::string>& result) {
  if (!result) return std::unexpected(result.error());
  return serialize_document_payload(*result);
}

bool something_exists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling symbolic link or any other entry counts as
  // existing.
  return ::lstat(path.c_str(), &info) == 0;
}

const DocumentFilter kHtmlFilter{"HTML document", {"html", "htm"}};
const DocumentFilter kWordFilter{"Word document", {"docx"}};
const DocumentFilter kTextFilter{"Plain text", {"txt"}};

}  // namespace

// One filter lists all four extensions, so any of them can be picked without switching filters.
OpenDialogRequest open_dialog_request() { return {"Open document", {{"Documents", {"html", "htm", "docx", "txt"}}}}; }

SaveDialogRequest save_dialog_request(std::string_view suggested_name) {
  // Only the suggested name's last plain part is offered, converted to UTF-8 lossily; with none
  // the default name is empty.
  const auto name = last_plain_name(suggested_name);
  SaveDialogRequest request;
  request.title = "Save As";
  request.default_name = name ? utf8_lossy(*name) : std::string();
  const auto extension = lowercase_extension(request.default_name);
  // The suggested name's type is listed first: "notes.txt" puts plain text first, "a.docx" Word,
  // and any other or no extension HTML.
  if (extension == "txt") {
    request.filters = {kTextFilter, kWordFilter, kHtmlFilter};
  } else if (extension == "docx") {
    request.filters = {kWordFilter, kHtmlFilter, kTextFilter};
  } else {
    request.filters = {kHtmlFilter, kWordFilter, kTextFilter};
  }
  return request;
}

std::string with_default_extension(std::string chosen, std::string_view suggested_name) {
  const auto name = last_plain_name(chosen);
  // A dot at index 0 does not count, so "notes" and ".profile" get an extension while "a.b" is
  // kept; "notes" with "x.txt" suggested becomes "notes.txt", with "x.odt" it becomes
  // "notes.html".
  if (name && name->find('.', 1) != std::string_view::npos) return chosen;
  const auto suggested = last_plain_name(suggested_name);
  const auto extension = suggested ? lowercase_extension(utf8_lossy(*suggested)) : std::nullopt;
  const char* fallback = extension == "txt" ? "txt" : extension == "docx" ? "docx" : "html";
  chosen += '.';
  chosen += fallback;
  return chosen;
}

std::expected<std::optional<DocumentPayload>, std::string> run_open_dialog(DocumentFiles& files,
                                                                           const DocumentDialogs& dialogs) {
  // A missing callback is an error, unlike a cancel.
  if (!dialogs.open) return std::unexpected(std::string("No file dialog is available."));
  const auto chosen = dialogs.open(open_dialog_request());
  if (!chosen) return std::unexpected(chosen.error());
  // An empty choice is a cancel: success with no payload.
  if (!*chosen) return std::optional<DocumentPayload>();
  auto payload = load_document_file(**chosen, files);
  if (!payload) return std::unexpected(payload.error());
  return std::optional<DocumentPayload>(std::move(*payload));
}

std::expected<std::optional<DocumentPayload>, std::string> run_save_as_dialog(DocumentFiles& files,
                                                                              std::string_view suggested_name,
                                                                              const DocumentDialogs& dialogs) {
  if (!dialogs.save) return std::unexpected(std::string("No file dialog is available."));
  SaveDialogRequest request = save_dialog_request(suggested_name);
  std::string path;
  // Repeats until a path is accepted; a cancel or an error from any dialog ends it.
  for (;;) {
    const auto chosen = dialogs.save(request);
    if (!chosen) return std::unexpected(chosen.error());
    if (!*chosen) return std::optional<DocumentPayload>();
    path = with_default_extension(**chosen, suggested_name);
    // The dialog asked about the name it was given; the one with the
    // extension may stand for another file, which is replaced only on a yes.
    if (path == **chosen || !something_exists(path)) break;
    // A needed confirmation without its callback fails like a missing dialog.
    if (!dialogs.confirm_replace) return std::unexpected(std::string("No file dialog is available."));
    const auto agreed = dialogs.confirm_replace(path);
    if (!agreed) return std::unexpected(agreed.error());
    if (*agreed) break;
    // As after a no to the dialog's own question: back to it, where it was.
    const auto [folder, name] = split_parent(**chosen);
    request.folder = folder;
    request.default_name = utf8_lossy(name);
  }
  // The final path is checked and registered with files before its payload is built from the
  // resolved path.
  auto resolved = check_document_path(path);
  if (!resolved) return std::unexpected(resolved.error());
  allow_document_path(files, *resolved);
  return std::optional<DocumentPayload>(make_document_payload(*resolved));
}

// Takes no arguments; args is ignored.
CommandAnswer pick_document_file(DocumentFiles& files, const json::Value&, const DocumentDialogs& dialogs) {
  return guarded("pick_document_file", [&] { return answer(run_open_dialog(files, dialogs)); });
}

CommandAnswer read_document_file(DocumentFiles& files, const json::Value& args, const DocumentDialogs&) {
  return guarded("read_document_file", [&]() -> CommandAnswer {
    const auto path = required_string("read_document_file", args, "path");
    if (!path) return std::unexpected(path.error());
    return answer(load_document_file(*path, files));
  });
}

CommandAnswer write_document_file(DocumentFiles& files, const json::Value& args, const DocumentDialogs&) {
  return guarded("write_document_file", [&]() -> CommandAnswer {
    constexpr std::string_view command = "write_document_file";
    const auto path = required_string(command, args, "path");
    if (!path) return std::unexpected(path.error());
    const auto text = optional_string(command, args, "text");
    if (!text) return std::unexpected(text.error());
    const auto data = optional_string(command, args, "data");
    if (!data) return std::unexpected(data.error());
    // text and data are both optional and both passed on as given; store_document_file receives
    // whichever combination arrived.
    return answer(store_document_file(files, *path, *text, *data));
  });
}

CommandAnswer choose_document_file(DocumentFiles& files, const json::Value& args, const DocumentDialogs& dialogs) {
  return guarded("choose_document_file", [&]() -> CommandAnswer {
    const auto suggested = required_string("choose_document_file", args, "suggestedName");
    if (!suggested) return std::unexpected(suggested.error());
    return answer(run_save_as_dialog(files, *suggested, dialogs));
  });
}

}  // namespace brinmor::documents
