/*
 * Drives the HTTP transport end to end over real loopback sockets: the fixture builds a bridge
 * around a fake page on a freshly found port and switches HTTP on, and each test writes raw
 * HTTP/1.1 bytes and checks the exact status, headers and body that come back. Requests go through
 * http_exchange, which writes from a background thread while the caller reads until the server
 * closes, and parse_reply splits the reply. The cases cover the order and wording of refusals,
 * body and header limits, Expect: 100-continue, switching on and off, port conflicts, keep-alive,
 * stall and dribble deadlines, one-at-a-time tool calls, memory exhaustion in a forked death test,
 * and connections from another account.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "fake_page.hpp"
#include "mcp/http.hpp"

namespace brinmor {
namespace {

using namespace std::chrono_literals;
using testing::FakePage;
using testing::PageCall;

// Replies are compared byte for byte, so the expected texts put object keys in alphabetical order
// ("id", "jsonrpc", "result"), as every expected reply in this file does.
const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string kPong = R"({"id":1,"jsonrpc":"2.0","result":{}})";

// Port 0 lets the kernel pick a port. SO_REUSEADDR lets a port closed moments ago be bound again,
// but the bind still fails while another socket listens there, so this returns -1; the taken-port
// test relies on that.
int listening_socket(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Binds port 0, reads back the port the kernel assigned and closes the socket again. The port is
// free at that moment, but nothing holds it for the caller.
std::uint16_t free_port() {
  const int fd = listening_socket(0);
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Returns -1 when the connection is refused, for example once the server has stopped. The
// 30-second receive timeout makes a recv on a silent server fail instead of blocking, so
// read_to_end always returns.
int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  timeval limit{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

// A refused loopback connect is how the tests see that the listener is really gone after a
// switch-off.
bool accepts_connections(std::uint16_t port) {
  const int fd = connect_to(port);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// A status of 0 with no headers means the text did not start with "HTTP/1.1 " or had no blank line
// ending the head. header() returns one value stored under that lower-case name, or none.
struct Reply {
  int status = 0;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string raw;
  std::optional<std::string> header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::nullopt : std::optional(found->second);
  }
};

// The status is read from characters 9 to 11, so "HTTP/1.1 403 Forbidden" gives 403. The body is
// kept exactly as received, so a chunked reply still contains its chunk sizes, and a reply that
// starts with a 100 Continue parses as status 100.
Reply parse_reply(std::string raw) {
  Reply reply;
  reply.raw = raw;
  const auto head_end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || head_end == std::string::npos) return reply;
  reply.status = std::stoi(raw.substr(9, 3));
  // Skips the status line; each later line up to the blank one is split at its first colon.
  std::size_t at = raw.find("\r\n") + 2;
  while (at < head_end) {
    const auto end = raw.find("\r\n", at);
    const std::string line = raw.substr(at, end - at);
    const auto colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The value starts after any spaces that follow the colon, so "Host:  a" stores "a".
    reply.headers.emplace(name, line.substr(line.find_first_not_of(' ', colon + 1)));
    at = end + 2;
  }
  reply.body = raw.substr(head_end + 4);
  return reply;
}

// Stops when recv returns 0 because the peer closed, or fails, which includes the receive timeout
// set by connect_to. The caller therefore gets everything up to the close, or whatever came before
// 30 silent seconds.
std::string read_to_end(int fd) {
  std::string raw;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    raw.append(chunk, static_cast<std::size_t>(n));
  }
  return raw;
}

// Sends one raw request (the server closes after each) and reads the reply.
Reply http_exchange(std::uint16_t port, const std::string& request) {
  // A failed connect gives an empty Reply whose status is 0, which every status check then
  // rejects.
  const int fd = connect_to(port);
  if (fd < 0) return Reply{};
  // A refused request's body is not read: keep sending in the background.
  std::thread sender([fd, request] {
    // Sends from a second thread so that a refusal followed by a close, sent before the body has
    // been read, still reaches the reader. Otherwise a blocking send of a 16 MiB body would never
    // finish.
    std::string_view rest = request;
    while (!rest.empty()) {
      const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  });
  std::string raw = read_to_end(fd);
  ::shutdown(fd, SHUT_RDWR);
  // The shutdown of both directions just above makes any send still blocked in the sender fail.
  // Joining before close keeps the thread from writing to a descriptor that has been closed and
  // perhaps reused.
  sender.join();
  ::close(fd);
  return parse_reply(raw);
}

// Every string in headers must already end in "\r\n". Content-Length is always taken from the
// body, so an empty body gives "Content-Length: 0".
std::string request(const std::string& method, const std::string& target, const std::string& headers,
                    const std::string& body) {
  return method + " " + target + " HTTP/1.1\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// SetUp finds a free port, wraps the fake page in a bridge and switches HTTP on; host is the Host
// value the server accepts. TearDown ignores the result because some tests have already switched
// HTTP off.
class HttpTransport : public ::testing::Test {
 protected:
  void SetUp() override {
    port = free_port();
    bridge = testing::bridge_with_page(page, port, switch_http_transport);
    ASSERT_TRUE(set_http_enabled(*bridge, true));
    host = "127.0.0.1:" + std::to_string(port);
  }
  void TearDown() override { (void)set_http_enabled(*bridge, false); }

  // Every post carries the accepted Host line before any extra headers, so the host check always
  // passes.
  Reply post(const std::string& body, const std::string& headers = "") {
    return http_exchange(port, request("POST", "/mcp", "Host: " + host + "\r\n" + headers, body));
  }

  std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
  std::shared_ptr<Bridge> bridge;
  std::uint16_t port = 0;
  std::string host;
};

struct RequestCase {
  std::string method;
  std::string target;
  std::string headers;  // "{P}" stands for the port, "{Q}" for another port
  int status;
  std::string body;
};

// Replaces every "{P}" with the port and every "{Q}" with the port plus one; 3 is the length of
// each mark. With port 40000, "Host: localhost:{Q}" becomes "Host: localhost:40001".
std::string with_ports(std::string text, std::uint16_t port) {
  for (const auto& [mark, value] : {std::pair{"{P}", port}, std::pair{"{Q}", static_cast<std::uint16_t>(port + 1)}}) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
      text.replace(at, 3, std::to_string(value));
    }
  }
  return text;
}

TEST_F(HttpTransport, ChecksComeInOrderWithExactTexts) {
  const std::string local = "Host: 127.0.0.1:{P}\r\n";
  const std::vector<RequestCase> rows = {
      {"POST", "/mcp", local, 200, kPong},
      {"POST", "/mcp", "Host: localhost:{P}\r\n", 200, kPong},
      {"POST", "/mcp?session=x", local, 200, kPong},
      {"POST", "/", local, 200, kPong},
      {"POST", "/mcp", "Host: LOCALHOST:{P}\r\n", 403, "Forbidden host"},
      {"POST", "/mcp", "Host: 127.0.0.1\r\n", 403, "Forbidden host"},
      {"POST", "/mcp", "Host: [::1]:{P}\r\n", 403, "Forbidden host"},
      {"POST", "/mcp", "Host: localhost:{Q}\r\n", 403, "Forbidden host"},
      {"POST", "/mcp", "", 403, "Forbidden host"},
      {"POST", "/mcp", local + "Origin: http://localhost:{P}\r\n", 200, kPong},
      {"POST", "/mcp", local + "Origin: http://127.0.0.1:{P}\r\n", 200, kPong},
      {"POST", "/mcp", local + "Origin: null\r\n", 403, "Forbidden origin"},
      {"POST", "/mcp", local + "Origin: https://127.0.0.1:{P}\r\n", 403, "Forbidden origin"},
      {"POST", "/mcp", local + "Origin: http://127.0.0.1:{Q}\r\n", 403, "Forbidden origin"},
      {"POST", "/mcp", local + "origin: http://127.0.0.1:{P}\r\nOrigin: http://evil.example\r\n", 200, kPong},
      {"POST", "/mcp", "Host: evil\r\nOrigin: http://evil.example\r\n", 403, "Forbidden host"},
      {"POST", "/mcp/", local, 404, "Brinmor Write's MCP endpoint is /mcp"},
      {"POST", "/MCP", local, 404, "Brinmor Write's MCP endpoint is /mcp"},
      {"POST", "/%6Dcp", local, 404, "Brinmor Write's MCP endpoint is /mcp"},
      {"GET", "/other", local, 404, "Brinmor Write's MCP endpoint is /mcp"},
      {"GET", "/other", "Host: evil\r\n", 403, "Forbidden host"},
      {"GET", "/mcp", local, 405, "POST JSON-RPC messages to /mcp"},
      {"OPTIONS", "/mcp", local + "Origin: http://localhost:{P}\r\n", 405, "POST JSON-RPC messages to /mcp"},
      {"DELETE", "/mcp", local, 405, "POST JSON-RPC messages to /mcp"},
      {"HEAD", "/mcp", local, 405, ""},
  };
  for (const auto& row : rows) {
    // Only POST rows send the ping as their body; every other method sends an empty body.
    const auto reply = http_exchange(
        port, request(row.method, row.target, with_ports(row.headers, port), row.method == "POST" ? kPing : ""));
    const std::string label = row.method + " " + row.target + " " + row.headers;
    EXPECT_EQ(reply.status, row.status) << label << reply.raw;
    EXPECT_EQ(reply.body, row.body) << label;
    // Only a 200 reply is JSON and every refusal is plain text. Allow appears only on 405, and no
    // reply ever carries a CORS header.
    const bool json = row.status == 200;
    EXPECT_EQ(reply.header("content-type"), json ? "application/json" : "text/plain; charset=UTF-8") << label;
    EXPECT_EQ(reply.header("allow"), row.status == 405 ? std::optional<std::string>("POST") : std::nullopt) << label;
    EXPECT_FALSE(reply.header("access-control-allow-origin")) << label;
  }
}

TEST_F(HttpTransport, BodiesAnsweredOr202) {
  struct Row {
    std::string body;
    int status;
    std::string answer;
  };
  // Notifications alone, or an empty batch, give 202 with no body; a batch answers only its
  // requests. The "not json" message is built from json::parse itself, so the test follows the
  // parser's wording. A body of 128 nested arrays is a batch of one element, answered as one
  // Invalid request.
  const std::vector<Row> rows = {
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202, ""},
      {"[]", 202, ""},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"x"}])", 200, "[" + kPong + "]"},
      {"not json", 200,
       R"({"error":{"code":-32700,"message":"Parse error: )" + json::parse("not json").error() +
           R"("},"id":null,"jsonrpc":"2.0"})"},
      {"", 200,
       R"({"error":{"code":-32700,"message":"Parse error: EOF while parsing a value at line 1 column 1"},"id":null,"jsonrpc":"2.0"})"},
      {kPing + '\0' + "garbage", 200,
       R"({"error":{"code":-32700,"message":"Parse error: trailing characters at line 1 column 41"},"id":null,"jsonrpc":"2.0"})"},
      {std::string(128, '[') + std::string(128, ']'), 200,
       R"([{"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"}])"},
  };
  for (const auto& row : rows) {
    const auto reply = post(row.body);
    EXPECT_EQ(reply.status, row.status) << row.body;
    EXPECT_EQ(reply.body, row.answer) << row.body;
    // Only a reply that has a body also has a Content-Type, so a 202 must carry none.
    EXPECT_EQ(reply.header("content-type").has_value(), row.status == 200) << row.body;
  }
}

TEST_F(HttpTransport, BodyLimitIsSixteenMebibytes) {
  // Pads the ping with spaces up to exactly kMaxHttpBody bytes; the trailing whitespace still
  // parses, so this is answered and a single extra byte gets 413.
  const std::string exact = kPing + std::string(kMaxHttpBody - kPing.size(), ' ');
  EXPECT_EQ(post(exact).body, kPong);
  const auto over = post(exact + " ");
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.body, "Request too large");
  EXPECT_EQ(over.header("content-type"), "text/plain; charset=UTF-8");
  // A chunked body declares no length and is cut off while it is read.
  std::string chunked =
      "POST /mcp HTTP/1.1\r\nHost: " + host + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  const std::string piece(1024 * 1024, ' ');
  // Each chunk size "100000" is hexadecimal for 1 MiB, so 17 chunks make 17 MiB, past the sixteen
  // mebibytes the test's name states, with no Content-Length to reject up front.
  for (int i = 0; i < 17; ++i) chunked += "100000\r\n" + piece + "\r\n";
  chunked += "0\r\n\r\n";
  EXPECT_EQ(http_exchange(port, chunked).status, 413);
  // The host is refused before any of a large body is read.
  const auto refused = http_exchange(port, request("POST", "/mcp", "Host: evil\r\n", exact + " "));
  EXPECT_EQ(refused.status, 403) << refused.raw.substr(0, 200);
  EXPECT_EQ(refused.body, "Forbidden host");
}

TEST_F(HttpTransport, ExpectContinueOnlyAfterTheChecks) {
  for (const auto& [host_line, interim, status] :
       {std::tuple{"Host: " + host, true, 200}, std::tuple{std::string("Host: evil"), false, 403}}) {
    const int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    const std::string head = "POST /mcp HTTP/1.1\r\n" + host_line +
                             "\r\nContent-Length: " + std::to_string(kPing.size()) +
                             "\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    char first[64] = {};
    // "HTTP/1.1 100 Continue\r\n\r\n" is 21 + 4 = 25 bytes, so asking for 25 reads at most the
    // interim reply. A refusal instead starts straight with its final status line.
    const ssize_t n = ::recv(fd, first, 25, 0);
    ASSERT_GT(n, 0);
    const std::string start(first, static_cast<std::size_t>(n));
    EXPECT_EQ(start.rfind("HTTP/1.1 100 Continue", 0) == 0, interim) << start;
    std::string rest;
    if (interim) {
      ::send(fd, kPing.data(), kPing.size(), MSG_NOSIGNAL);
      rest = read_to_end(fd);
      // Drops anything left of the interim reply before the final status line, so parse_reply does
      // not read status 100.
      rest = rest.substr(rest.find("HTTP/1.1 "));
    } else {
      // The bytes already read belong to the final reply, so they go back in front of the rest.
      rest = start + read_to_end(fd);
    }
    ::close(fd);
    EXPECT_EQ(parse_reply(rest).status, status);
  }
}

TEST_F(HttpTransport, SwitchingRepeatsAndLeavesNothingListening) {
  // Turning on a server that is already running reports success and leaves it serving.
  EXPECT_TRUE(set_http_enabled(*bridge, true));  // already on: nothing changes
  EXPECT_EQ(post(kPing).body, kPong);
  ASSERT_TRUE(set_http_enabled(*bridge, false));
  EXPECT_FALSE(http_status(*bridge).running);
  // After the switch-off, both the status and a refused connect must show the server is down.
  EXPECT_FALSE(accepts_connections(port));
  // Straight off after on, many times over: the socket must be closed each time.
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(set_http_enabled(*bridge, true)) << i;
    ASSERT_TRUE(set_http_enabled(*bridge, false)) << i;
  }
  // Fifty quick on and off cycles must still leave the port refusing connections.
  EXPECT_FALSE(accepts_connections(port));
  ASSERT_TRUE(set_http_enabled(*bridge, true));
  EXPECT_EQ(post(kPing).body, kPong);
}

// How often the thread of this process named `name` has gone to sleep, or
// none while there is no such thread.
std::optional<long> sleeps_of_thread(const std::string& name) {
  // Each entry of /proc/self/task is one thread, and its comm file holds that thread's name.
  // voluntary_ctxt_switches counts how often the thread blocked; "voluntary_ctxt_switches:" is 24
  // characters long, and stol skips the tab that follows. If several threads share the name, the
  // last one read gives the count.
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return std::nullopt;
  std::optional<long> sleeps;
  while (const dirent* task = ::readdir(tasks)) {
    const std::string folder = std::string("/proc/self/task/") + task->d_name;
    std::string comm;
    std::getline(std::ifstream(folder + "/comm"), comm);
    if (comm != name) continue;
    std::ifstream status(folder + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sleeps = std::stol(line.substr(24));
    }
  }
  ::closedir(tasks);
  return sleeps;
}

// Mended fault: with no client at all, the accept thread still woke every
// kHttpArrivalSeconds to look for overdue requests.
TEST_F(HttpTransport, IdleAcceptThreadSleepsUntilAClientComes) {
  std::optional<long> before;
  // Waits up to 100 × 50 ms = 5 s for the accept thread to appear.
  for (int i = 0; i < 100 && !before; ++i) {
    std::this_thread::sleep_for(50ms);
    before = sleeps_of_thread(kHttpAcceptThreadName);
  }
  ASSERT_TRUE(before) << "no thread named " << kHttpAcceptThreadName;
  std::this_thread::sleep_for(1s);  // into its wait
  before = sleeps_of_thread(kHttpAcceptThreadName);
  // Any wake-up during these kHttpArrivalSeconds + 1 seconds would raise the count, so an
  // unchanged count means the thread stayed asleep.
  std::this_thread::sleep_for(std::chrono::seconds(kHttpArrivalSeconds + 1));
  EXPECT_EQ(sleeps_of_thread(kHttpAcceptThreadName), before);
  // Still answered at once.
  EXPECT_EQ(post(kPing).body, kPong);
}

TEST_F(HttpTransport, TakenPortIsReportedAndKeptUntilCleared) {
  // A second copy on the same port must fail rather than share it.
  auto second = std::make_shared<Bridge>(port, false, switch_http_transport);
  // The same text is expected from the failed enable and as last_error; it ends with the operating
  // system's own error text for a port in use.
  const std::string taken = "Port " + std::to_string(port) + " is unavailable: Address already in use (os error 98)";
  EXPECT_EQ(set_http_enabled(*second, true).error(), taken);
  EXPECT_EQ(http_status(*second).last_error, taken);
  EXPECT_FALSE(http_status(*second).running);
  // The bridge already on the port keeps serving while the second one fails.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(post(kPing).body, kPong);

  ASSERT_TRUE(set_http_enabled(*bridge, false));
  EXPECT_TRUE(set_http_enabled(*second, true));
  // A successful enable clears the error left by the earlier failure.
  EXPECT_EQ(http_status(*second).last_error, std::nullopt);
  EXPECT_TRUE(http_status(*second).running);
  ASSERT_TRUE(set_http_enabled(*second, false));

  // A plain listening socket now holds the port, so the fixture's bridge meets the same error when
  // it is switched on.
  const int other = listening_socket(port);
  ASSERT_GE(other, 0);
  EXPECT_EQ(set_http_enabled(*bridge, true).error(), taken);
  ASSERT_TRUE(set_http_enabled(*bridge, false));  // a disable clears the error
  EXPECT_EQ(http_status(*bridge).last_error, std::nullopt);
  ::close(other);
}

// Mended fault: a server whose accept loop ended on its own stayed recorded as running.
TEST_F(HttpTransport, ServerThatStopsOnItsOwnIsNotRunning) {
  // Looks through every open descriptor for a socket that is listening (SO_ACCEPTCONN) and bound
  // to the test's port. getsockopt fails on descriptors that are not sockets, so those are
  // skipped.
  int listener = -1;
  DIR* fds = ::opendir("/proc/self/fd");
  while (dirent* entry = ::readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    int accepting = 0;
    socklen_t size = sizeof accepting;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 && accepting &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && ntohs(address.sin_port) == port) {
      listener = fd;
    }
  }
  ::closedir(fds);
  ASSERT_GE(listener, 0);
  ::shutdown(listener, SHUT_RDWR);  // accept now fails, as on a dying socket
  // Waits up to 500 × 10 ms = 5 s for the server to notice that accept fails and record itself as
  // stopped.
  for (int i = 0; i < 500 && http_status(*bridge).running; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(http_status(*bridge).running);
  // Enabling again must start a fresh server rather than treat the stopped one as still running.
  ASSERT_TRUE(set_http_enabled(*bridge, true));
  EXPECT_EQ(post(kPing).body, kPong);
}

TEST_F(HttpTransport, WaitingToolCallsDoNotHoldUpOtherRequests) {
  // The page is loaded but answers only when released.
  std::atomic<bool> release{false};
  // Every tool call blocks inside the page until release is set, so each call stays open until
  // then.
  page->respond = [&](const PageCall&) -> std::optional<json::Value> {
    while (!release) std::this_thread::sleep_for(5ms);
    return json::Value{{"ok", true}, {"value", 1}};
  };
  std::vector<int> idle;
  // Sixteen connections that are opened and never send anything take up server connections for the
  // whole test.
  for (int i = 0; i < 16; ++i) idle.push_back(connect_to(port));
  constexpr int kCalls = 12;
  std::atomic<int> answered{0};
  std::vector<std::thread> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.emplace_back([&] {
      const auto reply = post(R"({"id":1,"method":"tools/call","params":{"name":"get_state"}})");
      // A tool's value arrives as JSON text inside a string, so its quotes are escaped in the
      // reply body, as the agent_control reply below shows.
      if (reply.body.find(R"(\"result\":1)") != std::string::npos) ++answered;
    });
  }
  // The calls reach the page one at a time: the first one holds the rest.
  for (int i = 0; i < 200 && page->seen_calls().empty(); ++i) std::this_thread::sleep_for(10ms);
  // The ping must be answered while the first call is held in the page and the other calls queue
  // behind it.
  EXPECT_EQ(post(kPing).body, kPong);
  EXPECT_EQ(answered, 0);  // every call was still waiting when the ping came back
  release = true;
  for (auto& call : calls) call.join();
  // Once released, all 12 calls must get their result.
  EXPECT_EQ(answered, kCalls);
  for (const int fd : idle) ::close(fd);
}

// Once concurrent requests ran their tools in the page side by side, and a
// call could start before the one that arrived ahead of it was answered.
TEST_F(HttpTransport, ToolCallsRunOneAtATimeWhateverConnectionBringsThem) {
  testing::OverlapCounter overlap;
  // most_in_page is expected to stay at 1, meaning no two calls were ever in the page together.
  page->respond = overlap.responder();
  constexpr int kCalls = 16;
  std::vector<std::string> bodies(kCalls);
  std::vector<std::thread> calls;
  for (int n = 0; n < kCalls; ++n) {
    calls.emplace_back([&, n] {
      // Each call sends its own n, and its reply must carry the result for that same n, so answers
      // are not swapped between connections.
      bodies[n] = post(R"({"id":1,"method":"tools/call","params":{"name":"get_state","arguments":{"n":)" +
                       std::to_string(n) + "}}}")
                      .body;
    });
  }
  for (auto& call : calls) call.join();
  for (int n = 0; n < kCalls; ++n) {
    EXPECT_NE(bodies[n].find(R"(\"result\":)" + std::to_string(n) + "}"), std::string::npos) << bodies[n];
  }
  EXPECT_EQ(overlap.most_in_page, 1);
}

TEST_F(HttpTransport, AgentControlCanSwitchItselfOff) {
  const auto reply =
      post(R"({"id":1,"method":"tools/call","params":{"name":"agent_control","arguments":{"enabled":false}}})");
  // The call that switches HTTP off still gets its answer on its own connection before the server
  // stops.
  EXPECT_EQ(reply.body,
            R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{\"http_enabled\":false}","type":"text"}]}})");
  EXPECT_FALSE(http_status(*bridge).running);
  EXPECT_FALSE(accepts_connections(port));
}

// Mended fault: a request on a connection kept open from before the switch-off
// was still served until the server got round to stopping.
TEST_F(HttpTransport, SwitchedOffServesNoNewRequestOnAConnectionKeptOpen) {
  // Has no Connection: close, so the connection stays open after the first answer and can carry a
  // second request.
  const std::string keep = "POST /mcp HTTP/1.1\r\nHost: " + host +
                           "\r\nContent-Length: " + std::to_string(kPing.size()) + "\r\n\r\n" + kPing;
  // Twenty rounds make it more likely that the switch-off lands at different moments relative to
  // the second request.
  for (int round = 0; round < 20; ++round) {
    if (round > 0) {
      ASSERT_TRUE(set_http_enabled(*bridge, true));
    }
    const int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, keep.data(), keep.size(), MSG_NOSIGNAL), static_cast<ssize_t>(keep.size()));
    std::string first;
    char chunk[4096];
    // Reads until the first pong has arrived, so the connection is known to be established and
    // served before the switch-off.
    while (first.find(kPong) == std::string::npos) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      ASSERT_GT(n, 0) << first;
      first.append(chunk, static_cast<std::size_t>(n));
    }
    ASSERT_TRUE(set_http_enabled(*bridge, false));
    (void)::send(fd, keep.data(), keep.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    const std::string after = read_to_end(fd);
    ::close(fd);
    // The second request, sent after the switch-off, must not be answered, whether the server
    // closed the connection or simply ignored it.
    EXPECT_EQ(after.find(kPong), std::string::npos) << "round " << round << ": " << after;
  }
}

// Mended fault: every connection was closed after one answer.
TEST_F(HttpTransport, KeepAliveServesEveryRequestOnOneConnection) {
  const std::string keep = "POST /mcp HTTP/1.1\r\nHost: " + host +
                           "\r\nContent-Length: " + std::to_string(kPing.size()) + "\r\n\r\n" + kPing;
  std::string pipelined;
  // All five requests go out in one send, pipelined, with no Connection: close, so one connection
  // must answer all of them.
  for (int i = 0; i < 5; ++i) pipelined += keep;
  const int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::send(fd, pipelined.data(), pipelined.size(), MSG_NOSIGNAL), static_cast<ssize_t>(pipelined.size()));
  // Half-closed after sending: every request is still answered.
  ::shutdown(fd, SHUT_WR);
  std::string raw = read_to_end(fd);
  ::close(fd);
  int answered = 0;
  // Each search starts one byte past the last match, so every pong is counted once.
  for (auto at = raw.find(kPong); at != std::string::npos; at = raw.find(kPong, at + 1)) ++answered;
  EXPECT_EQ(answered, 5) << raw;
  // No reply may announce that it will close the connection.
  EXPECT_EQ(raw.find("Connection: close"), std::string::npos) << raw;
}

// Mended fault: a half-closed request ran but was never answered.
TEST_F(HttpTransport, HalfClosedRequestIsAnswered) {
  const int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  // request() adds Connection: close; the write side is then shut, and the server must still
  // answer after reading the end of the stream.
  const std::string message = request("POST", "/mcp", "Host: " + host + "\r\n", kPing);
  ASSERT_EQ(::send(fd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
  ::shutdown(fd, SHUT_WR);
  const auto reply = parse_reply(read_to_end(fd));
  ::close(fd);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, kPong);
}

// Mended fault: headers were read without limit before any check.
TEST_F(HttpTransport, HeaderFloodIsCutOffEarly) {
  struct Flood {
    const char* name;
    // "many headers" sends complete header lines; "one endless header" never sends a line break,
    // so it keeps lengthening the X-Start value.
    std::string repeated;  // sent after the request line and Host until the server stops reading
  };
  const std::vector<Flood> floods = {
      {"many headers", "X-Flood: " + std::string(1000, 'a') + "\r\n"},
      {"one endless header", std::string(4096, 'b')},
  };
  for (const auto& flood : floods) {
    const int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    const std::string head = "POST /mcp HTTP/1.1\r\nHost: " + host + "\r\nX-Start: ";
    std::size_t sent = 0;
    std::string raw;
    // The reader thread drains whatever the server sends, so the server's own writes do not stall
    // while the main thread keeps sending.
    std::thread reader([&] { raw = read_to_end(fd); });
    // Sends the head once, then the flood over and over, until 64 MiB are sent or send fails
    // because the server closed. MSG_NOSIGNAL turns a write to the closed socket into an error
    // instead of SIGPIPE.
    for (std::string_view rest = head; sent < (64u << 20);) {
      const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
      rest.remove_prefix(static_cast<std::size_t>(n));
      if (rest.empty()) rest = flood.repeated;
    }
    ::shutdown(fd, SHUT_WR);
    reader.join();
    ::close(fd);
    // The kernel's socket buffers also take part of what is sent, so the bound of 16 MiB leaves
    // room well above what the server itself reads.
    EXPECT_LT(sent, 16u << 20) << flood.name << ": the server kept reading";
    // The server may close without a word or answer 431, and either passes.
    EXPECT_TRUE(raw.empty() || parse_reply(raw).status == 431) << flood.name << raw.substr(0, 200);
  }
  // After both floods, an ordinary request is still served.
  EXPECT_EQ(post(kPing).body, kPong);
}

TEST_F(HttpTransport, LargeAnswersAreChunked) {
  // Five guides come to well over 32 KiB.
  std::string batch = "[";
  for (int i = 0; i < 5; ++i) {
    // Builds a batch of five guide calls with ids 0 to 4.
    batch += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) +
             R"(,"method":"tools/call","params":{"name":"guide"}})";
  }
  batch += "]";
  const auto raw = post(batch).raw;
  const auto reply = parse_reply(raw);
  EXPECT_EQ(reply.status, 200);
  // The large answer is sent in chunks with no Content-Length, while a small answer like the pong
  // carries its exact length.
  EXPECT_EQ(reply.header("transfer-encoding"), "chunked");
  EXPECT_EQ(reply.header("content-length"), std::nullopt);
  EXPECT_EQ(post(kPing).header("content-length"), std::to_string(kPong.size()));
}

// A client that stalls is dropped at the deadline; a tool that keeps the
// answer waiting longer than that is not the client's stall.
TEST_F(HttpTransport, StallDeadlineDropsSilentClientsButNotSlowTools) {
  page->respond = [](const PageCall&) -> std::optional<json::Value> {
    // The tool takes kHttpStallSeconds + 2 seconds, which is longer than the stall deadline.
    std::this_thread::sleep_for(std::chrono::seconds(kHttpStallSeconds + 2));
    return json::Value{{"ok", true}, {"value", 1}};
  };
  Reply slow_tool;
  std::thread tool([&] { slow_tool = post(R"({"id":1,"method":"tools/call","params":{"name":"get_state"}})"); });
  const int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  // The client sends part of a request line and then stays silent, so the server should drop it at
  // the deadline.
  const std::string partial = "POST /mcp HTTP/1.1\r\nHost: ";
  ::send(fd, partial.data(), partial.size(), MSG_NOSIGNAL);
  const auto start = std::chrono::steady_clock::now();
  const std::string raw = read_to_end(fd);
  const auto waited = std::chrono::steady_clock::now() - start;
  ::close(fd);
  // The silent client must be closed no earlier than one second before the deadline and less than
  // five seconds after it.
  EXPECT_GE(waited, std::chrono::seconds(kHttpStallSeconds - 1));
  EXPECT_LT(waited, std::chrono::seconds(kHttpStallSeconds + 5)) << raw;
  tool.join();
  // The slow tool's client sent its whole request, so it must still get its answer after waiting
  // longer than the deadline.
  EXPECT_EQ(slow_tool.status, 200) << slow_tool.raw;
  EXPECT_NE(slow_tool.body.find(R"(\"result\":1)"), std::string::npos) << slow_tool.body;
}

// Mended fault: a client that sends a header line every few seconds never
// stalls, so enough of them held every connection and a real client waited
// for as long as they went on.
TEST(HttpTransportArrival, DribbledHeadsAreCutSoARealClientIsServedWhileTheyGoOn) {
  // So few descriptors make a connection cap of 16, which a few clients fill.
  rlimit saved{};
  // The limit is lowered only while the server starts, then restored before the assert, so a
  // failed enable does not leave the rest of the process under the lower limit.
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit few = saved;
  few.rlim_cur = 512;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  const std::uint16_t port = free_port();
  auto bridge = testing::bridge_with_page(std::make_shared<FakePage>(), port, switch_http_transport);
  const auto enabled = set_http_enabled(*bridge, true);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(enabled) << enabled.error();

  const std::string host = "127.0.0.1:" + std::to_string(port);
  std::vector<int> dribblers;
  // Twenty-four clients each send a request line and Host but never the blank line that ends the
  // head.
  for (int i = 0; i < 24; ++i) {
    const int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    const std::string half = "POST /mcp HTTP/1.1\r\nHost: " + host + "\r\n";
    ::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
    dribblers.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread dribble([&] {
    for (int tick = 0; !done; ++tick) {
      // Every 30 ticks of 100 ms, that is every 3 s, each of them sends one more header line, so
      // none ever goes silent long enough to stall.
      if (tick % 30 == 0) {
        for (const int fd : dribblers) ::send(fd, "X-Dribble: a\r\n", 14, MSG_NOSIGNAL);
      }
      std::this_thread::sleep_for(100ms);
    }
  });
  std::this_thread::sleep_for(300ms);  // the server takes the first 16 of them

  // The real client has to be served while all the dribblers are still active and the held
  // connections are full.
  const auto reply = http_exchange(port, request("POST", "/mcp", "Host: " + host + "\r\n", kPing));
  done = true;
  dribble.join();
  EXPECT_EQ(reply.status, 200) << reply.raw;
  EXPECT_EQ(reply.body, kPong);
  int closed = 0;
  for (const int fd : dribblers) {
    pollfd ended{fd, POLLIN, 0};
    char byte;
    // A dribbler counts as closed when its socket becomes readable within 200 ms and recv returns
    // end of stream or an error.
    if (::poll(&ended, 1, 200) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) ++closed;
    ::close(fd);
  }
  EXPECT_GE(closed, 16) << "the server made room by closing the dribbling clients it held";
  (void)set_http_enabled(*bridge, false);
}

// VmSize is given in KiB, so shifting by 10 gives bytes: "VmSize:  123456 kB" gives 123456 × 1024.
// stoull skips the leading spaces and stops at " kB".
std::uint64_t mapped_bytes() {
  std::ifstream status("/proc/self/status");
  std::uint64_t kib = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) kib = std::stoull(line.substr(7));
  }
  return kib << 10;
}

// Sends a 16 MiB request on a connection opened before the process's memory
// ran short, then lifts the limit and pings; exits 0 when the ping is answered.
[[noreturn]] void serve_a_large_body_past_a_memory_limit() {
  // One arena, so that threads do not reserve memory of their own.
  ::mallopt(M_ARENA_MAX, 1);
  // Runs inside the death test's child process, so setup failures end through _Exit with codes 2
  // to 4, distinct from 1, which means the final ping was not answered.
  auto page = std::make_shared<FakePage>();
  const std::uint16_t port = free_port();
  auto bridge = testing::bridge_with_page(page, port, switch_http_transport);
  if (!set_http_enabled(*bridge, true)) std::_Exit(2);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string large = request("POST", "/mcp", host, kPing + std::string(kMaxHttpBody - kPing.size(), ' '));
  // The connection is opened and one ping answered before the limit is set, so the connection and
  // the server's handling of it already exist when memory runs short.
  const int fd = connect_to(port);
  const std::string ping =
      "POST /mcp HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(kPing.size()) + "\r\n\r\n" + kPing;
  char answer[4096];
  if (fd < 0 || ::send(fd, ping.data(), ping.size(), MSG_NOSIGNAL) <= 0 || ::recv(fd, answer, sizeof answer, 0) <= 0)
    std::_Exit(3);

  rlimit address_space{};
  ::getrlimit(RLIMIT_AS, &address_space);
  const rlim_t lifted = address_space.rlim_cur;
  // Allows only 8 MiB more address space than is mapped now, too little to hold the 16 MiB body
  // that follows.
  address_space.rlim_cur = mapped_bytes() + (8u << 20);
  if (::setrlimit(RLIMIT_AS, &address_space) != 0) std::_Exit(4);
  // Answered or closed, the request may go either way; the program must not.
  for (std::string_view rest = large; !rest.empty();) {
    const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // Drains replies until the server closes or the 30-second receive timeout ends the wait.
  while (::recv(fd, answer, sizeof answer, 0) > 0) {
  }
  ::close(fd);
  // Restores the old address-space limit, and the process exits 0 only if a fresh ping is answered
  // afterwards.
  address_space.rlim_cur = lifted;
  ::setrlimit(RLIMIT_AS, &address_space);
  std::_Exit(http_exchange(port, request("POST", "/mcp", host, kPing)).body == kPong ? 0 : 1);
}

// Running out of memory in a request's thread must close that connection,
// never end the program ("terminate called after throwing std::bad_alloc").
TEST(HttpTransportMemory, RunningOutOfMemoryInARequestLeavesTheProgramServing) {
  // The "threadsafe" style re-runs the test binary to reach this death test instead of forking the
  // current process, which already has server threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern accepts any output on stderr; only the exit code 0 counts.
  EXPECT_EXIT(serve_a_large_body_past_a_memory_limit(), ::testing::ExitedWithCode(0), "");
}

// Runs `message` from another account (nobody) and returns what came back.
// With `close_at_once` the client closes right after sending, without reading.
std::string exchange_as_nobody(std::uint16_t port, const std::string& message, bool close_at_once) {
  // The child drops its group before its user, since once the user is nobody it may no longer
  // change its group. 65534 is the id the comment above calls nobody.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    // Both calls need root, which is why the test that uses this skips when not running as root.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(2);
    const int fd = connect_to(port);
    if (fd < 0) std::_Exit(3);
    ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    // Closes without reading, so the server may see the client gone before it looks up who owns
    // the connection.
    if (close_at_once) {
      ::close(fd);
      std::_Exit(0);
    }
    char chunk[4096];
    // Copies every received byte into the pipe; the parent reads until end of file, which comes
    // when the child exits and its write end closes.
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) {
      if (::write(pipe_fds[1], chunk, static_cast<std::size_t>(n)) != n) break;
    }
    std::_Exit(0);
  }
  ::close(pipe_fds[1]);
  std::string raw;
  char chunk[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;) raw.append(chunk, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Any failure in the child gives a text that is never empty, so the test's comparison with ""
  // fails.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed " + std::to_string(status);
  return raw;
}

// Mended faults: any account on the machine could drive the endpoint (and so
// read and write this user's files) through 127.0.0.1; refused only after its
// headers were read, it could hold memory; and a client that closed right
// after sending read as uid 0, so under root its request ran.
TEST_F(HttpTransport, ConnectionsFromAnotherUserAreClosedUnread) {
  // Every exchange as nobody must bring back nothing at all, meaning the connection was closed
  // without any reply.
  EXPECT_EQ(post(kPing).body, kPong);  // this user: no change
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string switch_off =
      request("POST", "/mcp", "Host: " + host + "\r\n",
              R"({"id":1,"method":"tools/call","params":{"name":"agent_control","arguments":{"enabled":false}}})");
  // Runs five attempts for each way of closing the client.
  for (const bool close_at_once : {false, true}) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      EXPECT_EQ(exchange_as_nobody(port, switch_off, close_at_once), "") << "close at once: " << close_at_once;
    }
    std::this_thread::sleep_for(200ms);
    // After a short pause the server must still be running, which shows the switch-off call from
    // nobody never ran.
    EXPECT_TRUE(http_status(*bridge).running) << "close at once: " << close_at_once;
    // The server must still answer this user after the attempts.
    EXPECT_EQ(post(kPing).body, kPong);
  }
}

}  // namespace
}  // namespace brinmor
