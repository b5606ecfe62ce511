/*
 * Turns document files into the page's JSON payloads and back, guarding writes with a shared
 * allow-list. Loading checks the extension, resolves the path, reads it under the extension's size
 * limit, and either validates the text as UTF-8 or Base64-encodes the Word bytes. Only after all
 * of that does it add the canonical path to `files`. Storing checks that the content kind fits the
 * extension, resolves the parent folder, and writes only when the resolved path is already in the
 * list, so a path must first pass through a load or a dialog. The list is used under its mutex
 * because commands run on task threads.
 */
#include "documents/document_files.hpp"

#include "documents/document_paths.hpp"
#include "documents/regular_file_read.hpp"
#include "documents/text_codecs.hpp"
#include "json/json_text.hpp"

namespace brinmor::documents {
namespace {

// Quotes and escapes one string through the JSON writer; used for each string field of a payload.
std::string json_string(std::string_view text) { return json::write(json::Value(std::string(text))); }

// The page's own wording of a failed read.
std::string read_failure_message(const FileReadFailure& failure, std::uint64_t limit) {
  // A failure that already carries a system text is passed on unchanged; otherwise it is either a
  // non-regular file or a size over `limit`.
  if (const auto* text = std::get_if<std::string>(&failure)) return *text;
  if (std::holds_alternative<NotRegularFile>(failure)) return "The document is not a regular file.";
  return "The document is too large to open " + size_against_limit(std::get<FileTooLarge>(failure).bytes, limit) + ".";
}

}  // namespace

std::string size_against_limit(std::uint64_t bytes, std::uint64_t limit) {
  constexpr std::uint64_t mb = 1024 * 1024;
  // Bytes are rounded up to whole MB and the limit down: 8 MB plus one byte against an 8 MB limit
  // gives (8388609 + 1048575) / 1048576 = 9, so the text reads "(9 MB; the limit is 8 MB)".
  return "(" + std::to_string((bytes + mb - 1) / mb) + " MB; the limit is " + std::to_string(limit / mb) + " MB)";
}

std::uint64_t document_read_limit(std::string_view extension) {
  if (extension == "docx") return kMaxWordDocumentBytes;
  if (extension == "txt") return kMaxTextDocumentBytes;
  // "htm", "html" and any other extension fall through to the largest limit.
  return kMaxHtmlDocumentBytes;
}

void allow_document_path(DocumentFiles& files, const std::string& path) {
  const std::lock_guard guard(files.lock);
  // Inserting a path that is already present changes nothing, and nothing here ever removes one.
  files.allowed.insert(path);
}

bool is_document_path_allowed(DocumentFiles& files, const std::string& path) {
  const std::lock_guard guard(files.lock);
  return files.allowed.contains(path);
}

DocumentPayload make_document_payload(std::string_view path, std::optional<std::string> text,
                                      std::optional<std::string_view> data_bytes) {
  DocumentPayload payload;
  payload.native_path = utf8_lossy(path);
  const auto name = last_plain_name(path);
  // A path whose last component is ".." or that has none, such as "/", gets an empty name.
  payload.name = name ? utf8_lossy(*name) : std::string();
  payload.text = std::move(text);
  // Only bytes given here become `data`; a payload built from a path alone has neither content
  // field and serves as the page's handle.
  if (data_bytes) payload.data = base64_encode(*data_bytes);
  return payload;
}

std::string serialize_document_payload(const DocumentPayload& payload) {
  // Written by hand: the JSON writer sorts keys, and the page relies on this order.
  const std::string path = json_string(payload.native_path);
  const std::string name = json_string(payload.name);
  const std::string text = payload.text ? json_string(*payload.text) : std::string();
  constexpr std::string_view path_key = "{\"nativePath\":";
  constexpr std::string_view name_key = ",\"name\":";
  constexpr std::string_view text_key = ",\"text\":";
  constexpr std::string_view data_key = ",\"data\":\"";
  // Sized once: growing past a document's bytes on the way would copy them again.
  std::string out;
  // Each optional field counts only when present. The data part adds one for its closing quote,
  // and the final one is for the closing brace; the text's JSON already includes its own quotes.
  out.reserve(path_key.size() + path.size() + name_key.size() + name.size() +
              (payload.text ? text_key.size() + text.size() : 0) +
              (payload.data ? data_key.size() + payload.data->size() + 1 : 0) + 1);
  out += path_key;
  out += path;
  out += name_key;
  out += name;
  if (payload.text) {
    out += text_key;
    out += text;
  }
  if (payload.data) {
    out += data_key;
    out += *payload.data;  // the Base64 alphabet needs no escaping
    out += '"';
  }
  out += '}';
  return out;
}

std::string document_result_response(const std::optional<DocumentPayload>& payload) {
  return payload ? serialize_document_payload(*payload) : std::string("null");
}

std::expected<DocumentPayload, std::string> load_document_file(std::string_view path, DocumentFiles& files) {
  // Relative paths are refused before any file is touched.
  if (path.empty() || path.front() != '/') return std::unexpected(std::string("The document path must be absolute."));
  const auto extension = lowercase_extension(path);
  if (!is_document_extension(extension)) {
    return std::unexpected(std::string("Open an HTML, Word or plain-text document."));
  }
  // Resolving fails when the entry does not exist, and that error text is returned as it is.
  auto canonical = canonical_path(path);
  if (!canonical) return std::unexpected(canonical.error());

  // The limit and the content kind follow the extension of the path as given, while the payload
  // and the allow-list use the canonical path.
  const std::uint64_t limit = document_read_limit(*extension);
  auto bytes = read_regular_file(*canonical, limit);
  if (!bytes) return std::unexpected(read_failure_message(bytes.error(), limit));

  DocumentPayload payload;
  if (*extension == "docx") {
    payload = make_document_payload(*canonical, std::nullopt, std::string_view(*bytes));
  } else {
    // Text documents must be valid UTF-8 to travel as a JSON string; Word bytes go as Base64
    // instead.
    if (!is_valid_utf8(*bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    payload = make_document_payload(*canonical, std::move(*bytes));
  }
  // Reached only after a successful read, so a failed open never grants a later write.
  allow_document_path(files, *canonical);
  return payload;
}

std::expected<DocumentPayload, std::string> store_document_file(DocumentFiles& files, std::string_view path,
                                                                std::optional<std::string_view> text,
                                                                std::optional<std::string_view> data,
                                                                const TempNameSource& names) {
  const std::string wrong_extension = "Save the document as a .txt, .html, .htm or .docx file.";
  const auto extension = lowercase_extension(path);
  // The content checks come before any path is resolved, so a mismatched request touches no
  // folder.
  if (!is_document_extension(extension)) return std::unexpected(wrong_extension);

  const bool is_word = *extension == "docx";
  // A Word file takes only `data` and the other types only `text`; both together, or neither, are
  // refused.
  const bool matches = is_word ? (data && !text) : (text && !data);
  if (!matches) return std::unexpected(std::string("The document content does not match its file type."));

  std::string bytes;
  if (is_word) {
    auto decoded = base64_decode(*data);
    if (!decoded) return std::unexpected(decoded.error());
    // The decoded bytes must begin with the ZIP local file header signature, which every .docx
    // container starts with.
    if (decoded->size() < 4 || decoded->compare(0, 4, std::string_view("PK\x03\x04", 4)) != 0) {
      return std::unexpected(std::string("The Word document to save is damaged."));
    }
    bytes = std::move(*decoded);
  }

  auto resolved = check_document_path(path);
  if (!resolved) return std::unexpected(resolved.error());
  // "a.txt/" is a folder's name; resolving drops the slash, writing must not.
  if (names_a_folder(path)) return std::unexpected(std::string("The document needs a filename."));
  // Checked again on the resolved path, because that is the one actually written.
  if (!is_document_extension(lowercase_extension(*resolved))) return std::unexpected(wrong_extension);

  // The exact resolved path must already have been added by a load or a Save As choice.
  if (!is_document_path_allowed(files, *resolved)) {
    return std::unexpected(std::string("Choose the document with Open or Save As before saving to it."));
  }

  auto written =
      write_document_atomically(*resolved, is_word ? std::string_view(bytes) : std::string_view(*text), names);
  if (!written) return std::unexpected(written.error());
  // Answers with the content-free handle, since the page already holds what it saved.
  return make_document_payload(*resolved);
}

}  // namespace brinmor::documents
