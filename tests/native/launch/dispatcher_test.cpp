#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/dispatcher.hpp"
#include "lib/web_address.hpp"

namespace brinmor {
namespace {

struct Fixture {
  FileOpenRequests requests;
  Bridge bridge{48231, false};
  std::vector<std::string> opened;
  std::optional<std::string> resources;
  std::function<std::expected<void, std::string>(const std::string&)> launcher =
      [this](const std::string& address) -> std::expected<void, std::string> {
    opened.push_back(address);
    return {};
  };
  DispatchContext context{
      requests,
      bridge,
      [](std::function<void()> work) { work(); },
      [this](const std::string& address) { return launcher(address); },
      [] { return std::string("/opt/brinmor/bin/brinmorwrite"); },
      [this] { return resources; },
      [](std::string_view) -> std::optional<TaskCommand> { return std::nullopt; },
  };

  // Runs one command and answers what the page would receive.
  std::optional<CommandAnswer> call(std::string_view name, const std::string& arguments = "{}") {
    std::optional<CommandAnswer> answer;
    int answers = 0;
    const bool handled = dispatch_command(name, *json::parse(arguments), context, [&](CommandAnswer a) {
      answer = std::move(a);
      ++answers;
    });
    if (handled) {
      EXPECT_EQ(answers, 1) << name;
    }
    return answer;
  }
};

std::string error_of(const std::optional<CommandAnswer>& answer) {
  if (!answer || *answer) return "<no error>";
  return answer->error();
}

TEST(Dispatcher, UnknownNamesAreDeclined) {
  Fixture f;
  for (const char* name : {"Take_open_files", "take_open_files ", "take", "", "plugin:event|listen"}) {
    EXPECT_FALSE(f.call(name)) << name;
  }
}

TEST(Dispatcher, TakeOpenFilesDrainsWholeQueueInOrder) {
  Fixture f;
  push_open_request(f.requests, {"/a"}, "/");
  push_open_request(f.requests, {"/b", "c"}, "/home/u");
  push_open_request(f.requests, {}, "/");
  push_open_request(f.requests, {"", "x/../y"}, "/w/");
  EXPECT_EQ(**f.call("take_open_files"), R"([["/a"],["/b","/home/u/c"],["/w/","/w/x/../y"]])");
  EXPECT_EQ(**f.call("take_open_files"), "[]");
}

TEST(Dispatcher, RelativeEntriesStayRelativeWithoutWorkingFolder) {
  Fixture f;
  push_open_request(f.requests, {"doc.txt"}, "");
  EXPECT_EQ(**f.call("take_open_files"), R"([["doc.txt"]])");
}

TEST(Dispatcher, UpdateCommands) {
  Fixture f;
  EXPECT_EQ(**f.call("update_platform"), "\"unsupported\"");
  for (const char* version : {"1.2.3", "0.0.0", "10.20.30"}) {
    EXPECT_EQ(error_of(f.call("open_update_download", json::write({{"version", version}}))), "Unsupported platform");
  }
  for (const char* version : {"01.2.3", "1.2", "1.2.3.4", "1..3", "1.2.x", "1.2.3-beta", "", " 1.2.3"}) {
    EXPECT_EQ(error_of(f.call("open_update_download", json::write({{"version", version}}))), "Invalid release version")
        << version;
  }
  EXPECT_EQ(error_of(f.call("open_update_download")),
            "invalid args `version` for command `open_update_download`: command open_update_download missing "
            "required key version");
  EXPECT_EQ(error_of(f.call("open_update_download", R"({"version":3})")),
            "invalid args `version` for command `open_update_download`: invalid type: integer `3`, expected a string");
}

TEST(Dispatcher, DonationAddressChecksBeforeLaunching) {
  Fixture f;
  const std::string base = "https://example.com/";
  const std::string longest = base + std::string(2048 - base.size(), 'a');
  struct Case {
    std::string address;
    bool accepted;
  };
  const std::vector<Case> cases{
      {longest, true},
      {longest + "a", false},
      {"https://example.com/a b", false},
      {"https://example.com/\tb", false},
      {"https://example.com/\nb", false},
      {"https://example.com/\x7f", false},
      {"http://example.com/", false},
      {"https://u@example.com/", false},
      {"https://:p@example.com/", false},
      {"https://@example.com/", true},
      {"not a url", false},
      {"https:", false},
      {"https://", false},
      {"https://example.com:99999/", false},
      {"https://example.com:443/", true},
      {"https://exa<mple.com/", false},
      {"https://1.2.3.256/", false},
      {"https://[::1]/", true},
      {"https://[::1/", false},
      {"HTTPS://EXAMPLE.COM/x", true},
      {"https:example.com", true},
      {"https://donate.example/\xc3\xa9", true},
      {"mailto:a@b.c", false},
  };
  for (const auto& c : cases) {
    f.opened.clear();
    const auto answer = f.call("open_donation_url", json::write({{"url", c.address}}));
    if (c.accepted) {
      ASSERT_TRUE(answer && *answer) << c.address;
      EXPECT_EQ(**answer, "null");
      EXPECT_EQ(f.opened, std::vector<std::string>{c.address}) << "the launcher gets the text as sent";
    } else {
      EXPECT_EQ(error_of(answer), "Invalid donation address") << c.address;
      EXPECT_TRUE(f.opened.empty()) << c.address;
    }
  }
}

TEST(Dispatcher, DonationLauncherFailureIsTheAnswer) {
  Fixture f;
  f.launcher = [](const std::string&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("xdg-open exited with status 3"));
  };
  EXPECT_EQ(error_of(f.call("open_donation_url", R"({"url":"https://example.com/"})")), "xdg-open exited with status 3");
}

TEST(Dispatcher, AutomationInfoReportsBridgeAndGuide) {
  Fixture f;
  EXPECT_EQ(**f.call("automation_info"),
            R"({"exe_path":"/opt/brinmor/bin/brinmorwrite","guide_path":null,"http_error":null,)"
            R"("http_running":false,"http_url":"http://127.0.0.1:48231/mcp","stdio":false})");

  const auto folder = std::filesystem::temp_directory_path() / "brinmor-guide-test";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "AGENTS.md") << "# guide\n";
  f.resources = folder.string();
  {
    std::lock_guard lock(f.bridge.http_mutex);
    f.bridge.http.last_error = "Port 48231 is unavailable: Address already in use (os error 98)";
  }
  const auto info = *json::parse(**f.call("automation_info"));
  EXPECT_EQ(info["guide_path"], (folder / "AGENTS.md").string());
  EXPECT_EQ(info["http_error"], "Port 48231 is unavailable: Address already in use (os error 98)");
  EXPECT_EQ(info["http_running"], false);
  std::filesystem::remove_all(folder);
}

TEST(Dispatcher, AutomationReadyAndReply) {
  Fixture f;
  EXPECT_EQ(**f.call("automation_ready"), "null");
  EXPECT_EQ(**f.call("automation_ready"), "null");
  EXPECT_TRUE(f.bridge.ready);

  std::promise<json::Value> slot;
  auto waiting = slot.get_future();
  f.bridge.pending.emplace(7, std::move(slot));
  EXPECT_EQ(**f.call("automation_reply", R"({"id":99,"reply":{}})"), "null");
  EXPECT_EQ(f.bridge.pending.size(), 1u);
  EXPECT_EQ(**f.call("automation_reply", R"({"id":7,"reply":{"ok":true}})"), "null");
  EXPECT_TRUE(f.bridge.pending.empty());
  EXPECT_EQ(waiting.get(), json::parse(R"({"ok":true})").value());
  EXPECT_EQ(**f.call("automation_reply", R"({"id":7,"reply":null})"), "null");
  EXPECT_EQ(**f.call("automation_reply", R"({"id":18446744073709551615,"reply":null})"), "null");

  for (const char* bad : {R"({"id":-1,"reply":1})", R"({"id":1.5,"reply":1})", R"({"id":1e2,"reply":1})",
                          R"({"id":"1","reply":1})", R"({"id":18446744073709551616,"reply":1})"}) {
    EXPECT_TRUE(error_of(f.call("automation_reply", bad)).starts_with("invalid args `id` for command `automation_reply`: invalid type:"))
        << bad;
  }
  EXPECT_EQ(error_of(f.call("automation_reply", R"({"id":1})")),
            "invalid args `reply` for command `automation_reply`: command automation_reply missing required key reply");
}

TEST(Dispatcher, SetHttpRefusesWrongTypeBeforeSwitching) {
  Fixture f;
  EXPECT_EQ(error_of(f.call("automation_set_http", R"({"enabled":"true"})")),
            "invalid args `enabled` for command `automation_set_http`: invalid type: string \"true\", expected a boolean");
  EXPECT_FALSE(http_status(f.bridge).running);
}

TEST(Dispatcher, DocumentCommandsRunAsTasks) {
  Fixture f;
  std::vector<std::string> ran;
  f.context.document_command = [&](std::string_view name) -> std::optional<TaskCommand> {
    return TaskCommand([&ran, name = std::string(name)](const json::Value& arguments) -> CommandAnswer {
      ran.push_back(name + json::write(arguments));
      return std::string("null");
    });
  };
  for (const char* name : {"pick_document_file", "read_document_file", "write_document_file", "choose_document_file"}) {
    EXPECT_EQ(**f.call(name, R"({"path":"/x"})"), "null");
  }
  EXPECT_EQ(ran.size(), 4u);
  EXPECT_EQ(ran[1], R"(read_document_file{"path":"/x"})");
}

}  // namespace
}  // namespace brinmor
