#pragma once
// Path rules for documents. Paths are byte strings; nothing here touches a
// file except `canonical_path` and `check_document_path`, which resolve folders.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brinmor::documents {

// Components the POSIX way: repeated "/" count as one, a trailing "/" is
// ignored, "." is dropped, ".." is kept. The root itself is not a component.
std::vector<std::string_view> path_components(std::string_view path);

// The last component when it is a plain name (not ".."), else nothing.
std::optional<std::string_view> last_plain_name(std::string_view path);

// Text after the last "." of the last component, ASCII letters lower-cased;
// nothing for ".txt", "a.", no "." at all, or a suffix that is not UTF-8.
std::optional<std::string> lowercase_extension(std::string_view path);

// One of "txt", "htm", "html", "docx".
bool is_document_extension(const std::optional<std::string>& extension);

// Every symbolic link resolved, "." and ".." removed; the entry must exist.
std::expected<std::string, std::string> canonical_path(std::string_view path);

// The canonical parent folder joined with the last component unchanged, so a
// target that is a symbolic link is replaced, never followed.
std::expected<std::string, std::string> check_document_path(std::string_view path);

// True when the text after the path's last "/" is empty, "." or "..": the
// path names a folder, whatever the component rules above drop from it.
bool names_a_folder(std::string_view path);
std::string names_a_folder_message();

// `folder` + "/" + `name`, without doubling the root's slash.
std::string join_path(std::string_view folder, std::string_view name);

// A path with a NUL byte names something else to the system, which stops at
// the NUL; every file operation refuses it with this text.
bool has_nul_byte(std::string_view path);
std::string nul_byte_message();

struct PathParts {
  std::string folder;  // "/" for a name in the root, "." for a bare name
  std::string name;    // the last component, ".." included
};
// Folder and last component by the component rules above.
PathParts split_parent(std::string_view path);

}  // namespace brinmor::documents
