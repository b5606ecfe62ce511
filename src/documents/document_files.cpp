#include "documents/document_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "documents/document_paths.hpp"
#include "documents/os_error.hpp"
#include "documents/text_codecs.hpp"
#include "json/json_text.hpp"

namespace brinmor::documents {
namespace {

std::string json_string(std::string_view text) { return json::write(json::Value(std::string(text))); }

std::string too_large_message() { return "The document is too large to open (more than 256 MiB)."; }

// Reads a whole regular file. FIFOs and devices are refused before they are
// opened for reading (a FIFO would block the task; /dev/zero never ends).
std::expected<std::string, std::string> read_regular_file(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(io_error_message(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(io_error_message(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("The document is not a regular file."));
  if (static_cast<std::uint64_t>(info.st_size) > kMaxDocumentBytes) return std::unexpected(too_large_message());

  // O_NONBLOCK: should the entry be swapped for a FIFO after the check, the
  // open does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(io_error_message(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &info) != 0) return std::unexpected(io_error_message(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("The document is not a regular file."));

  std::string bytes;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      // The file may have grown since fstat.
      if (bytes.size() > kMaxDocumentBytes) return std::unexpected(too_large_message());
      bytes.resize(bytes.size() + 64 * 1024);
    }
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error_message(errno));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  if (bytes.size() > kMaxDocumentBytes) return std::unexpected(too_large_message());
  return bytes;
}

}  // namespace

void allow_document_path(DocumentFiles& files, const std::string& path) {
  const std::lock_guard guard(files.lock);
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
  payload.name = name ? utf8_lossy(*name) : std::string();
  payload.text = std::move(text);
  if (data_bytes) payload.data = base64_encode(*data_bytes);
  return payload;
}

std::string serialize_document_payload(const DocumentPayload& payload) {
  // Written by hand: the JSON writer sorts keys, and the page relies on this order.
  std::string out = "{\"nativePath\":" + json_string(payload.native_path) + ",\"name\":" + json_string(payload.name);
  if (payload.text) out += ",\"text\":" + json_string(*payload.text);
  if (payload.data) {
    out += ",\"data\":\"";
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
  if (path.empty() || path.front() != '/') return std::unexpected(std::string("The document path must be absolute."));
  const auto extension = lowercase_extension(path);
  if (!is_document_extension(extension)) {
    return std::unexpected(std::string("Open an HTML, Word or plain-text document."));
  }
  auto canonical = canonical_path(path);
  if (!canonical) return std::unexpected(canonical.error());

  auto bytes = read_regular_file(*canonical);
  if (!bytes) return std::unexpected(bytes.error());

  DocumentPayload payload;
  if (*extension == "docx") {
    payload = make_document_payload(*canonical, std::nullopt, std::string_view(*bytes));
  } else {
    if (!is_valid_utf8(*bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    payload = make_document_payload(*canonical, std::move(*bytes));
  }
  allow_document_path(files, *canonical);
  return payload;
}

std::expected<DocumentPayload, std::string> store_document_file(DocumentFiles& files, std::string_view path,
                                                                const std::optional<std::string>& text,
                                                                const std::optional<std::string>& data,
                                                                const TempNameSource& names) {
  const std::string wrong_extension = "Save the document as a .txt, .html, .htm or .docx file.";
  const auto extension = lowercase_extension(path);
  if (!is_document_extension(extension)) return std::unexpected(wrong_extension);

  const bool is_word = *extension == "docx";
  const bool matches = is_word ? (data && !text) : (text && !data);
  if (!matches) return std::unexpected(std::string("The document content does not match its file type."));

  std::string bytes;
  if (is_word) {
    auto decoded = base64_decode(*data);
    if (!decoded) return std::unexpected(decoded.error());
    if (decoded->size() < 4 || decoded->compare(0, 4, std::string_view("PK\x03\x04", 4)) != 0) {
      return std::unexpected(std::string("The Word document to save is damaged."));
    }
    bytes = std::move(*decoded);
  }

  auto resolved = check_document_path(path);
  if (!resolved) return std::unexpected(resolved.error());
  if (!is_document_extension(lowercase_extension(*resolved))) return std::unexpected(wrong_extension);

  if (!is_document_path_allowed(files, *resolved)) {
    return std::unexpected(std::string("Choose the document with Open or Save As before saving to it."));
  }

  auto written = write_document_atomically(*resolved, is_word ? std::string_view(bytes) : std::string_view(*text), names);
  if (!written) return std::unexpected(written.error());
  return make_document_payload(*resolved);
}

}  // namespace brinmor::documents
