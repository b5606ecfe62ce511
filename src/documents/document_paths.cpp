/*
 * Byte-level path helpers, plus two that resolve folders through the system. Component splitting
 * underlies the name, extension and parent logic, and the views it returns point into the caller's
 * string, which must outlive them. `check_document_path` resolves only the parent through realpath
 * and appends the last name unchanged. `names_a_folder` inspects the raw text that the component
 * rules would drop.
 */
#include "documents/document_paths.hpp"

#include <cerrno>
#include <cstdlib>

#include "documents/os_error.hpp"
#include "documents/text_codecs.hpp"

namespace brinmor::documents {

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    const std::size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    const std::string_view part = path.substr(start, i - start);
    // Empty parts from repeated or trailing slashes are skipped, and so is ".": "//a/./b/" gives
    // "a" and "b".
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  return parts;
}

std::optional<std::string_view> last_plain_name(std::string_view path) {
  const auto parts = path_components(path);
  if (parts.empty() || parts.back() == "..") return std::nullopt;
  return parts.back();
}

std::optional<std::string> lowercase_extension(std::string_view path) {
  const auto name = last_plain_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  // Refuses a leading dot as in ".txt", a trailing dot as in "a.", and a name with no dot;
  // "Report.TXT" gives "txt".
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name->size()) return std::nullopt;
  std::string extension(name->substr(dot + 1));
  if (!is_valid_utf8(extension)) return std::nullopt;
  for (char& c : extension) {
    // Only ASCII letters are lowered; the other UTF-8 bytes stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

bool is_document_extension(const std::optional<std::string>& extension) {
  return extension && (*extension == "txt" || *extension == "htm" || *extension == "html" || *extension == "docx");
}

std::expected<std::string, std::string> canonical_path(std::string_view path) {
  if (has_nul_byte(path)) return std::unexpected(nul_byte_message());
  const std::string owned(path);
  // With a null buffer, realpath allocates the result, which is freed after copying; errno is read
  // right after the failure.
  char* resolved = ::realpath(owned.c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(io_error_message(errno));
  std::string result(resolved);
  std::free(resolved);
  return result;
}

bool names_a_folder(std::string_view path) {
  // With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is tested.
  const std::string_view last = path.substr(path.rfind('/') + 1);
  return last.empty() || last == "." || last == "..";
}

std::string names_a_folder_message() { return "the path names a folder, not a file"; }

std::string join_path(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  // An empty folder also gets the slash, giving "/name".
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined.append(name);
  return joined;
}

bool has_nul_byte(std::string_view path) { return path.find('\0') != std::string_view::npos; }

std::string nul_byte_message() { return "file name contained an unexpected NUL byte"; }

PathParts split_parent(std::string_view path) {
  const auto parts = path_components(path);
  std::string folder(path.starts_with('/') ? 1 : 0, '/');
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    // Rebuilds the folder from all but the last component: "/a//b/c" gives "/a/b" and "c", and
    // "/c" gives "/" and "c"; a bare "c" becomes "." below.
    folder = folder.empty() ? std::string(parts[i]) : join_path(folder, parts[i]);
  }
  if (folder.empty()) folder.assign(1, '.');
  return {std::move(folder), parts.empty() ? std::string() : std::string(parts.back())};
}

std::expected<std::string, std::string> check_document_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::unexpected(std::string("The document path must be absolute."));
  // "/" and "//" have no components, so there is no name to write.
  if (path_components(path).empty()) return std::unexpected(std::string("The document needs a parent folder."));
  const auto [parent, name] = split_parent(path);
  auto folder = canonical_path(parent);
  if (!folder) return std::unexpected(folder.error());
  // Checked after resolving the parent, so a missing folder reports its own error first.
  if (name == "..") return std::unexpected(std::string("The document needs a filename."));
  return join_path(*folder, name);
}

}  // namespace brinmor::documents
