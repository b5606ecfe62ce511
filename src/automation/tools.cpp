#include "automation/tools.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "automation/tool_result.hpp"
#include "documents/os_error.hpp"
#include "documents/text_codecs.hpp"
#include "resources/texts.hpp"

namespace brinmor {
namespace {

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t end = std::min(path.find('/', i), path.size());
    const std::string_view part = path.substr(i, end - i);
    // "." is dropped except as the very first component; empty parts are runs of "/".
    if (!part.empty() && !(part == "." && i != 0)) parts.push_back(part);
    i = end + 1;
  }
  return parts;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now and reports what close said; a delayed write error shows up here.
  int release() {
    const int result = ::close(fd);
    fd = -1;
    return result == 0 ? 0 : errno;
  }
};

std::expected<void, int> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string random_suffix() {
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    for (auto& byte : bytes) byte = static_cast<unsigned char>(std::rand());
  }
  std::string text;
  for (const unsigned char byte : bytes) text += kAlphabet[byte % kAlphabet.size()];
  return text;
}

// The file a replacing save must land on: the target of a symbolic link, so
// the link itself survives the rename.
std::string replace_target(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      std::string target = resolved;
      std::free(resolved);
      return target;
    }
  }
  return path;
}

std::expected<void, std::string> replace_file(const std::string& path, std::string_view html) {
  const std::string target = replace_target(path);
  const std::string folder = folder_of(target);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return std::unexpected(cannot_write_message(path, documents::io_error_message(EISDIR)));

  Fd temp;
  std::string temp_path;
  for (int attempt = 0; attempt < 65536 && temp.fd < 0; ++attempt) {
    temp_path = folder + "/.tmp" + random_suffix();
    // 0666 lets the creation mask decide, as for any new file.
    temp.fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temp.fd < 0 && errno != EEXIST) return std::unexpected(cannot_write_message(path, documents::io_error_message(errno)));
  }
  if (temp.fd < 0) return std::unexpected(cannot_write_message(path, documents::io_error_message(EEXIST)));

  auto fail = [&](int error) -> std::expected<void, std::string> {
    ::unlink(temp_path.c_str());
    return std::unexpected(documents::io_error_message(error));
  };
  if (auto written = write_all(temp.fd, html); !written) return fail(written.error());
  if (exists && ::fchmod(temp.fd, existing.st_mode & 07777) != 0) return fail(errno);
  if (::fsync(temp.fd) != 0) return fail(errno);
  if (const int error = temp.release(); error != 0) return fail(error);
  if (::rename(temp_path.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp_path.c_str());
    return std::unexpected(cannot_write_message(path, documents::io_error_message(error)));
  }
  return {};
}

std::expected<void, std::string> create_file(const std::string& path, std::string_view html) {
  Fd file;
  file.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (file.fd < 0) return std::unexpected(cannot_write_message(path, documents::io_error_message(errno)));
  if (auto written = write_all(file.fd, html); !written) return std::unexpected(documents::io_error_message(written.error()));
  if (const int error = file.release(); error != 0) return std::unexpected(documents::io_error_message(error));
  return {};
}

std::expected<json::Value, std::string> page_tool(Bridge& bridge, const std::string& name, const json::Value& arguments) {
  auto output = run_in_page(bridge, name, arguments);
  if (!output) return std::unexpected(output.error());
  return wrap_tool_result(*output);
}

std::expected<json::Value, std::string> agent_control(Bridge& bridge, const json::Value& arguments) {
  const auto enabled = arguments.find("enabled");
  if (enabled == arguments.end() || !enabled->is_boolean()) return std::unexpected("enabled must be boolean");
  const bool on = enabled->get<bool>();
  if (auto switched = set_http_enabled(bridge, on); !switched) return std::unexpected(switched.error());
  return wrap_tool_result(ToolOutput{json::Value{{"http_enabled", on}}, nullptr});
}

