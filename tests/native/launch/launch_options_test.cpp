/*
 * Tests command-line handling. parse_port accepts whole numbers from 1 to 65535.
 * parse_launch_options collects files, flags and a port from the arguments plus an optional
 * environment value, returning the first error met. information_output picks the one text a
 * help-style option prints, by precedence over the whole list.
 */
#include <gtest/gtest.h>

#include "launch/launch_options.hpp"
#include "resources/texts.hpp"

namespace brinmor {
namespace {

// Prepends a program name, so rest holds only the arguments after it.
std::vector<std::string> argv(std::initializer_list<std::string> rest) {
  std::vector<std::string> all{"brinmorwrite"};
  all.insert(all.end(), rest);
  return all;
}

TEST(PortRule, AcceptsAndRefuses) {
  struct Case {
    std::string text;
    std::optional<std::uint16_t> port;
  };
  // Leading zeros and a single plus are allowed. Zero, 65536, minus, a doubled plus, decimals and
  // surrounding spaces are refused, and a 20-digit value does not wrap into range.
  const std::vector<Case> cases{
      {"1", 1},    {"65535", 65535}, {"+8080", 8080}, {"+00080", 80}, {"047817", 47817},
      {"", {}},    {"+", {}},        {"0", {}},       {"65536", {}},  {"-1", {}},
      {"++1", {}}, {"1.0", {}},      {" 80", {}},     {"80 ", {}},    {"99999999999999999999", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_port(c.text), c.port) << "port text '" << c.text << "'";
}

TEST(ParseLaunchOptions, RecordsFilesAndFlags) {
  // Files and options may interleave; --mcp sets stdio only, and with no port given the default is
  // 47817.
  auto parsed = parse_launch_options(argv({"a.txt", "--mcp", "b.txt"}), std::nullopt);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->files, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_TRUE(parsed->stdio);
  EXPECT_FALSE(parsed->http);
  EXPECT_EQ(parsed->port, 47817);

  // After the first --, every argument is a file, including a later -- and option-like names.
  parsed = parse_launch_options(argv({"--", "--mcp", "-x", "--"}), std::nullopt);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->files, (std::vector<std::string>{"--mcp", "-x", "--"}));
  EXPECT_FALSE(parsed->stdio);

  // An empty argument is kept as a file name.
  parsed = parse_launch_options(argv({""}), std::nullopt);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->files, (std::vector<std::string>{""}));

  // The last --mcp-http=port wins over an earlier one and over the environment value "+123", and
  // repeated flags are harmless.
  parsed = parse_launch_options(argv({"--mcp-http=8080", "--mcp-http=9090", "--new-window", "--new-window"}), "+123");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->port, 9090);
  EXPECT_TRUE(parsed->http);
  EXPECT_TRUE(parsed->new_window);

  // Without a port in the arguments, the environment supplies it, so "00123" gives 123 for both
  // spellings of the HTTP flag.
  for (const char* option : {"--agent", "--mcp-http"}) {
    parsed = parse_launch_options(argv({option}), "00123");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->http) << option;
    EXPECT_EQ(parsed->port, 123);
  }
}

TEST(ParseLaunchOptions, FirstErrorWins) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> environment;
    std::string error;
  };
  // Options match exactly, and a port error quotes the text verbatim, hence the two spaces in "
  // 80". A bad environment port is reported before any argument error, even an unknown option, and
  // an empty environment value is an error rather than absent. Among arguments, the first bad one
  // in order wins.
  const std::vector<Case> cases{
      {argv({"--bogus"}), {}, "Unknown option: --bogus. Use --help."},
      {argv({"-"}), {}, "Unknown option: -. Use --help."},
      {argv({"--Help"}), {}, "Unknown option: --Help. Use --help."},
      {argv({"-hV"}), {}, "Unknown option: -hV. Use --help."},
      {argv({"--help=1"}), {}, "Unknown option: --help=1. Use --help."},
      {argv({"--mcp-http="}), {}, "Port must be an integer from 1 to 65535: "},
      {argv({"--mcp-http=0"}), {}, "Port must be an integer from 1 to 65535: 0"},
      {argv({"--mcp-http= 80"}), {}, "Port must be an integer from 1 to 65535:  80"},
      {argv({"--bogus", "--mcp-http=0"}), {}, "Unknown option: --bogus. Use --help."},
      {argv({"--mcp-http=+00080", "--bogus"}), {}, "Unknown option: --bogus. Use --help."},
      {argv({}), "abc", "Port must be an integer from 1 to 65535: abc"},
      {argv({"--bogus"}), "abc", "Port must be an integer from 1 to 65535: abc"},
      {argv({"--mcp-http=80"}), "", "Port must be an integer from 1 to 65535: "},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_launch_options(c.arguments, c.environment);
    ASSERT_FALSE(parsed) << c.error;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(InformationOptions, PrecedenceOverWholeArgumentList) {
  struct Case {
    std::vector<std::string> arguments;
    std::string_view text;
  };
  // Precedence, highest first: help, version, guide, list, license. A -- before an option and an
  // unknown option do not hide it, and each output ends with one newline.
  const std::vector<Case> cases{
      {argv({"--list", "--help"}), texts::help_text()},         {argv({"--help", "--version"}), texts::help_text()},
      {argv({"--version", "--guide"}), texts::kVersionText},    {argv({"--", "--version"}), texts::kVersionText},
      {argv({"--bogus", "-V"}), texts::kVersionText},           {argv({"--guide", "--list"}), texts::agent_guide()},
      {argv({"--license", "--guide"}), texts::agent_guide()},   {argv({"--license", "--list"}), texts::tool_catalog()},
      {argv({"x.txt", "--license"}), texts::software_notice()},
  };
  for (const auto& c : cases) {
    const auto output = information_output(c.arguments);
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, std::string(c.text) + "\n");
  }
  // Near-miss spellings and plain files produce no information text.
  EXPECT_FALSE(information_output(argv({"--Help", "-help", "-hV", "--help=1", "a.txt"})));
  // --guide-me is not treated as a prefix match for --guide.
  EXPECT_FALSE(information_output({"--guide-me"}));
  // The program path is looked at too.
  EXPECT_EQ(information_output({"--version"}), std::string(texts::kVersionText) + "\n");
}

}  // namespace
}  // namespace brinmor
