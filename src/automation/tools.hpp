#pragma once
// The tool executor behind tools/call: four tools run natively, every other
// tool is a page call through run_in_page.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "automation/bridge.hpp"
#include "documents/document_files.hpp"
#include "json/json_text.hpp"

namespace brinmor {

// Largest file open_document hands to the page: the text travels as one
// script string, and the page opens no larger file from its own menu. The
// page reads a .txt file as plain text and anything else as HTML.
std::uint64_t open_document_limit(std::string_view path);

// A ToolResult value, or the message of a failed tool.
std::expected<json::Value, std::string> call_tool(Bridge& bridge, const std::string& name,
                                                  const json::Value& arguments);

std::expected<std::string, std::string> require_absolute_path(const json::Value& arguments);
bool is_html_extension(std::string_view extension);
bool read_overwrite_flag(const json::Value& arguments);

std::string cannot_read_message(std::string_view path, std::string_view reason);
std::string cannot_write_message(std::string_view path, std::string_view reason);
std::string no_html_error();

// The whole file as UTF-8 text; only regular files up to open_document_limit.
std::expected<std::string, std::string> read_text_document(const std::string& path);

// Writes `html` to `path`. Without `overwrite` the name must be free and the
// new file appears whole or not at all; with it the regular file at `path`
// (or behind a symbolic link there) is replaced whole, keeping its mode,
// owner and group, so a failed or killed save leaves the old copy as it was.
std::expected<void, std::string> write_html_copy(const std::string& path, std::string_view html, bool overwrite);

}  // namespace brinmor
