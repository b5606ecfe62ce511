/*
 * Tests handle_second_launch, which applies a later launch's arguments and working folder to the
 * copy already running. File names join the open queue, resolved against that folder, an
 * open-files event goes out, the window is raised, and an HTTP option turns on the running copy's
 * server. The Copy fixture records each effect, and failures are printed to stderr with a
 * "brinmorwrite: " prefix.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/second_launch.hpp"

namespace brinmor {
namespace {

// The running copy as a later launch finds it: port 47817, HTTP off.
struct Copy {
  FileOpenRequests requests;
  std::vector<std::uint16_t> http_started_on;
  std::string http_failure;
  // The switch callback succeeds at once for disabling; enabling fails with http_failure when set,
  // otherwise records the port used.
  std::shared_ptr<Bridge> bridge = std::make_shared<Bridge>(
      std::uint16_t{47817}, false, [this](Bridge& b, bool enabled) -> std::expected<void, std::string> {
        if (!enabled) return {};
        if (!http_failure.empty()) return std::unexpected(http_failure);
        http_started_on.push_back(b.port);
        return {};
      });
  std::vector<std::string> events;
  int raised = 0;
  // Events are stored as name and payload joined by one space; each raise only bumps a counter.
  RunningCopy copy{requests, *bridge,
                   [this](std::string_view event, const std::string& payload) {
                     events.push_back(std::string(event) + " " + payload);
                   },
                   [this] { ++raised; }};
};

TEST(SecondLaunch, FilesJoinTheQueueAgainstTheLaterLaunchsFolderTheEventGoesOutAndTheWindowComesForward) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<OpenBatch> queued;
  };
  // The event goes out and the window is raised even when no files arrive; "-dash.txt" after -- is
  // a file and joins /g.
  const std::vector<Case> cases{
      {"relative file from folder G", {"/usr/bin/brinmorwrite", "doc.txt"}, {{"/g/doc.txt"}}},
      {"absolute and dash files after --",
       {"brinmorwrite", "--", "/abs/a.html", "-dash.txt"},
       {{"/abs/a.html", "/g/-dash.txt"}}},
      {"no files queues nothing", {"brinmorwrite"}, {}},
  };
  for (const auto& c : cases) {
    Copy running;
    handle_second_launch(running.copy, c.arguments, "/g");
    EXPECT_EQ(take_open_batches(running.requests), c.queued) << c.what;
    EXPECT_EQ(running.events, std::vector<std::string>{"brinmor-open-files null"}) << c.what;
    EXPECT_EQ(running.raised, 1) << c.what;
    EXPECT_TRUE(running.http_started_on.empty()) << c.what;
  }
}

TEST(SecondLaunch, HttpComesOnAtTheRunningCopysOwnPortWhateverPortTheLaterLaunchNamed) {
  // Any port in the later arguments is ignored; 47817 is the running bridge's own port.
  for (const char* option : {"--agent", "--mcp-http", "--mcp-http=9000"}) {
    Copy running;
    handle_second_launch(running.copy, {"brinmorwrite", option}, "/g");
    EXPECT_EQ(running.http_started_on, std::vector<std::uint16_t>{47817}) << option;
    EXPECT_EQ(running.raised, 1) << option;
  }
}

TEST(SecondLaunch, AnHttpFailureIsPrintedHereAndTheFilesAndWindowStillFollow) {
  Copy running;
  running.http_failure = "Port 47817 is unavailable: Address already in use (os error 98)";
  ::testing::internal::CaptureStderr();
  // The HTTP failure does not stop the rest: a.txt is still queued and the window still raised.
  handle_second_launch(running.copy, {"brinmorwrite", "--agent", "a.txt"}, "/g");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "brinmorwrite: " + running.http_failure + "\n");
  EXPECT_EQ(take_open_batches(running.requests), std::vector<OpenBatch>{{"/g/a.txt"}});
  EXPECT_EQ(running.raised, 1);
}

// A parse error stops everything: nothing is queued, no event is sent and the window is not
// raised, only the one stderr line is printed.
TEST(SecondLaunch, ArgumentsThatDoNotParseAreIgnoredWithOneLineNotQueued) {
  Copy running;
  ::testing::internal::CaptureStderr();
  handle_second_launch(running.copy, {"brinmorwrite", "--bogus", "a.txt"}, "/g");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(printed.starts_with("brinmorwrite: ignored a later launch: ")) << printed;
  EXPECT_TRUE(take_open_batches(running.requests).empty());
  EXPECT_TRUE(running.events.empty());
  EXPECT_EQ(running.raised, 0);
}

}  // namespace
}  // namespace brinmor
