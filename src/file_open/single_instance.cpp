/*
 * Makes one process per user the running copy and lets later launches pass it their working folder
 * and arguments. instance_channel picks and checks a private folder. hand_over_or_listen, under an
 * flock on the lock file, either connects and runs the launch side of the R, G, A exchange in
 * hand_over, or replaces the socket and returns it listening. serve_later_launches then accepts
 * connections and runs serve_one_launch for each on a detached thread, at most
 * kMaxConcurrentHandOvers at once, counted in a LaunchesInService shared with those threads.
 */
#include "file_open/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "documents/file_descriptor.hpp"
#include "documents/os_error.hpp"

namespace brinmor {
namespace {

using documents::Descriptor;

// Hand-overs served at once; later connections wait in the backlog.
constexpr int kMaxConcurrentHandOvers = 16;

std::string os_error(std::string_view doing, int code = errno) {
  return std::string(doing) + ": " + documents::io_error_message(code);
}

std::expected<void, std::string> check_private_folder(const std::string& folder) {
  // An existing folder keeps its own mode, so the ownership and mode checks below run either way.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(os_error("cannot create " + folder));
  struct stat info {};
  // lstat rather than stat, so a symbolic link at this path fails the folder test instead of being
  // followed.
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(os_error("cannot inspect " + folder));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(folder + " is not a folder");
  if (info.st_uid != ::getuid()) return std::unexpected(folder + " belongs to another user");
  if ((info.st_mode & 077) != 0) return std::unexpected(folder + " is open to other users");
  return {};
}

sockaddr_un socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies the terminating NUL too; instance_channel has already refused paths that do not fit in
  // sun_path.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

void set_time_limits(int fd, std::chrono::milliseconds patience) {
  timeval limit{};
  // 1500 ms becomes 1 s and 500000 µs; zero turns both limits off, so calls then wait without
  // bound.
  limit.tv_sec = static_cast<time_t>(patience.count() / 1000);
  limit.tv_usec = static_cast<suseconds_t>((patience.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // SO_PEERCRED gives the uid of the connected process; a failed query counts as another user.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Fills `out` whole; the error names the cause (the time limit, an early end).
std::expected<void, std::string> receive_all(int fd, std::string& out, std::size_t size) {
  // Reading resumes after what out already holds, so read_hand_over reads the header and then only
  // the remaining size - 4 bytes into the same string.
  std::size_t have = out.size();
  out.resize(size);
  while (have < size) {
    const ssize_t got = ::recv(fd, out.data() + have, size - have, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(os_error("reading a hand-over"));
    if (got == 0) return std::unexpected(std::string("a hand-over that ended early"));
    have += static_cast<std::size_t>(got);
  }
  return {};
}

std::expected<HandOver, std::string> read_hand_over(int fd) {
  if (!peer_is_this_user(fd)) return std::unexpected(std::string("refused a hand-over from another user"));
  std::string frame;
  if (auto read = receive_all(fd, frame, kHandOverHeaderBytes); !read) return std::unexpected(read.error());
  // The size is checked against kMaxHandOverBytes before the string is grown to it.
  auto size = hand_over_frame_size(frame);
  if (!size) return std::unexpected(size.error());
  if (auto read = receive_all(fd, frame, *size); !read) return std::unexpected(read.error());
  return decode_hand_over(frame);
}

// The next byte from the peer, or errno (0: the peer closed the connection).
std::expected<char, int> receive_byte(int fd) {
  char byte = 0;
  ssize_t got;
  do {
    got = ::recv(fd, &byte, 1, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return std::unexpected(errno);
  if (got == 0) return std::unexpected(0);
  return byte;
}

std::expected<HandedOver, std::string> hand_over(int fd, const std::string& frame, std::chrono::milliseconds patience) {
  const std::string unanswered = "the running copy did not take the hand-over";
  // Words a failed answer: a byte other than the expected one, a closed connection, the time limit
  // (in whole seconds, so 2500 ms reads "2 s"), or another error.
  const auto failed = [&](const std::expected<char, int>& answer) -> std::string {
    if (answer) return unanswered + ": it answered out of turn";
    if (answer.error() == 0) return unanswered + ": it closed the connection";
    if (answer.error() == EAGAIN || answer.error() == EWOULDBLOCK) {
      return unanswered + " within " + std::to_string(patience.count() / 1000) + " s";
    }
    return os_error(unanswered, answer.error());
  };
  if (!peer_is_this_user(fd)) return std::unexpected(std::string("the hand-over socket belongs to another user"));
  if (!send_all(fd, frame)) return std::unexpected(os_error(unanswered));
  const auto read = receive_byte(fd);
  // Up to here patience bounds the wait; if the launch gives up, the copy sees no G and drops the
  // hand-over.
  if (read != kFrameRead) return std::unexpected(failed(read));
  // The copy acts once it has this, so from here on the launch waits as
  // long as that takes: failing now would report files that then open.
  set_time_limits(fd, std::chrono::milliseconds(0));
  if (!send_all(fd, std::string_view(&kGoAhead, 1))) return std::unexpected(os_error(unanswered));
  const auto acted = receive_byte(fd);
  if (acted != kActedOn) return std::unexpected(failed(acted));
  return HandedOver{};
}

std::expected<ListeningSocket, std::string> take_socket_over(const InstanceChannel& channel) {
  // Runs only under the lock and after connect failed, so the file removed is one no copy listens
  // on.
  if (::unlink(channel.socket_path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(os_error("cannot replace " + channel.socket_path));
  }
  Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.fd < 0) return std::unexpected(os_error("cannot create the hand-over socket"));
  const sockaddr_un address = socket_address(channel.socket_path);
  if (::bind(listener.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.fd, 16) != 0) {
    return std::unexpected(os_error("cannot listen on " + channel.socket_path));
  }
  // std::exchange leaves -1 in the wrapper and hands the descriptor to the ListeningSocket.
  return ListeningSocket{std::exchange(listener.fd, -1)};
}

void serve_one_launch(int fd, const HandOverReceiver& receive) {
  auto message = read_hand_over(fd);
  if (message) {
    // A launch whose patience ran out while this copy was busy or stopped
    // has reported failure and closed: its files must not open after all.
    const bool still_waiting = send_all(fd, std::string_view(&kFrameRead, 1)) && receive_byte(fd) == kGoAhead;
    if (!still_waiting) message = std::unexpected(std::string("a later launch gave up before its hand-over was taken"));
  }
  const bool taken = message.has_value();
  // receive gets every outcome, failures included; the A follows only a taken hand-over, after
  // receive has returned.
  receive(std::move(message));
  if (taken) send_all(fd, std::string_view(&kActedOn, 1));
}

struct LaunchesInService {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
};

}  // namespace

std::expected<InstanceChannel, std::string> instance_channel(const std::string& identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // XDG_RUNTIME_DIR is used only when it is an absolute path; otherwise uid 1000 and identifier x
  // give /tmp/x-1000.
  const std::string folder = runtime != nullptr && runtime[0] == '/'
                                 ? std::string(runtime) + "/" + identifier
                                 : "/tmp/" + identifier + "-" + std::to_string(::getuid());
  if (auto usable = check_private_folder(folder); !usable) return std::unexpected(usable.error());
  InstanceChannel channel{folder, folder + "/instance.sock", folder + "/instance.lock"};
  if (channel.socket_path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    return std::unexpected("the hand-over socket's path is too long: " + channel.socket_path);
  }
  return channel;
}

std::expected<LaunchRole, std::string> hand_over_or_listen(const InstanceChannel& channel, const HandOver& message,
                                                           std::chrono::milliseconds patience) {
  // Encoding comes first, so an oversized argument list fails before the lock is taken.
  auto frame = encode_hand_over(message);
  if (!frame) return std::unexpected(frame.error());
  // O_NOFOLLOW refuses a symbolic link placed at the lock path.
  Descriptor lock(::open(channel.lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.fd < 0) return std::unexpected(os_error("cannot open " + channel.lock_path));
  int locked;
  do {
    locked = ::flock(lock.fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return std::unexpected(os_error("cannot lock " + channel.lock_path));

  Descriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (peer.fd < 0) return std::unexpected(os_error("cannot create the hand-over socket"));
  set_time_limits(peer.fd, patience);
  const sockaddr_un address = socket_address(channel.socket_path);
  // The lock stays held during the hand-over, so launches that start together hand over one at a
  // time.
  if (::connect(peer.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    auto handed = hand_over(peer.fd, *frame, patience);
    if (!handed) return std::unexpected(handed.error());
    return *handed;
  }
  // No socket, or one that nobody listens on any more: ours to take. The lock
  // is held until the new socket listens, and released on return.
  if (errno == ENOENT || errno == ECONNREFUSED) {
    auto listening = take_socket_over(channel);
    if (!listening) return std::unexpected(listening.error());
    return *listening;
  }
  return std::unexpected(os_error("cannot reach the running copy"));
}

void serve_later_launches(int listening_socket, const HandOverReceiver& receive, std::chrono::milliseconds patience) {
  // Each launch is served on its own thread, so a client that connects and
  // says nothing holds up no other launch.
  const auto in_service = std::make_shared<LaunchesInService>();
  for (;;) {
    {
      std::unique_lock lock(in_service->mutex);
      // Waiting before accept keeps extra connections in the listen backlog rather than in
      // threads.
      in_service->changed.wait(lock, [&] { return in_service->count < kMaxConcurrentHandOvers; });
    }
    Descriptor peer(::accept4(listening_socket, nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // These mean the socket was closed or no longer listens, which ends serving.
      if (errno == EINVAL || errno == EBADF || errno == ENOTSOCK) break;
      receive(std::unexpected(os_error("cannot accept a later launch")));
      // Out of descriptors, most likely: wait for some to come back.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    set_time_limits(peer.fd, patience);
    {
      std::lock_guard lock(in_service->mutex);
      // Counted before the thread starts, so the final wait cannot miss a launch whose thread has
      // not run yet.
      ++in_service->count;
    }
    // The lambda holds fd and a shared_ptr copy, keeping the mutex alive while the last thread
    // unlocks it after waking the final wait.
    auto serve = [in_service, &receive, fd = std::exchange(peer.fd, -1)] {
      serve_one_launch(fd, receive);
      ::close(fd);
      std::lock_guard lock(in_service->mutex);
      --in_service->count;
      in_service->changed.notify_all();
    };
    try {
      std::thread(serve).detach();
    } catch (const std::system_error&) {
      // Run inline it still closes fd and lowers the count.
      serve();  // no thread to spare: serve it here
    }
  }
  // `receive` is the caller's: every launch in service finishes with it first.
  std::unique_lock lock(in_service->mutex);
  in_service->changed.wait(lock, [&] { return in_service->count == 0; });
}

}  // namespace brinmor
