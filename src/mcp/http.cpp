#include "mcp/http.hpp"

#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "documents/os_error.hpp"
#include "mcp/dispatcher.hpp"
#include "mcp/http_peer.hpp"

namespace brinmor {

// Connections are accepted here, checked for their user, and handed to a
// libmicrohttpd daemon that gives each one a thread of its own: a tool call
// may wait minutes for the page while holding nothing but that thread, and
// the connection cap bounds the threads. A pool with suspend/resume would
// still need one waiting thread per pending tool call.
struct HttpServer {
  using Clock = std::chrono::steady_clock;
  // An open connection, and by when its current request must have arrived
  // (none while the request is being answered).
  struct Arrival {
    int fd;
    std::optional<Clock::time_point> deadline;
  };

  int listener = -1;  // closed by the accept thread, under the mutex
  // Wakes the accept thread from a wait that no deadline ends.
  int wake = -1;
  MHD_Daemon* daemon = nullptr;
  Bridge* bridge = nullptr;  // kept alive by the accept thread, which outlives the daemon
  int connection_cap = 0;

  std::mutex mutex;
  std::condition_variable changed;
  int open_connections = 0;
  int requests_in_flight = 0;
  bool closing = false;   // switched off: accept no more
  bool stopping = false;  // the daemon is going: start no more requests
  // Left before the daemon closes the descriptor, so a cut never reaches a reused one.
  std::map<MHD_Connection*, Arrival> arrivals;
  // The accept thread waits with no deadline to keep: a deadline set
  // meanwhile must wake it.
  bool waits_without_deadline = false;

