#pragma once
// The tool executor behind tools/call: four tools run natively, every other
// tool is a page call through run_in_page.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "automation/bridge.hpp"
#include "json/json_text.hpp"

namespace brinmor {

// Largest file open_document hands to the page: the text travels as one
// script string, so a runaway file would take the window down with it.
inline constexpr std::size_t kMaxOpenDocumentBytes = 64u * 1024u * 1024u;

// A ToolResult value, or the message of a failed tool.
std::expected<json::Value, std::string> call_tool(Bridge& bridge, const std::string& name,
                                                  const json::Value& arguments);

std::expected<std::string, std::string> require_absolute_path(const json::Value& arguments);
// The text after the file name's last dot, as a path library sees it.
std::optional<std::string> path_extension(std::string_view path);
// The path's last component when it names a file, else empty.
std::string path_file_name(std::string_view path);
bool is_html_extension(std::string_view extension);
bool read_overwrite_flag(const json::Value& arguments);

std::string cannot_read_message(std::string_view path, std::string_view reason);
std::string cannot_write_message(std::string_view path, std::string_view reason);
std::string no_html_error();

// The whole file as UTF-8 text; only regular files up to kMaxOpenDocumentBytes.
std::expected<std::string, std::string> read_text_document(const std::string& path);

// Writes `html` to `path`. Without `overwrite` the file must not exist yet;
// with it an existing file is replaced whole by a rename, keeping its
// permission bits, so a failed write leaves the old copy as it was.
std::expected<void, std::string> write_html_copy(const std::string& path, std::string_view html, bool overwrite);

}  // namespace brinmor
