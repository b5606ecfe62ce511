/*
 * Tests the single-instance channel. instance_channel prepares a private per-user folder under
 * XDG_RUNTIME_DIR. hand_over_or_listen then either returns a ListeningSocket, or sends its
 * HandOver to the copy already listening and returns HandedOver once that copy acknowledges.
 * Server runs serve_later_launches on that socket in a thread and records each message or refusal.
 * The tests cover folder checks, stale sockets, hung, stopped and slow copies, idle clients,
 * racing first launches, malformed frames and peers of another user.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "../documents/temp_folder.hpp"
#include "file_open/single_instance.hpp"

namespace brinmor {
namespace {

using namespace std::chrono_literals;
using documents::testing::TempFolder;

constexpr const char* kIdentifier = "com.brinmor.write";

// XDG_RUNTIME_DIR pointed at a fresh private folder for one test.
struct RuntimeFolder {
  // Each RuntimeFolder overwrites XDG_RUNTIME_DIR for the whole process, and the variable stays
  // set after it is gone.
  TempFolder folder;
  RuntimeFolder() {
    ::chmod(folder.path.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", folder.path.c_str(), 1);
  }
  // Builds the channel for the test identifier under the current XDG_RUNTIME_DIR.
  InstanceChannel channel() const {
    auto channel = instance_channel(kIdentifier);
    EXPECT_TRUE(channel) << channel.error();
    return *channel;
  }
};

// A running copy's listener on its own thread, keeping what it received.
struct Server {
  // The listening descriptor; the Server owns it and closes it in the destructor.
  int socket;
  // Sleep before each message is recorded, standing for a copy that takes long to act on a
  // hand-over.
  std::chrono::milliseconds delay;
  std::mutex mutex{};
  std::vector<std::expected<HandOver, std::string>> received{};
  // Declared last so the mutex and received exist before the thread that uses them starts.
  std::thread thread;

  explicit Server(int socket_, std::chrono::milliseconds delay_ = 0ms)
      : socket(socket_), delay(delay_), thread([this] {
          // Runs in the thread until the socket is shut down; 2s is the time limit handed to the
          // serving loop.
          serve_later_launches(
              socket,
              [this](std::expected<HandOver, std::string> message) {
                std::this_thread::sleep_for(delay);
                std::lock_guard lock(mutex);
                received.push_back(std::move(message));
              },
              2s);
        }) {}
  ~Server() {
    // Wakes the accept, which then ends the serving loop.
    ::shutdown(socket, SHUT_RDWR);
    // Join before close: closing first could leave the thread using a closed or reused descriptor.
    thread.join();
    ::close(socket);
  }
  // Returns a copy under the lock, so tests can read while the thread keeps appending.
  std::vector<std::expected<HandOver, std::string>> taken() {
    std::lock_guard lock(mutex);
    return received;
  }
};

// Records a test failure and gives -1 when the launch did not become the listener.
int listening_fd(const std::expected<LaunchRole, std::string>& role) {
  EXPECT_TRUE(role) << role.error();
  EXPECT_TRUE(role && std::holds_alternative<ListeningSocket>(*role));
  return role && std::holds_alternative<ListeningSocket>(*role) ? std::get<ListeningSocket>(*role).fd : -1;
}

// Gives a connected stream socket to the path, or -1 when nothing accepts there.
int connect_to(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What a peer hears back after sending `bytes`: the acknowledgement or nothing.
std::string answer_to(const std::string& socket_path, const std::string& bytes) {
  const int fd = connect_to(socket_path);
  if (fd < 0) return "<no connection>";
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  char reply[8];
  // At most 8 bytes are read; 0 or less means the listener closed without acknowledging, reported
  // as "".
  const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
  ::close(fd);
  return got > 0 ? std::string(reply, static_cast<std::size_t>(got)) : "";
}

TEST(SingleInstance, TheChannelLivesInAFolderOfThisUserAloneAndAnOpenOrForeignFolderIsRefused) {
  RuntimeFolder runtime;
  const InstanceChannel channel = runtime.channel();
  // The channel folder is the runtime folder plus the identifier, made with mode 0700.
  EXPECT_EQ(channel.folder, runtime.folder / kIdentifier);
  struct stat info {};
  ASSERT_EQ(::stat(channel.folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ::chmod(channel.folder.c_str(), 0755);
  // Loosening the folder to 0755 must make the next call refuse it.
  auto open = instance_channel(kIdentifier);
  ASSERT_FALSE(open);
  EXPECT_NE(open.error().find("open to other users"), std::string::npos) << open.error();

  ::rmdir(channel.folder.c_str());
  ::mkdir((runtime.folder / "elsewhere").c_str(), 0700);
  ::symlink((runtime.folder / "elsewhere").c_str(), channel.folder.c_str());
  // A symlink is refused as not a folder even though its target is private.
  auto linked = instance_channel(kIdentifier);
  ASSERT_FALSE(linked);
  EXPECT_NE(linked.error().find("is not a folder"), std::string::npos) << linked.error();
}

TEST(SingleInstance, ALaterLaunchEndsOnlyAfterTheRunningCopyHasTakenItsArguments) {
  RuntimeFolder runtime;
  const InstanceChannel channel = runtime.channel();
  // The first launch becomes the listener; its receiver waits 300ms before keeping each message.
  Server server(listening_fd(hand_over_or_listen(channel, {"/first", {"brinmorwrite"}}, 2s)), 300ms);

  const HandOver later{"/home/u/g", {"/usr/bin/brinmorwrite", "--agent", "doc.txt", "b\xff"}};
  // This call returns only after the receiver has kept the message, so taken() right after needs
  // no waiting.
  auto role = hand_over_or_listen(channel, later, 2s);
  ASSERT_TRUE(role) << role.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*role));
  // The receiver sleeps before keeping the message: the acknowledgement waits for it.
  const auto received = server.taken();
  ASSERT_EQ(received.size(), 1u);
  ASSERT_TRUE(received[0]) << received[0].error();
  EXPECT_EQ(received[0]->working_folder, later.working_folder);
  EXPECT_EQ(received[0]->arguments, later.arguments);
}

TEST(SingleInstance, AStaleSocketLeftByAKilledCopyIsTakenOverAndThenServesTheNextLaunch) {
  RuntimeFolder runtime;
  const InstanceChannel channel = runtime.channel();
  // A killed copy leaves its socket file with nobody listening.
  ::close(listening_fd(hand_over_or_listen(channel, {"/", {"brinmorwrite"}}, 2s)));
  struct stat info {};
  ASSERT_EQ(::stat(channel.socket_path.c_str(), &info), 0);

  // The next launch finds nobody behind the socket file and becomes the listener itself.
  Server server(listening_fd(hand_over_or_listen(channel, {"/", {"brinmorwrite"}}, 2s)));
  auto role = hand_over_or_listen(channel, {"/", {"brinmorwrite", "x.txt"}}, 2s);
  ASSERT_TRUE(role) << role.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*role));
  EXPECT_EQ(server.taken().size(), 1u);
}

TEST(SingleInstance, ACopyThatNeverAnswersFailsTheLaunchWithAMessageInsteadOfLosingItsFiles) {
  RuntimeFolder runtime;
  const InstanceChannel channel = runtime.channel();
  // Listening, so connections queue, but never serving: a hung copy.
  const int hung = listening_fd(hand_over_or_listen(channel, {"/", {"brinmorwrite"}}, 2s));
  const auto start = std::chrono::steady_clock::now();
  // A 500ms limit; the 3s bound below shows that limit is kept, not a longer one.
  auto role = hand_over_or_listen(channel, {"/", {"brinmorwrite", "a.txt"}}, 500ms);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(role);
  EXPECT_NE(role.error().find("did not take the hand-over"), std::string::npos) << role.error();
  EXPECT_LT(waited, 3s);
  ::close(hung);
}

// Mended fault: a copy that was stopped past the launch's patience took the
// hand-over when it went on, after the launch had reported failure.
TEST(SingleInstance, AHandOverWhoseLaunchGaveUpIsDroppedUnhandled) {
  RuntimeFolder runtime;
  const InstanceChannel channel = runtime.channel();
  const int stopped = listening_fd(hand_over_or_listen(channel, {"/", {"brinmorwrite"}}, 2s));
  auto role = hand_over_or_listen(channel, {"/", {"brinmorwrite", "a.txt"}}, 300ms);
  ASSERT_FALSE(role);
  EXPECT_NE(role.error().find("did not take the hand-over"), std::string::npos) << role.error();

  // Serving starts only after the launch gave up, so the queued hand-over is read late and must
  // come through as a refusal.
  Server resumed(stopped);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (resumed.taken().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  const auto received = resumed.taken();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_FALSE(received[0]) << "the files of a launch that reported failure were handed on";
}

// Mended fault: the launch stopped waiting while the copy was acting on its
// hand-over, and reported failure for files that then opened.
TEST(SingleInstance, ALaunchWaitsForACopyThatHasReadItsHandOverHoweverLongItActs) {
  RuntimeFolder runtime;
  const InstanceChannel channel = runtime.channel();
  // The 800ms receiver delay is longer than the launch's 300ms limit, yet the launch must still
  // report HandedOver.
  Server slow(listening_fd(hand_over_or_listen(channel, {"/", {"brinmorwrite"}}, 2s)), 800ms);
  auto role = hand_over_or_listen(channel, {"/", {"brinmorwrite", "a.txt"}}, 300ms);
  ASSERT_TRUE(role) << role.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*role));
  ASSERT_EQ(slow.taken().size(), 1u);
  EXPECT_TRUE(slow.taken()[0]);
}

// Mended fault: hand-overs were served one at a time, so a client that
// connected and said nothing held every later launch for the whole patience.
TEST(SingleInstance, AnIdleClientDoesNotHoldUpLaterLaunches) {
  RuntimeFolder runtime;
  const InstanceChannel channel = runtime.channel();
  Server server(listening_fd(hand_over_or_listen(channel, {"/", {"brinmorwrite"}}, 2s)));
  // This connection never sends; a later launch with a 1s limit must still be served while it
  // stays open.
  const int idle = connect_to(channel.socket_path);
  ASSERT_GE(idle, 0);
  auto role = hand_over_or_listen(channel, {"/", {"brinmorwrite", "a.txt"}}, 1s);
  ASSERT_TRUE(role) << role.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*role));
  ::close(idle);
}

// Five rounds, each releasing three launches at once; exactly one must end up listening and the
// other two hand over to it.
TEST(SingleInstance, SimultaneousFirstLaunchesLeaveExactlyOneRunningCopyThatReceivesTheOthers) {
  for (int round = 0; round < 5; ++round) {
    RuntimeFolder runtime;
    const InstanceChannel channel = runtime.channel();
    std::mutex mutex;
    std::optional<Server> server;
    std::atomic<int> listeners = 0;
    std::atomic<int> handed = 0;
    std::atomic<bool> go = false;
    std::vector<std::thread> launches;
    for (int i = 0; i < 3; ++i) {
      launches.emplace_back([&, i] {
        while (!go) std::this_thread::yield();
        auto role = hand_over_or_listen(channel, {"/", {"brinmorwrite", std::to_string(i) + ".txt"}}, 5s);
        // A failed launch counts as neither kind, so the counts below catch it.
        if (!role) return;
        if (std::holds_alternative<HandedOver>(*role)) {
          ++handed;
          return;
        }
        ++listeners;
        std::lock_guard lock(mutex);
        // The winner wraps its socket in a Server; the losers' connections wait in the backlog
        // until it serves.
        server.emplace(std::get<ListeningSocket>(*role).fd);
      });
    }
    go = true;
    for (auto& launch : launches) launch.join();
    EXPECT_EQ(listeners, 1) << "round " << round;
    EXPECT_EQ(handed, 2) << "round " << round;
    // Each handing thread ends only after acknowledgement, which follows the receiver, so after
    // the joins both messages are already recorded.
    if (server) {
      EXPECT_EQ(server->taken().size(), 2u) << "round " << round;
    }
  }
}

// The same big-endian helper as in the hand-over message tests.
std::string u32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

TEST(SingleInstance, OversizedTruncatedOrMalformedHandOversAreRefusedWithoutAcknowledgement) {
  RuntimeFolder runtime;
  const InstanceChannel channel = runtime.channel();
  Server server(listening_fd(hand_over_or_listen(channel, {"/", {"brinmorwrite"}}, 2s)));
  // Over the size limit, a header claiming 40 bytes with only 5 behind it, and a 10-byte frame
  // whose field claims 100.
  const std::vector<std::string> refused{
      u32(kMaxHandOverBytes + 1) + "x",
      u32(40) + "short",
      u32(10) + u32(100) + "/w",
  };
  // "" means each connection was closed with no acknowledgement, the short frame only after the
  // listener stops waiting for the missing bytes.
  for (const auto& bytes : refused) EXPECT_EQ(answer_to(channel.socket_path, bytes), "");
  const auto received = server.taken();
  ASSERT_EQ(received.size(), refused.size());
  for (const auto& message : received) EXPECT_FALSE(message);
  // The listener still serves a well-formed launch afterwards.
  auto role = hand_over_or_listen(channel, {"/", {"brinmorwrite"}}, 2s);
  ASSERT_TRUE(role) << role.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*role));
}

TEST(SingleInstance, AProcessOfAnotherUserIsRefusedEvenWhenItCanReachTheSocket) {
  // Changing to another user in the child needs root.
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  TempFolder open;
  ::chmod(open.path.c_str(), 0755);
  // Built by hand in a 0755 folder with a 0777 socket, which instance_channel itself would refuse,
  // so only the check on the peer's user can turn it away.
  const InstanceChannel channel{open.path, open / "instance.sock", open / "instance.lock"};
  Server server(listening_fd(hand_over_or_listen(channel, {"/", {"brinmorwrite"}}, 2s)));
  ::chmod(channel.socket_path.c_str(), 0777);

  const std::string frame = *encode_hand_over({"/", {"brinmorwrite", "/etc/shadow"}});
  // The child only makes system calls: other threads may hold the allocator's lock.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group is changed first, because after setuid the process can no longer change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = connect_to(channel.socket_path);
    if (fd < 0) ::_exit(4);
    ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    // Exit code 0 only when no acknowledgement byte arrives.
    char reply = 0;
    ::_exit(::recv(fd, &reply, 1, 0) == 1 ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: acknowledged, 3: could not change user, 4: could not connect";
  const auto received = server.taken();
  ASSERT_EQ(received.size(), 1u);
  // The listener records a refusal naming another user rather than a HandOver.
  ASSERT_FALSE(received[0]);
  EXPECT_NE(received[0].error().find("another user"), std::string::npos);
}

}  // namespace
}  // namespace brinmor
