/*
 * Runs tool calls: guide answers with a fixed text, three tools do native work around the page,
 * and every other name goes to the page through run_in_page. open_document reads and checks the
 * file here before handing its text and last name to the page. save_document has the page export
 * its HTML and writes it to disk itself. Successes are wrapped by wrap_tool_result, and every
 * failure is returned as a message string.
 */
#include "automation/tools.hpp"

#include <variant>

#include "automation/tool_result.hpp"
#include "documents/atomic_write.hpp"
#include "documents/document_paths.hpp"
#include "documents/regular_file_read.hpp"
#include "documents/text_codecs.hpp"
#include "resources/texts.hpp"

namespace brinmor {
namespace {

// The tool's wording: a failed write or flush is the system's reason alone,
// everything else names the path.
std::string save_failure_message(const std::string& path, const documents::SaveFailure& failure) {
  // Write and sync failures already carry the system's reason and go out bare; the others are
  // prefixed with the tool's path rather than failure.path, e.g. "Cannot write /a/b.html:
  // <reason>".
  if (failure.step == documents::SaveStep::write || failure.step == documents::SaveStep::sync) return failure.reason;
  return cannot_write_message(path, failure.reason);
}

std::string read_failure_reason(const documents::FileReadFailure& failure, std::uint64_t limit) {
  // A system error text is used as it is; once that and NotRegularFile are ruled out, the failure
  // is taken as FileTooLarge and set against the limit that was applied.
  if (const auto* text = std::get_if<std::string>(&failure)) return *text;
  if (std::holds_alternative<documents::NotRegularFile>(failure)) return "not a regular file";
  const auto bytes = std::get<documents::FileTooLarge>(failure).bytes;
  return "the file is too large to open " + documents::size_against_limit(bytes, limit);
}

std::expected<json::Value, std::string> page_tool(Bridge& bridge, const std::string& name,
                                                  const json::Value& arguments) {
  auto output = run_in_page(bridge, name, arguments);
  if (!output) return std::unexpected(output.error());
  return wrap_tool_result(*output);
}

std::expected<json::Value, std::string> agent_control(Bridge& bridge, const json::Value& arguments) {
  const auto enabled = arguments.find("enabled");
  // The flag must be a JSON boolean: a missing key, or a string such as "true", is refused before
  // the bridge is touched.
  if (enabled == arguments.end() || !enabled->is_boolean()) return std::unexpected("enabled must be boolean");
  const bool on = enabled->get<bool>();
  if (auto switched = set_http_enabled(bridge, on); !switched) return std::unexpected(switched.error());
  return wrap_tool_result(ToolOutput{json::Value{{"http_enabled", on}}, nullptr});
}

std::expected<json::Value, std::string> open_document(Bridge& bridge, const json::Value& arguments) {
  auto path = require_absolute_path(arguments);
  if (!path) return std::unexpected(path.error());
  // The file is read and checked as UTF-8 before the page is involved, so an unreadable path never
  // reaches it.
  auto text = read_text_document(*path);
  if (!text) return std::unexpected(text.error());
  // The page gets the caller's arguments plus the text and the file's last name; any incoming text
  // or name key is overwritten, and name is empty when the path has no plain last name.
  json::Value page_arguments = arguments;
  page_arguments["text"] = std::move(*text);
  page_arguments["name"] = std::string(documents::last_plain_name(*path).value_or(""));
  return page_tool(bridge, "open_document", page_arguments);
}

std::expected<json::Value, std::string> save_document(Bridge& bridge, const json::Value& arguments) {
  auto path = require_absolute_path(arguments);
  if (!path) return std::unexpected(path.error());
  const auto extension = documents::lowercase_extension(*path);
  // Checked before exporting so a wrong path costs no page call; is_html_extension folds ASCII
  // case, so "/tmp/A.HTM" passes.
  if (!extension || !is_html_extension(*extension)) return std::unexpected("Use an .html or .htm output path");
  const bool overwrite = read_overwrite_flag(arguments);

  auto exported = run_in_page(bridge, "export_document", json::Value::object());
  if (!exported) return std::unexpected(exported.error());
  const json::Value& value = exported->value;
  const auto html = value.is_object() ? value.find("html") : value.end();
  // The export must answer with an object holding a string "html"; anything else is reported as no
  // HTML.
  if (!value.is_object() || html == value.end() || !html->is_string()) return std::unexpected(no_html_error());
  const std::string& text = html->get_ref<const std::string&>();

  if (auto written = write_html_copy(*path, text, overwrite); !written) return std::unexpected(written.error());
  return wrap_tool_result(
      ToolOutput{json::Value{{"path", *path}, {"bytes", text.size()}, {"saved_copy", true}}, nullptr});
}

}  // namespace

std::expected<json::Value, std::string> call_tool(Bridge& bridge, const std::string& name,
                                                  const json::Value& arguments) {
  if (name == "guide") {
    return json::Value{
        {"content", json::Value::array({{{"text", std::string(texts::agent_guide())}, {"type", "text"}}})}};
  }
  if (name == "agent_control") return agent_control(bridge, arguments);
  if (name == "open_document") return open_document(bridge, arguments);
  if (name == "save_document") return save_document(bridge, arguments);
  // Any other name, known or not, is sent to the page as a tool call.
  return page_tool(bridge, name, arguments);
}

std::expected<std::string, std::string> require_absolute_path(const json::Value& arguments) {
  const auto path = arguments.is_object() ? arguments.find("path") : arguments.end();
  if (!arguments.is_object() || path == arguments.end() || !path->is_string()) {
    return std::unexpected("path is required");
  }
  const std::string& text = path->get_ref<const std::string&>();
  // Only the leading slash is checked and nothing is normalized, so "/a/../b" passes while "a/b"
  // and an empty string are refused.
  if (text.empty() || text.front() != '/') return std::unexpected("path must be an absolute path (got " + text + ")");
  return text;
}

bool is_html_extension(std::string_view extension) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::string folded;
  for (const char c : extension) folded += lower(c);
  return folded == "htm" || folded == "html";
}

