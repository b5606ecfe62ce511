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
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name->size()) return std::nullopt;
  std::string extension(name->substr(dot + 1));
  if (!is_valid_utf8(extension)) return std::nullopt;
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

bool is_document_extension(const std::optional<std::string>& extension) {
  return extension && (*extension == "txt" || *extension == "htm" || *extension == "html" || *extension == "docx");
}

std::expected<std::string, std::string> canonical_path(std::string_view path) {
  const std::string owned(path);
  // The system call would stop at the first NUL and resolve another path.
  if (owned.find('\0') != std::string::npos) {
    return std::unexpected(std::string("file name contained an unexpected NUL byte"));
  }
  char* resolved = ::realpath(owned.c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(io_error_message(errno));
  std::string result(resolved);
  std::free(resolved);
  return result;
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined.append(name);
  return joined;
}

std::expected<std::string, std::string> check_document_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::unexpected(std::string("The document path must be absolute."));
  const auto parts = path_components(path);
  if (parts.empty()) return std::unexpected(std::string("The document needs a parent folder."));
  std::string parent = "/";
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent = join_path(parent, parts[i]);
  auto folder = canonical_path(parent);
  if (!folder) return std::unexpected(folder.error());
  if (parts.back() == "..") return std::unexpected(std::string("The document needs a filename."));
  return join_path(*folder, parts.back());
}

}  // namespace brinmor::documents
