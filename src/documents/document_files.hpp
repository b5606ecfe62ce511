#pragma once
// The page's document file work: reading a document into a payload, and
// writing one back only to a path the person opened or chose.
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "documents/atomic_write.hpp"

namespace brinmor::documents {

// Paths the page may write to. It only grows: every canonical path read
// through Open or read_document_file, every resolved path chosen in Save As.
struct DocumentFiles {
  std::mutex lock;
  std::set<std::string> allowed;
};

void allow_document_path(DocumentFiles& files, const std::string& path);
bool is_document_path_allowed(DocumentFiles& files, const std::string& path);

// {nativePath, name, text?, data?}; with no content it is the page's handle.
struct DocumentPayload {
  std::string native_path;          // valid UTF-8 (U+FFFD for foreign bytes)
  std::string name;                 // same, empty when there is no plain name
  std::optional<std::string> text;  // valid UTF-8 file text
  std::optional<std::string> data;  // Base64 of the file's bytes
};

// `data_bytes` are raw bytes; the payload carries them Base64-encoded.
DocumentPayload make_document_payload(std::string_view path, std::optional<std::string> text = std::nullopt,
                                      std::optional<std::string_view> data_bytes = std::nullopt);

// Compact JSON, keys always in the order nativePath, name, text, data.
std::string serialize_document_payload(const DocumentPayload& payload);

// A payload's JSON, or "null" for nothing (a cancelled dialog).
std::string document_result_response(const std::optional<DocumentPayload>& payload);

// Larger files are refused before they are read: the page receives the whole
// file in one message, Base64 and the web view's copies multiplying it, and
// past these sizes the window stops answering for long (bench/limits.mjs).
// The page holds a plain text to 8 MB, a word-processor document's text to
// 12 MB (an HTML file's markup, its tags and attributes with it, to 40 MB)
// and its pictures to 64 MB; a file must have room for all of them as its
// format writes them, or the program would save documents it then refuses
// to open. Plain text is text alone.
inline constexpr std::uint64_t kMaxTextDocumentBytes = 8ULL * 1024 * 1024;
inline constexpr std::uint64_t kMaxDocumentTextBytes = 12ULL * 1024 * 1024;
inline constexpr std::uint64_t kMaxHtmlMarkupBytes = 40ULL * 1024 * 1024;
inline constexpr std::uint64_t kMaxPictureBytes = 64ULL * 1024 * 1024;
// Word keeps the pictures' bytes as they are beside the deflated text, with
// twice the text limit for the document parts.
inline constexpr std::uint64_t kMaxWordDocumentBytes = kMaxPictureBytes + 2 * kMaxDocumentTextBytes;
// HTML carries pictures as Base64 data addresses, four characters for three
// bytes; what is left, up to the next whole 8 MB, holds the addresses'
// prefixes and padding.
inline constexpr std::uint64_t kMaxHtmlDocumentBytes = 128ULL * 1024 * 1024;
static_assert(kMaxHtmlDocumentBytes >= kMaxHtmlMarkupBytes + (kMaxPictureBytes + 2) / 3 * 4);

// The read limit of a document with this extension (lower case): "docx",
// "txt", or HTML for anything else, as the page opens it.
std::uint64_t document_read_limit(std::string_view extension);

// "(N MB; the limit is M MB)", N rounded up so that a file just past the
// limit never reads as the limit itself.
std::string size_against_limit(std::uint64_t bytes, std::uint64_t limit);

// Reads the document at `path` (absolute, one of the four extensions); on
// success its canonical path joins `files`.
std::expected<DocumentPayload, std::string> load_document_file(std::string_view path, DocumentFiles& files);

// Validates content against the file type and the path against `files`, then
// writes atomically. `names` feeds the temporary names (tests only).
std::expected<DocumentPayload, std::string> store_document_file(DocumentFiles& files, std::string_view path,
                                                                std::optional<std::string_view> text,
                                                                std::optional<std::string_view> data,
                                                                const TempNameSource& names = {});

}  // namespace brinmor::documents
