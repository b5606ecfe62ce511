#pragma once
// The command line: information options, the MCP port rule and LaunchOptions.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resources/identity.hpp"

namespace brinmor {

struct LaunchOptions {
  std::vector<std::string> files;
  std::uint16_t port = identity::kDefaultMcpPort;
  bool stdio = false;
  bool http = false;
  bool new_window = false;
};

// A port text: one optional "+", then ASCII digits only, value 1..65535.
std::optional<std::uint16_t> parse_port(std::string_view text);

// `environment_port` is the value of BRINMORWRITE_MCP_PORT, nullopt when it is
// unset or not valid UTF-8. `arguments` starts with the program path.
std::expected<LaunchOptions, std::string> parse_launch_options(const std::vector<std::string>& arguments,
                                                               const std::optional<std::string>& environment_port);

// Reads BRINMORWRITE_MCP_PORT as parse_launch_options wants it.
std::optional<std::string> read_environment_port();

// The text an information option or --license prints (already followed by
// the extra line feed), or nullopt when none was given.
std::optional<std::string> information_output(const std::vector<std::string>& arguments);

}  // namespace brinmor
