#include "mcp/http.hpp"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "documents/os_error.hpp"
#include "mcp/dispatcher.hpp"

namespace brinmor {

struct HttpServer {
  httplib::Server server;
  std::atomic<bool> loop_ended{false};
};

namespace {

constexpr const char* kPlainText = "text/plain; charset=UTF-8";

// httplib's default pool has a fixed number of threads, and a tools/call may
// wait minutes for the page: every connection gets a thread of its own.
// The thread keeps the server alive, since the connection runs inside it.
struct ThreadPerConnection : httplib::TaskQueue {
  explicit ThreadPerConnection(std::shared_ptr<HttpServer> owner_) : owner(std::move(owner_)) {}
  void enqueue(std::function<void()> job) override {
    try {
      std::thread([owner = owner, job] { job(); }).detach();
    } catch (const std::system_error&) {
      job();  // out of threads: serve it here rather than drop the socket
    }
  }
  void shutdown() override {}
  std::shared_ptr<HttpServer> owner;
};

struct Refusal {
  int status;
  std::string text;
  bool allow_post = false;
};

std::shared_ptr<Bridge> shared_bridge(Bridge& bridge) {
  if (auto owned = bridge.weak_from_this().lock()) return owned;
  // A Bridge not owned by a shared_ptr must outlive the transport on its own.
  return std::shared_ptr<Bridge>(std::shared_ptr<Bridge>(), &bridge);
}

std::optional<std::string> first_header(const httplib::Request& request, const char* name) {
  // Headers compare names without regard to case and keep arrival order.
  const auto found = request.headers.find(name);
  if (found == request.headers.end()) return std::nullopt;
  return found->second;
}

std::optional<Refusal> check_request(const httplib::Request& request, std::uint16_t port) {
  // The endpoint reads and writes this user's files: other accounts on the
  // machine reach 127.0.0.1 too, so their connections are refused.
  const auto peer = loopback_peer_uid(request.remote_addr, request.remote_port, request.local_addr, request.local_port);
  if (!peer || *peer != static_cast<unsigned>(::geteuid())) return Refusal{403, "Forbidden user"};

  const std::string port_text = std::to_string(port);
  const std::string local_host = "127.0.0.1:" + port_text;
  const std::string named_host = "localhost:" + port_text;
  const auto host = first_header(request, "Host");
  if (!host || (*host != local_host && *host != named_host)) return Refusal{403, "Forbidden host"};
  const auto origin = first_header(request, "Origin");
  if (origin && *origin != "http://" + local_host && *origin != "http://" + named_host) {
    return Refusal{403, "Forbidden origin"};
  }
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (path != "/" && path != "/mcp") return Refusal{404, "Brinmor Write's MCP endpoint is /mcp"};
  if (request.method != "POST") return Refusal{405, "POST JSON-RPC messages to /mcp", true};
  return std::nullopt;
}

void refuse(httplib::Response& response, const Refusal& refusal) {
  response.status = refusal.status;
  if (refusal.allow_post) response.set_header("Allow", "POST");
  response.set_content(refusal.text, kPlainText);
}

void answer_body(const std::string& body, Bridge& bridge, httplib::Response& response) {
  std::optional<json::Value> answer;
  if (auto message = json::parse(body)) {
    answer = handle_message(*message, bridge);
  } else {
    answer = error_response(nullptr, kParseError, "Parse error: " + message.error());
  }
  if (!answer) {
    response.status = 202;
    return;
  }
  response.status = 200;
  response.set_content(json::write(*answer), "application/json");
}

// How much of a refused body is still read and dropped: closing a connection
// with unread input makes the kernel reset it, and the client may then never
// see the 413.
constexpr std::uint64_t kMaxDrainedBody = 4 * kMaxHttpBody;

void handle_http_request(const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader& read_body, Bridge& bridge) {
  // Without a length or chunked coding an HTTP/1.1 request has no body;
  // reading one would wait for the client to close.
  if (!request.has_header("Content-Length") && !request.has_header("Transfer-Encoding")) {
    return answer_body("", bridge, response);
  }
  if (request.has_header("Content-Length") &&
      request.get_header_value<std::uint64_t>("Content-Length") > kMaxDrainedBody) {
    return refuse(response, Refusal{413, "Request too large"});
  }
  std::string body;
  std::uint64_t received = 0;
  const bool complete = read_body([&](const char* data, std::size_t length) {
    received += length;
    if (received <= kMaxHttpBody) body.append(data, length);
    return received <= kMaxDrainedBody;
  });
  if (!complete || received > kMaxHttpBody) return refuse(response, Refusal{413, "Request too large"});
  answer_body(body, bridge, response);
}

void configure(HttpServer& http, const std::shared_ptr<HttpServer>& owner, const std::shared_ptr<Bridge>& bridge) {
  httplib::Server& server = http.server;
  const std::uint16_t port = bridge->port;
  // Without SO_REUSEPORT (httplib's default) a second copy could bind the
  // same port and take half the connections instead of being told it is taken.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  std::weak_ptr<HttpServer> weak_owner = owner;
  server.new_task_queue = [weak_owner] { return new ThreadPerConnection(weak_owner.lock()); };
  // One request per connection: a refused request's unread body must never
  // be taken for a second request on the same connection.
  server.set_keep_alive_max_count(1);
  // The checks come before the body is read, also before "100 Continue".
  server.set_expect_100_continue_handler([port](const httplib::Request& request, httplib::Response& response) {
    if (const auto refusal = check_request(request, port)) {
      refuse(response, *refusal);
      return refusal->status;
    }
    return 100;
  });
  server.set_pre_routing_handler([port](const httplib::Request& request, httplib::Response& response) {
    if (const auto refusal = check_request(request, port)) {
      refuse(response, *refusal);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Post(".*", [bridge](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& read_body) {
    handle_http_request(request, response, read_body, *bridge);
  });
}

void run_http_accept_loop(const std::shared_ptr<HttpServer>& http, const std::shared_ptr<Bridge>& bridge) {
  http->server.listen_after_bind();
  http->loop_ended = true;
  // A server that stopped on its own is no longer running; one that was
  // switched off has already left the record.
  std::lock_guard lock(bridge->http_mutex);
  if (bridge->http.server == http) bridge->http.server.reset();
}

void stop_server(HttpServer& http) {
  // httplib's stop() does nothing until listening has begun; wait for that
  // (or for the loop's end) so the socket is really closed on return.
  while (!http.server.is_running() && !http.loop_ended) std::this_thread::yield();
  http.server.stop();
}

int bind_error(std::uint16_t port) {
  // httplib does not report why binding failed; repeat the bind to learn it.
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return errno;
  int yes = 1;
  ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int error = EADDRINUSE;
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = errno;
  } else if (::listen(probe, 1) != 0) {
    error = errno;
  }
  ::close(probe);
  return error;
}

}  // namespace

std::optional<unsigned> loopback_peer_uid(const std::string& peer_address, int peer_port,
                                          const std::string& local_address, int local_port) {
  in_addr peer{};
  in_addr local{};
  if (::inet_pton(AF_INET, peer_address.c_str(), &peer) != 1) return std::nullopt;
  if (::inet_pton(AF_INET, local_address.c_str(), &local) != 1) return std::nullopt;
  // Ask the kernel's socket table for exactly the client's socket (its local
  // end is the peer address), rather than reading the whole table.
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST;
  query.request.sdiag_family = AF_INET;
  query.request.sdiag_protocol = IPPROTO_TCP;
  query.request.idiag_states = ~0u;
  query.request.id.idiag_sport = htons(static_cast<std::uint16_t>(peer_port));
  query.request.id.idiag_dport = htons(static_cast<std::uint16_t>(local_port));
  query.request.id.idiag_src[0] = peer.s_addr;
  query.request.id.idiag_dst[0] = local.s_addr;
  query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  const int socket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (socket < 0) return std::nullopt;
  std::optional<unsigned> uid;
  alignas(nlmsghdr) char answer[8192];
  if (::send(socket, &query, sizeof query, 0) == static_cast<ssize_t>(sizeof query)) {
    const ssize_t length = ::recv(socket, answer, sizeof answer, 0);
    const auto* message = reinterpret_cast<const nlmsghdr*>(answer);
    if (length > 0 && NLMSG_OK(message, static_cast<unsigned>(length)) && message->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
      uid = static_cast<const inet_diag_msg*>(NLMSG_DATA(message))->idiag_uid;
    }
  }
  ::close(socket);
  return uid;
}

std::expected<void, std::string> switch_http_transport(Bridge& bridge, bool enabled) {
  std::lock_guard lock(bridge.http_mutex);
  if (!enabled) {
    const std::shared_ptr<HttpServer> running = std::move(bridge.http.server);
    bridge.http.server.reset();
    bridge.http.last_error.reset();
    if (running) stop_server(*running);
    return {};
  }
  if (bridge.http.server) return {};

  const auto owner = shared_bridge(bridge);
  auto http = std::make_shared<HttpServer>();
  configure(*http, http, owner);
  auto unavailable = [&](int error) -> std::expected<void, std::string> {
    std::string message = "Port " + std::to_string(bridge.port) + " is unavailable: " + documents::io_error_message(error);
    bridge.http.last_error = message;
    return std::unexpected(std::move(message));
  };
  if (!http->server.bind_to_port("127.0.0.1", bridge.port)) return unavailable(bind_error(bridge.port));
  try {
    std::thread([http, owner] { run_http_accept_loop(http, owner); }).detach();
  } catch (const std::system_error& error) {
    http->loop_ended = true;
    http->server.stop();
    return unavailable(error.code().value());
  }
  bridge.http.server = http;
  bridge.http.last_error.reset();
  return {};
}

}  // namespace brinmor
