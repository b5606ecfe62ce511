/*
 * Turns the command line and the port environment value into LaunchOptions or an error text, and
 * picks the information text that short-circuits start-up. parse_launch_options applies the
 * environment port first, so a later --mcp-http=PORT argument overrides it, and both sources go
 * through parse_port. The caller runs information_output before parsing, so --help still prints
 * its text next to an unknown option.
 */
#include "launch/launch_options.hpp"

#include <array>
#include <cstdlib>

#include "documents/text_codecs.hpp"
#include "resources/texts.hpp"

namespace brinmor {
namespace {

// Quotes the rejected text exactly as given, so a leading "+" stays in the message.
std::string port_error(std::string_view value) {
  return "Port must be an integer from 1 to 65535: " + std::string(value);
}

// Matches whole arguments exactly, so "--help=x" does not count as "--help".
bool contains(const std::vector<std::string>& arguments, std::string_view wanted) {
  for (const auto& argument : arguments) {
    if (argument == wanted) return true;
  }
  return false;
}

}  // namespace

// A lone "+" becomes empty after the strip and is rejected, while "+080" reads as 80.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // The check after each digit keeps the value within 32 bits, because it never exceeds 655359
    // before being tested.
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Leading zeros are allowed, so only the value can overflow.
    if (value > 65535) return std::nullopt;
  }
  // Rejects "0" and "000".
  if (value < 1) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<std::string> read_environment_port() {
  const char* value = std::getenv("BRINMORWRITE_MCP_PORT");
  if (value == nullptr || !documents::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// The loop starts at index 1 to skip the program path. After "--", every argument is a file, even
// "-x" or "--mcp". For example, app --mcp-http=9000 a.txt -- --new-window gives http true, port
// 9000, and the files a.txt and --new-window.
std::expected<LaunchOptions, std::string> parse_launch_options(const std::vector<std::string>& arguments,
                                                               const std::optional<std::string>& environment_port) {
  LaunchOptions options;
  // A bad environment value fails the whole launch, even when an argument names a valid port.
  if (environment_port) {
    const auto port = parse_port(*environment_port);
    if (!port) return std::unexpected(port_error(*environment_port));
    options.port = *port;
  }
  static constexpr std::string_view kPortPrefix = "--mcp-http=";
  bool file_state = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (file_state) {
      options.files.push_back(argument);
    } else if (argument == "--") {
      file_state = true;
    } else if (argument == "--mcp") {
      options.stdio = true;
    } else if (argument == "--agent" || argument == "--mcp-http") {
      options.http = true;
    } else if (argument == "--new-window") {
      options.new_window = true;
    } else if (argument.starts_with(kPortPrefix)) {
      options.http = true;
      const std::string_view rest = std::string_view(argument).substr(kPortPrefix.size());
      const auto port = parse_port(rest);
      if (!port) return std::unexpected(port_error(rest));
      options.port = *port;
    } else if (!argument.empty() && argument.front() == '-') {
      return std::unexpected("Unknown option: " + argument + ". Use --help.");
    } else {
      options.files.push_back(argument);
    }
  }
  return options;
}

// Families are tried in table order, so with both --version and --help present, help wins whatever
// their positions. --license is looked at only when no family matched. The whole list is scanned,
// including the program path and anything after "--".
std::optional<std::string> information_output(const std::vector<std::string>& arguments) {
  struct Family {
    std::array<std::string_view, 2> names;
    std::string_view (*text)();
  };
  // A family with one spelling repeats it in both slots, so the same two-name lookup serves every
  // entry.
  static const std::array<Family, 4> families{{
      {{"-h", "--help"}, [] { return texts::help_text(); }},
      {{"-V", "--version"}, [] { return texts::kVersionText; }},
      {{"--guide", "--guide"}, [] { return texts::agent_guide(); }},
      {{"--list", "--list"}, [] { return texts::tool_catalog(); }},
  }};
  for (const auto& family : families) {
    if (contains(arguments, family.names[0]) || contains(arguments, family.names[1])) {
      return std::string(family.text()) + "\n";
    }
  }
  if (contains(arguments, "--license")) return std::string(texts::software_notice()) + "\n";
  return std::nullopt;
}

}  // namespace brinmor