  ~HttpServer() {
    if (wake >= 0) ::close(wake);
  }
};

namespace {

constexpr const char* kPlainText = "text/plain; charset=UTF-8";
constexpr int kListenBacklog = 4096;
constexpr int kMaxConnections = 1024;
// Descriptors kept for the rest of the program (its windows, files and pipes).
constexpr rlim_t kReservedDescriptors = 256;
// Request line and headers must fit in this, with the connection's buffers.
constexpr std::size_t kConnectionMemory = 64 * 1024;
// Answers this long or longer go out chunked.
constexpr std::size_t kChunkedAnswer = 32 * 1024;
// How much of a refused body is still read and dropped: closing a connection
// with unread input makes the kernel reset it, and the client may then never
// see the 413.
constexpr std::uint64_t kMaxDrainedBody = 4 * kMaxHttpBody;

struct Refusal {
  unsigned status;
  std::string_view text;
  bool allow_post = false;
};

constexpr Refusal kTooLarge{413, "Request too large"};

// One request on a connection, from its headers to its answer.
struct Exchange {
  std::string body;
  std::uint64_t received = 0;
};

std::shared_ptr<Bridge> shared_bridge(Bridge& bridge) {
  if (auto owned = bridge.weak_from_this().lock()) return owned;
  // A Bridge not owned by a shared_ptr must outlive the transport on its own.
  return std::shared_ptr<Bridge>(std::shared_ptr<Bridge>(), &bridge);
}

int connection_cap() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxConnections;
  if (limit.rlim_cur <= 2 * kReservedDescriptors) return 16;
  return static_cast<int>(std::min<rlim_t>(kMaxConnections, limit.rlim_cur - kReservedDescriptors));
}

std::optional<std::string_view> first_header(MHD_Connection* connection, const char* name) {
  // Names compare without regard to case; the first in arrival order wins.
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

std::optional<Refusal> check_request(MHD_Connection* connection, std::string_view path, std::string_view method,
                                     std::uint16_t port) {
  const std::string port_text = std::to_string(port);
  const std::string local_host = "127.0.0.1:" + port_text;
  const std::string named_host = "localhost:" + port_text;
  const auto host = first_header(connection, "Host");
  if (!host || (*host != local_host && *host != named_host)) return Refusal{403, "Forbidden host"};
  const auto origin = first_header(connection, "Origin");
  if (origin && *origin != "http://" + local_host && *origin != "http://" + named_host) {
    return Refusal{403, "Forbidden origin"};
  }
  if (path != "/" && path != "/mcp") return Refusal{404, "Brinmor Write's MCP endpoint is /mcp"};
  if (method != "POST") return Refusal{405, "POST JSON-RPC messages to /mcp", true};
  return std::nullopt;
}

std::uint64_t declared_length(MHD_Connection* connection) {
  const auto text = first_header(connection, "Content-Length");
  std::uint64_t length = 0;
  if (text) std::from_chars(text->data(), text->data() + text->size(), length);
  return length;
}

MHD_Result queue(MHD_Connection* connection, unsigned status, MHD_Response* response) {
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, "Server", "libmicrohttpd");
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Result refuse(MHD_Connection* connection, const Refusal& refusal) {
  MHD_Response* response = MHD_create_response_from_buffer(refusal.text.size(), const_cast<char*>(refusal.text.data()),
                                                           MHD_RESPMEM_PERSISTENT);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", kPlainText);
  if (refusal.allow_post) MHD_add_response_header(response, "Allow", "POST");
  return queue(connection, refusal.status, response);
}

ssize_t read_answer(void* answer, std::uint64_t at, char* buffer, std::size_t room) {
  const auto& text = *static_cast<const std::string*>(answer);
  if (at >= text.size()) return MHD_CONTENT_READER_END_OF_STREAM;
  const std::size_t length = std::min<std::size_t>(room, text.size() - at);
  std::memcpy(buffer, text.data() + at, length);
  return static_cast<ssize_t>(length);
}

void free_answer(void* answer) { delete static_cast<std::string*>(answer); }

MHD_Result answer_json(MHD_Connection* connection, std::string text) {
  MHD_Response* response = nullptr;
  if (text.size() < kChunkedAnswer) {
    response = MHD_create_response_from_buffer(text.size(), text.data(), MHD_RESPMEM_MUST_COPY);
  } else {
    // No length given: the daemon sends it chunked.
    auto* owned = new std::string(std::move(text));
    response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024, read_answer, owned, free_answer);
    if (response == nullptr) delete owned;
  }
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", "application/json");
  return queue(connection, 200, response);
}

MHD_Result begin_request(HttpServer& server, MHD_Connection* connection, const char* url, const char* method,
                         void** context) {
  auto exchange = std::make_unique<Exchange>();
  {
    std::lock_guard lock(server.mutex);
    // Switched off: a connection kept open from before brings no new request.
    if (server.closing || server.stopping) return MHD_NO;
    ++server.requests_in_flight;
  }
  *context = exchange.release();
  // Everything is decided from the headers, before any of the body is read.
  if (const auto refusal = check_request(connection, url, method, server.bridge->port)) {
    return refuse(connection, *refusal);
  }
  if (declared_length(connection) > kMaxDrainedBody) return refuse(connection, kTooLarge);
  return MHD_YES;
}

bool take_body(Exchange& exchange, const char* data, std::size_t size) {
  exchange.received += size;
  if (exchange.received > kMaxDrainedBody) return false;
  if (exchange.received <= kMaxHttpBody) {
    exchange.body.append(data, size);
  } else {
    std::string().swap(exchange.body);
  }
  return true;
}

// Called under the mutex.
void wake_accept_thread(HttpServer& server) {
  server.waits_without_deadline = false;
  server.changed.notify_all();
  const std::uint64_t one = 1;
  (void)!::write(server.wake, &one, sizeof one);
}

// Called under the mutex when a connection gets a deadline.
void deadline_set(HttpServer& server) {
  if (server.waits_without_deadline) wake_accept_thread(server);
}

// By when the connection's current request must have arrived whole; none while it is answered.
void expect_arrival(HttpServer& server, MHD_Connection* connection, std::optional<HttpServer::Clock::time_point> by) {
  std::lock_guard lock(server.mutex);
  const auto arrival = server.arrivals.find(connection);
  if (arrival == server.arrivals.end()) return;
  arrival->second.deadline = by;
  if (by) deadline_set(server);
}

HttpServer::Clock::time_point arrival_deadline() {
  return HttpServer::Clock::now() + std::chrono::seconds(kHttpArrivalSeconds);
}

MHD_Result finish_request(HttpServer& server, MHD_Connection* connection, Exchange& exchange) {
  // Arrived whole: however long the answer takes is ours, not the client's.
  expect_arrival(server, connection, std::nullopt);
  if (exchange.received > kMaxHttpBody) return refuse(connection, kTooLarge);
  // Held until the answer is queued: the next call runs after this one is answered.
  CallTurn turn = take_turn(server.bridge->calls);
  std::optional<std::string> answer = answer_text(exchange.body, *server.bridge, turn);
  std::string().swap(exchange.body);
  if (!answer) {
    return queue(connection, 202, MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT));
  }
  return answer_json(connection, std::move(*answer));
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                      const char* /*version*/, const char* upload_data, std::size_t* upload_size,
                      void** context) noexcept {
  auto& server = *static_cast<HttpServer*>(cls);
  try {
    if (*context == nullptr) return begin_request(server, connection, url, method, context);
    auto& exchange = *static_cast<Exchange*>(*context);
    if (*upload_size > 0) {
      const bool keep = take_body(exchange, upload_data, *upload_size);
      *upload_size = 0;
      return keep ? MHD_YES : MHD_NO;
    }
    return finish_request(server, connection, exchange);
  } catch (...) {
    // Out of memory in one request closes its connection, not the program.
    return MHD_NO;
  }
}

