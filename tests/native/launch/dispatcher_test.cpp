/*
 * Exercises dispatch_command, which routes a page command name to its native handler, against a
 * Fixture whose DispatchContext swaps every outside effect for a recording lambda. A main-thread
 * command must call the answer callback exactly once before dispatch_command returns. A document
 * command instead hands its work to spawn_task and answers only when that work runs. The tests
 * cover draining the open-file queue, the update and donation argument checks, the automation
 * bridge state, and the fixed command table with where each command runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "launch/dispatcher.hpp"
#include "launch/web_address.hpp"

namespace brinmor {
namespace {

// Members are built in declaration order, so requests, bridge and the member lambdas exist before
// context is initialized with them. spawn_task runs work inline, so by default even document
// commands answer before dispatch_command returns.
struct Fixture {
  FileOpenRequests requests;
  // Port 48231 with HTTP off; automation_info expects this port in http_url and http_running
  // false.
  Bridge bridge{48231, false};
  // Every address handed to launcher, in call order; the donation test clears it before each case.
  std::vector<std::string> opened;
  // Resource folder given to the dispatcher; it starts empty, so guide_path is null until a test
  // sets a folder.
  std::optional<std::string> resources;
  // context calls this through a wrapper lambda that reads the member at call time, so a test can
  // replace it after construction, as the launcher-failure test does.
  std::function<std::expected<void, std::string>(const std::string&)> launcher =
      [this](const std::string& address) -> std::expected<void, std::string> {
    opened.push_back(address);
    return {};
  };
  // Fields in order: the queue, the bridge, an inline task runner, the address opener, the
  // executable path, the resource folder and the document-command runner.
  DispatchContext context{
      requests,
      bridge,
      [](std::function<void()> work) { work(); },
      [this](const std::string& address) { return launcher(address); },
      [] { return std::string("/opt/brinmor/bin/brinmorwrite"); },
      [this] { return resources; },
      [](DocumentCommand, const json::Value&) -> CommandAnswer {
        // Document commands fail unless a test installs its own run_document_command.
        return std::unexpected(std::string("no document files in this fixture"));
      },
  };

  // Runs one command and answers what the page would receive.
  std::optional<CommandAnswer> call(std::string_view name, const std::string& arguments = "{}") {
    // Stays empty when the name is declined, so a caller can treat a missing optional as "not
    // handled".
    std::optional<CommandAnswer> answer;
    int answers = 0;
    // Dereferences the parse result without checking, so arguments must be valid JSON; every
    // caller passes a literal or json::write output.
    const bool handled = dispatch_command(name, *json::parse(arguments), context, [&](CommandAnswer a) {
      answer = std::move(a);
      ++answers;
    });
    // Only handled commands are checked for a single answer; a declined one may not answer at all.
    if (handled) {
      EXPECT_EQ(answers, 1) << name;
    }
    return answer;
  }
};

// Maps both "no answer" and "success" to one sentinel, so tests compare error text directly; only
// a failed CommandAnswer yields its message.
std::string error_of(const std::optional<CommandAnswer>& answer) {
  if (!answer || *answer) return "<no error>";
  return answer->error();
}

// Names match exactly: a case change, a trailing space, a prefix, the empty name and another
// plugin's command are all declined.
TEST(Dispatcher, UnknownNamesAreDeclined) {
  Fixture f;
  for (const char* name : {"Take_open_files", "take_open_files ", "take", "", "plugin:event|listen"}) {
    EXPECT_FALSE(f.call(name)) << name;
  }
}

// Each take returns every queued batch in push order as an array of arrays and empties the queue.
// Relative entries join their batch's folder ("c" under /home/u gives /home/u/c), absolute ones
// stay as they are, and an empty batch is dropped. An empty entry becomes the folder itself,
// trailing slash kept, and x/../y is not normalized.
TEST(Dispatcher, TakeOpenFilesDrainsWholeQueueInOrder) {
  Fixture f;
  push_open_request(f.requests, {"/a"}, "/");
  push_open_request(f.requests, {"/b", "c"}, "/home/u");
  push_open_request(f.requests, {}, "/");
  push_open_request(f.requests, {"", "x/../y"}, "/w/");
  EXPECT_EQ(**f.call("take_open_files"), R"([["/a"],["/b","/home/u/c"],["/w/","/w/x/../y"]])");
  // The second take finds the queue already drained.
  EXPECT_EQ(**f.call("take_open_files"), "[]");
}

// With an empty working folder, a relative name passes through unchanged instead of becoming
// absolute.
TEST(Dispatcher, RelativeEntriesStayRelativeWithoutWorkingFolder) {
  Fixture f;
  push_open_request(f.requests, {"doc.txt"}, "");
  EXPECT_EQ(**f.call("take_open_files"), R"([["doc.txt"]])");
}

// The version format is checked before the platform. Three dot-separated numbers without leading
// zeros, suffixes or spaces pass the format check and then fail as unsupported. Every malformed
// version gets the invalid-version error instead.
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
  // Argument errors share the "invalid args `key` for command `name`:" prefix; a missing key and a
  // wrong type give different tails.
  EXPECT_EQ(error_of(f.call("open_update_download")),
            "invalid args `version` for command `open_update_download`: command open_update_download missing "
            "required key version");
  EXPECT_EQ(error_of(f.call("open_update_download", R"({"version":3})")),
            "invalid args `version` for command `open_update_download`: invalid type: integer `3`, expected a string");
}

TEST(Dispatcher, DonationAddressChecksBeforeLaunching) {
  Fixture f;
  const std::string base = "https://example.com/";
  // The base is 20 characters, so 2028 'a's make the address exactly 2048 long, which is accepted;
  // one more character is refused.
  const std::string longest = base + std::string(2048 - base.size(), 'a');
  struct Case {
    std::string address;
    bool accepted;
  };
  // Only https is accepted, in any letter case and even without slashes. A user name or password,
  // whitespace, control or DEL bytes, an out-of-range port, a bad host or IPv4 octet, an unclosed
  // bracket or another scheme is refused, while an empty user part before @ passes.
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
    // Cleared per case so a refused address can be shown to have reached no launcher.
    f.opened.clear();
    const auto answer = f.call("open_donation_url", json::write({{"url", c.address}}));
    if (c.accepted) {
      ASSERT_TRUE(answer && *answer) << c.address;
      EXPECT_EQ(**answer, "null");
      EXPECT_EQ(f.opened, std::vector<std::string>{c.address}) << "the launcher gets the text as sent";
    } else {
      // Every refusal shares one message and happens before the launcher is called.
      EXPECT_EQ(error_of(answer), "Invalid donation address") << c.address;
      EXPECT_TRUE(f.opened.empty()) << c.address;
    }
  }
}

// A failing launcher's own message is handed to the page unchanged as the command's error.
TEST(Dispatcher, DonationLauncherFailureIsTheAnswer) {
  Fixture f;
  f.launcher = [](const std::string&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("xdg-open exited with status 3"));
  };
  EXPECT_EQ(error_of(f.call("open_donation_url", R"({"url":"https://example.com/"})")),
            "xdg-open exited with status 3");
}

// automation_info returns one object with sorted keys: executable path, guide path, HTTP error,
// running flag, the loopback address on the bridge's port, and the stdio flag.
TEST(Dispatcher, AutomationInfoReportsBridgeAndGuide) {
  Fixture f;
  EXPECT_EQ(**f.call("automation_info"),
            R"({"exe_path":"/opt/brinmor/bin/brinmorwrite","guide_path":null,"http_error":null,)"
            R"("http_running":false,"http_url":"http://127.0.0.1:48231/mcp","stdio":false})");

  // guide_path is set only when the resource folder holds AGENTS.md; the test creates the folder
  // in the temp directory and removes it at the end.
  const auto folder = std::filesystem::temp_directory_path() / "brinmor-guide-test";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "AGENTS.md") << "# guide\n";
  f.resources = folder.string();
  {
    // Writes the stored HTTP error under http_mutex; automation_info must then report it while
    // http_running stays false.
    std::lock_guard lock(f.bridge.http_mutex);
    f.bridge.http.last_error = "Port 48231 is unavailable: Address already in use (os error 98)";
  }
  const auto info = *json::parse(**f.call("automation_info"));
  EXPECT_EQ(info["guide_path"], (folder / "AGENTS.md").string());
  EXPECT_EQ(info["http_error"], "Port 48231 is unavailable: Address already in use (os error 98)");
  EXPECT_EQ(info["http_running"], false);
  std::filesystem::remove_all(folder);
}

// automation_ready can be called repeatedly and sets bridge.ready. automation_reply fulfils and
// removes the pending promise with a matching id.
TEST(Dispatcher, AutomationReadyAndReply) {
  Fixture f;
  EXPECT_EQ(**f.call("automation_ready"), "null");
  EXPECT_EQ(**f.call("automation_ready"), "null");
  EXPECT_TRUE(f.bridge.ready);

  // Stands for an automation request waiting on the page: id 7, whose future receives the reply.
  std::promise<json::Value> slot;
  auto waiting = slot.get_future();
  f.bridge.pending.emplace(7, std::move(slot));
  // An unmatched id still answers null and leaves entry 7 pending.
  EXPECT_EQ(**f.call("automation_reply", R"({"id":99,"reply":{}})"), "null");
  EXPECT_EQ(f.bridge.pending.size(), 1u);
  EXPECT_EQ(**f.call("automation_reply", R"({"id":7,"reply":{"ok":true}})"), "null");
  EXPECT_TRUE(f.bridge.pending.empty());
  EXPECT_EQ(waiting.get(), json::parse(R"({"ok":true})").value());
  // A second reply to 7 finds nothing pending and answers null. The id on the next line is the
  // largest uint64 value, so it still parses.
  EXPECT_EQ(**f.call("automation_reply", R"({"id":7,"reply":null})"), "null");
  EXPECT_EQ(**f.call("automation_reply", R"({"id":18446744073709551615,"reply":null})"), "null");

  // Negative, fractional, exponent-form, string and one-past-uint64 ids are type errors, not
  // rounded or wrapped values.
  for (const char* bad : {R"({"id":-1,"reply":1})", R"({"id":1.5,"reply":1})", R"({"id":1e2,"reply":1})",
                          R"({"id":"1","reply":1})", R"({"id":18446744073709551616,"reply":1})"}) {
    EXPECT_TRUE(error_of(f.call("automation_reply", bad))
                    .starts_with("invalid args `id` for command `automation_reply`: invalid type:"))
        << bad;
  }
  // The reply key is required even though null is an accepted value for it.
  EXPECT_EQ(error_of(f.call("automation_reply", R"({"id":1})")),
            "invalid args `reply` for command `automation_reply`: command automation_reply missing required key reply");
}

// A non-boolean enabled is refused while the arguments are parsed, so the HTTP server is never
// switched and http_status still reports it stopped.
TEST(Dispatcher, SetHttpRefusesWrongTypeBeforeSwitching) {
  Fixture f;
  EXPECT_EQ(
      error_of(f.call("automation_set_http", R"({"enabled":"true"})")),
      "invalid args `enabled` for command `automation_set_http`: invalid type: string \"true\", expected a boolean");
  EXPECT_FALSE(http_status(f.bridge).running);
}

// dispatch_command returns without answering and queues one task. Running that task calls
// run_document_command with the matching DocumentCommand and the unchanged arguments, and its
// result becomes the single answer.
TEST(Dispatcher, DocumentCommandsRunAsTasksWithTheirOwnHandler) {
  Fixture f;
  std::vector<std::function<void()>> queued;
  // Queues work instead of running it, so the test can check that nothing answers before the task
  // runs.
  f.context.spawn_task = [&](std::function<void()> work) { queued.push_back(std::move(work)); };
  std::vector<std::pair<DocumentCommand, std::string>> ran;
  f.context.run_document_command = [&](DocumentCommand command, const json::Value& arguments) -> CommandAnswer {
    ran.emplace_back(command, json::write(arguments));
    return std::string("null");
  };
  const std::vector<std::pair<std::string, DocumentCommand>> cases{
      {"pick_document_file", documents::pick_document_file},
      {"read_document_file", documents::read_document_file},
      {"write_document_file", documents::write_document_file},
      {"choose_document_file", documents::choose_document_file},
  };
  for (const auto& [name, command] : cases) {
    queued.clear();
    ran.clear();
    std::vector<CommandAnswer> answers;
    ASSERT_TRUE(dispatch_command(name, *json::parse(R"({"path":"/x"})"), f.context,
                                 [&](CommandAnswer answer) { answers.push_back(std::move(answer)); }));
    EXPECT_TRUE(answers.empty()) << name << " answered before its task ran";
    ASSERT_EQ(queued.size(), 1u) << name;
    // Runs the one queued task, which must deliver the answer.
    queued.front()();
    EXPECT_EQ(answers, std::vector<CommandAnswer>{std::string("null")}) << name;
    const std::vector<std::pair<DocumentCommand, std::string>> expected{{command, R"({"path":"/x"})"}};
    EXPECT_TRUE(ran == expected) << name << " ran another handler or lost its arguments";
  }
}

// main_thread commands answer once before returning and spawn nothing; task_pool commands spawn
// exactly one task and have not answered yet.
TEST(Dispatcher, SyncCommandsAnswerBeforeReturningAndStartNoTask) {
  Fixture f;
  std::size_t spawned = 0;
  f.context.spawn_task = [&](std::function<void()>) { ++spawned; };
  const std::vector<std::pair<std::string_view, RunsOn>> expected{
      {"pick_document_file", RunsOn::task_pool},     {"read_document_file", RunsOn::task_pool},
      {"write_document_file", RunsOn::task_pool},    {"choose_document_file", RunsOn::task_pool},
      {"take_open_files", RunsOn::main_thread},      {"automation_set_http", RunsOn::main_thread},
      {"automation_info", RunsOn::main_thread},      {"automation_ready", RunsOn::main_thread},
      {"automation_reply", RunsOn::main_thread},     {"update_platform", RunsOn::main_thread},
      {"open_update_download", RunsOn::main_thread}, {"open_donation_url", RunsOn::main_thread},
  };
  // Exact count, so a command added to the table without an entry here fails the test.
  ASSERT_EQ(native_commands().size(), expected.size());
  for (const auto& [name, runs_on] : expected) {
    const auto command = std::ranges::find(native_commands(), name, &NativeCommand::name);
    ASSERT_NE(command, native_commands().end()) << name;
    EXPECT_EQ(command->runs_on, runs_on) << name;
    spawned = 0;
    int answers = 0;
    // Arguments are an empty object; a main-thread command still answers once, even if the answer
    // is an argument error.
    ASSERT_TRUE(dispatch_command(name, json::Value::object(), f.context, [&](CommandAnswer) { ++answers; })) << name;
    EXPECT_EQ(answers, runs_on == RunsOn::main_thread ? 1 : 0) << name;
    EXPECT_EQ(spawned, runs_on == RunsOn::task_pool ? 1u : 0u) << name;
  }
}

}  // namespace
}  // namespace brinmor
