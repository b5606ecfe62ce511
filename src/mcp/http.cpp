#include "mcp/http.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "automation/os_error.hpp"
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

void handle_http_request(const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader& read_body, Bridge& bridge) {
  if (request.has_header("Content-Length")) {
    // A declared length over the limit is refused without reading it.
    const auto declared = request.get_header_value<std::uint64_t>("Content-Length");
    if (declared > kMaxHttpBody) return refuse(response, Refusal{413, "Request too large"});
  }
  std::string body;
  bool too_large = false;
  const bool complete = read_body([&](const char* data, std::size_t length) {
    if (body.size() + length > kMaxHttpBody) {
      too_large = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  if (!complete || too_large) return refuse(response, Refusal{413, "Request too large"});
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

std::optional<std::uint32_t> parse_hex(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<std::uint32_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

// "0100007F:B88A": the address as the kernel holds it, then the port.
bool endpoint_matches(std::string_view field, in_addr_t address, int port) {
  const auto colon = field.find(':');
  if (colon == std::string_view::npos) return false;
  const auto host = parse_hex(field.substr(0, colon));
  const auto number = parse_hex(field.substr(colon + 1));
  return host && number && *host == address && static_cast<int>(*number) == port;
}

}  // namespace

std::optional<unsigned> loopback_peer_uid(const std::string& peer_address, int peer_port,
                                          const std::string& local_address, int local_port) {
  in_addr peer{};
  in_addr local{};
  if (::inet_pton(AF_INET, peer_address.c_str(), &peer) != 1) return std::nullopt;
  if (::inet_pton(AF_INET, local_address.c_str(), &local) != 1) return std::nullopt;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local_end, remote_end, state, queues, timer, retransmits;
    unsigned uid = 0;
    if (!(fields >> slot >> local_end >> remote_end >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (endpoint_matches(local_end, peer.s_addr, peer_port) && endpoint_matches(remote_end, local.s_addr, local_port)) {
      return uid;
    }
  }
  return std::nullopt;
}

std::expected<void, std::string> set_http_enabled(Bridge& bridge, bool enabled) {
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
    std::string message = "Port " + std::to_string(bridge.port) + " is unavailable: " + os_error_text(error);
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