void on_request_done(void* cls, MHD_Connection* connection, void** context,
                     MHD_RequestTerminationCode /*why*/) noexcept {
  if (*context == nullptr) return;
  delete static_cast<Exchange*>(*context);
  *context = nullptr;
  auto& server = *static_cast<HttpServer*>(cls);
  expect_arrival(server, connection, arrival_deadline());
  std::lock_guard lock(server.mutex);
  --server.requests_in_flight;
  server.changed.notify_all();
}

void on_connection(void* cls, MHD_Connection* connection, void** /*socket_context*/,
                   MHD_ConnectionNotificationCode code) noexcept {
  auto& server = *static_cast<HttpServer*>(cls);
  std::lock_guard lock(server.mutex);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    try {
      if (info != nullptr) {
        server.arrivals.emplace(connection, HttpServer::Arrival{info->connect_fd, arrival_deadline()});
        deadline_set(server);
      }
    } catch (...) {
      // Out of memory: the stall timer still ends a silent client.
    }
    return;
  }
  server.arrivals.erase(connection);
  --server.open_connections;
  server.changed.notify_all();
}

// Cuts the connections whose request is overdue (their threads then see the
// end of input and close them); answers when the next one falls due, if any does.
std::optional<HttpServer::Clock::time_point> cut_overdue_arrivals(HttpServer& server) {
  const auto now = HttpServer::Clock::now();
  std::optional<HttpServer::Clock::time_point> next;
  for (auto& [connection, arrival] : server.arrivals) {
    if (!arrival.deadline) continue;
    if (*arrival.deadline <= now) {
      ::shutdown(arrival.fd, SHUT_RDWR);
      arrival.deadline.reset();
    } else if (!next || *arrival.deadline < *next) {
      next = arrival.deadline;
    }
  }
  return next;
}

// The target is compared as sent: "/%6Dcp" is not "/mcp".
std::size_t keep_escapes(void* /*cls*/, MHD_Connection* /*connection*/, char* text) noexcept {
  return std::strlen(text);
}

MHD_Daemon* start_daemon(HttpServer& server) {
  // The connection threads poll (select could not see descriptors past 1024).
  const unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC |
                         MHD_USE_NO_LISTEN_SOCKET;
  // The daemon's own cap only backs ours up: it counts connections a while
  // after they close, and past it a new one would be dropped.
  const unsigned daemon_cap = static_cast<unsigned>(2 * server.connection_cap);
  return MHD_start_daemon(flags, 0, nullptr, nullptr, &on_request, &server, MHD_OPTION_CONNECTION_LIMIT, daemon_cap,
                          MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_CONNECTION_TIMEOUT,
                          kHttpStallSeconds, MHD_OPTION_NOTIFY_COMPLETED, &on_request_done, &server,
                          MHD_OPTION_NOTIFY_CONNECTION, &on_connection, &server, MHD_OPTION_UNESCAPE_CALLBACK,
                          &keep_escapes, nullptr, MHD_OPTION_END);
}

// The endpoint reads and writes this user's files, and other accounts reach
// 127.0.0.1 too: a connection is kept only when its client's socket is
// found, still held, and owned by us.
bool from_this_user(int connection, const sockaddr_in& peer) {
  TcpEnds ends{peer, {}};
  socklen_t length = sizeof ends.local;
  if (::getsockname(connection, reinterpret_cast<sockaddr*>(&ends.local), &length) != 0) return false;
  const auto uid = loopback_peer_uid(ends);
  return uid && *uid == static_cast<unsigned>(::geteuid());
}

bool accept_failure_passes(int error) {
  switch (error) {
    case EINTR:
    case EAGAIN:  // the client left between the poll and the accept
    case ECONNABORTED:
    case EPROTO:
    case EPERM: return true;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      // Out of descriptors or memory: the waiting clients stay in the backlog.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return true;
    default: return false;
  }
}

void hand_over(HttpServer& server, int connection, const sockaddr_in& peer) {
  {
    std::lock_guard lock(server.mutex);
    ++server.open_connections;
  }
  if (MHD_add_connection(server.daemon, connection, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != MHD_YES) {
    std::lock_guard lock(server.mutex);
    --server.open_connections;
  }
}

// -1, waiting for ever, when nothing falls due.
int poll_limit_ms(std::optional<HttpServer::Clock::time_point> until) {
  if (!until) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - HttpServer::Clock::now()).count();
  return static_cast<int>(std::max<long>(left, 0));
}