std::expected<json::Value, std::string> open_document(Bridge& bridge, const json::Value& arguments) {
  auto path = require_absolute_path(arguments);
  if (!path) return std::unexpected(path.error());
  auto text = read_text_document(*path);
  if (!text) return std::unexpected(text.error());
  json::Value page_arguments = arguments;
  page_arguments["text"] = std::move(*text);
  page_arguments["name"] = path_file_name(*path);
  return page_tool(bridge, "open_document", page_arguments);
}

std::expected<json::Value, std::string> save_document(Bridge& bridge, const json::Value& arguments) {
  auto path = require_absolute_path(arguments);
  if (!path) return std::unexpected(path.error());
  const auto extension = path_extension(*path);
  if (!extension || !is_html_extension(*extension)) return std::unexpected("Use an .html or .htm output path");
  const bool overwrite = read_overwrite_flag(arguments);

  auto exported = run_in_page(bridge, "export_document", json::Value::object());
  if (!exported) return std::unexpected(exported.error());
  const json::Value& value = exported->value;
  const auto html = value.is_object() ? value.find("html") : value.end();
  if (!value.is_object() || html == value.end() || !html->is_string()) return std::unexpected(no_html_error());
  const std::string& text = html->get_ref<const std::string&>();

  auto written = overwrite ? replace_file(*path, text) : create_file(*path, text);
  if (!written) return std::unexpected(written.error());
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
  return page_tool(bridge, name, arguments);
}

std::expected<std::string, std::string> require_absolute_path(const json::Value& arguments) {
  const auto path = arguments.is_object() ? arguments.find("path") : arguments.end();
  if (!arguments.is_object() || path == arguments.end() || !path->is_string()) {
    return std::unexpected("path is required");
  }
  const std::string& text = path->get_ref<const std::string&>();
  if (text.empty() || text.front() != '/') return std::unexpected("path must be an absolute path (got " + text + ")");
  return text;
}

std::string path_file_name(std::string_view path) {
  const auto parts = path_components(path);
  if (parts.empty() || parts.back() == ".." || parts.back() == ".") return {};
  return std::string(parts.back());
}

std::optional<std::string> path_extension(std::string_view path) {
  const std::string name = path_file_name(path);
  if (name.empty() || name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool is_html_extension(std::string_view extension) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::string folded;
  for (const char c : extension) folded += lower(c);
  return folded == "htm" || folded == "html";
}

bool read_overwrite_flag(const json::Value& arguments) {
  const auto flag = arguments.is_object() ? arguments.find("overwrite") : arguments.end();
  return arguments.is_object() && flag != arguments.end() && flag->is_boolean() && flag->get<bool>();
}

std::string cannot_read_message(std::string_view path, std::string_view reason) {
  return "Cannot read " + std::string(path) + ": " + std::string(reason);
}

std::string cannot_write_message(std::string_view path, std::string_view reason) {
  return "Cannot write " + std::string(path) + ": " + std::string(reason);
}

std::string no_html_error() { return "Export returned no HTML"; }

std::expected<std::string, std::string> read_text_document(const std::string& path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  Fd file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) return std::unexpected(cannot_read_message(path, documents::io_error_message(errno)));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return std::unexpected(cannot_read_message(path, documents::io_error_message(errno)));
  if (S_ISDIR(info.st_mode)) return std::unexpected(cannot_read_message(path, documents::io_error_message(EISDIR)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(cannot_read_message(path, "not a regular file"));
  const std::string too_large = cannot_read_message(path, "the file is larger than 64 MiB");
  if (static_cast<std::uint64_t>(info.st_size) > kMaxOpenDocumentBytes) return std::unexpected(too_large);

  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(cannot_read_message(path, documents::io_error_message(errno)));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // The file may grow while we read it.
    if (text.size() > kMaxOpenDocumentBytes) return std::unexpected(too_large);
  }
  if (!documents::is_valid_utf8(text)) return std::unexpected(cannot_read_message(path, "stream did not contain valid UTF-8"));
  return text;
}

std::expected<void, std::string> write_html_copy(const std::string& path, std::string_view html, bool overwrite) {
  return overwrite ? replace_file(path, html) : create_file(path, html);
}

}  // namespace brinmor