bool read_overwrite_flag(const json::Value& arguments) {
  const auto flag = arguments.is_object() ? arguments.find("overwrite") : arguments.end();
  // Only a JSON true enables overwriting; an absent key, 1 or "yes" all mean false.
  return arguments.is_object() && flag != arguments.end() && flag->is_boolean() && flag->get<bool>();
}

std::string cannot_read_message(std::string_view path, std::string_view reason) {
  return "Cannot read " + std::string(path) + ": " + std::string(reason);
}

std::string cannot_write_message(std::string_view path, std::string_view reason) {
  return "Cannot write " + std::string(path) + ": " + std::string(reason);
}

std::string no_html_error() { return "Export returned no HTML"; }

std::uint64_t open_document_limit(std::string_view path) {
  const auto extension = documents::lowercase_extension(path);
  // A path without an extension yields no value, which is not "txt", so "/a/notes" gets the HTML
  // limit just as "/a/notes.htm" does.
  return extension == "txt" ? documents::kMaxTextDocumentBytes : documents::kMaxHtmlDocumentBytes;
}

std::expected<std::string, std::string> read_text_document(const std::string& path) {
  const auto limit = open_document_limit(path);
  auto text = documents::read_regular_file(path, limit);
  if (!text) return std::unexpected(cannot_read_message(path, read_failure_reason(text.error(), limit)));
  if (!documents::is_valid_utf8(*text))
    return std::unexpected(cannot_read_message(path, "stream did not contain valid UTF-8"));
  return std::move(*text);
}

std::expected<void, std::string> write_html_copy(const std::string& path, std::string_view html, bool overwrite) {
  const auto written =
      overwrite ? documents::replace_file_atomically(path, html, {.follow_link = true, .keep_file = true, .names = {}})
                : documents::create_file_atomically(path, html);
  if (!written) return std::unexpected(save_failure_message(path, written.error()));
  return {};
}

}  // namespace brinmor