void serve_connections(HttpServer& server) {
  for (;;) {
    std::optional<HttpServer::Clock::time_point> next_cut;
    {
      // Past the cap, new clients wait in the backlog rather than being dropped.
      std::unique_lock lock(server.mutex);
      for (;;) {
        next_cut = cut_overdue_arrivals(server);
        if (server.closing) return;
        server.waits_without_deadline = !next_cut;
        if (server.open_connections < server.connection_cap) break;
        if (next_cut) {
          server.changed.wait_until(lock, *next_cut);
        } else {
          server.changed.wait(lock);
        }
      }
    }
    pollfd waiting[2] = {{server.listener, POLLIN, 0}, {server.wake, POLLIN, 0}};
    if (::poll(waiting, 2, poll_limit_ms(next_cut)) <= 0) continue;
    if (waiting[1].revents != 0) {
      std::uint64_t count = 0;
      (void)!::read(server.wake, &count, sizeof count);
    }
    if (waiting[0].revents == 0) continue;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int connection = ::accept4(server.listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (connection < 0) {
      if (accept_failure_passes(errno)) continue;
      return;
    }
    bool kept = false;
    try {
      kept = length == sizeof peer && peer.sin_family == AF_INET && from_this_user(connection, peer);
    } catch (...) {
      // Out of memory while looking up the owner: refuse, as for a stranger.
    }
    if (!kept) {
      ::close(connection);
      continue;
    }
    hand_over(server, connection, peer);
  }
}

void run_http_accept_loop(const std::shared_ptr<HttpServer>& server, const std::shared_ptr<Bridge>& bridge) {
  ::pthread_setname_np(::pthread_self(), kHttpAcceptThreadName);
  serve_connections(*server);
  {
    // Requests already being served run to their end and are answered.
    std::unique_lock lock(server->mutex);
    ::close(server->listener);
    server->listener = -1;
    server->stopping = true;
    server->changed.wait(lock, [&] { return server->requests_in_flight == 0; });
  }
  MHD_stop_daemon(server->daemon);
  // A server that stopped on its own is no longer running; one that was
  // switched off has already left the record.
  std::lock_guard lock(bridge->http_mutex);
  if (bridge->http.server == server) bridge->http.server.reset();
}

void stop_accepting(HttpServer& server) {
  std::lock_guard lock(server.mutex);
  server.closing = true;
  wake_accept_thread(server);
  // The socket stops listening at once; the accept thread closes it.
  if (server.listener >= 0) ::shutdown(server.listener, SHUT_RDWR);
}

std::expected<int, int> listen_on_loopback(std::uint16_t port) {
  // Never blocks in accept, so overdue requests are cut on time.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) return std::unexpected(errno);
  // Only for a port whose old connections linger: a port another socket
  // listens on stays refused (no SO_REUSEPORT).
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, kListenBacklog) != 0) {
    const int error = errno;
    ::close(listener);
    return std::unexpected(error);
  }
  return listener;
}

}  // namespace

std::expected<void, std::string> switch_http_transport(Bridge& bridge, bool enabled) {
  std::lock_guard lock(bridge.http_mutex);
  if (!enabled) {
    const std::shared_ptr<HttpServer> running = std::move(bridge.http.server);
    bridge.http.server.reset();
    bridge.http.last_error.reset();
    if (running) stop_accepting(*running);
    return {};
  }
  if (bridge.http.server) return {};

  auto unavailable = [&](int error) -> std::expected<void, std::string> {
    std::string message =
        "Port " + std::to_string(bridge.port) + " is unavailable: " + documents::io_error_message(error);
    bridge.http.last_error = message;
    return std::unexpected(std::move(message));
  };
  const auto listener = listen_on_loopback(bridge.port);
  if (!listener) return unavailable(listener.error());
  auto server = std::make_shared<HttpServer>();
  server->listener = *listener;
  server->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (server->wake < 0) {
    const int error = errno;
    ::close(server->listener);
    return unavailable(error);
  }
  server->bridge = &bridge;
  server->connection_cap = connection_cap();
  server->daemon = start_daemon(*server);
  if (server->daemon == nullptr) {
    const int error = errno != 0 ? errno : ENOMEM;
    ::close(server->listener);
    return unavailable(error);
  }
  try {
    std::thread([server, owner = shared_bridge(bridge)] { run_http_accept_loop(server, owner); }).detach();
  } catch (const std::system_error& error) {
    MHD_stop_daemon(server->daemon);
    ::close(server->listener);
    return unavailable(error.code().value());
  }
  bridge.http.server = server;
  bridge.http.last_error.reset();
  return {};
}

}  // namespace brinmor
