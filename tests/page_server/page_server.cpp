// Serves the embedded page files for host brinmorwrite.localhost and the core
// endpoint for host brinmor-core.localhost, on 127.0.0.1 only.
//
//   brinmor-page-server <port>     (0 picks a free port; the port is printed)
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "config/embedded_files.hpp"
#include "native_core/core_request.hpp"

namespace {

constexpr std::string_view kPageHost = "brinmorwrite.localhost";
constexpr std::string_view kCoreHost = "brinmor-core.localhost";

struct Answer {
  unsigned status = 200;
  std::vector<brinmor::native_core::CoreHeader> headers;
  std::string body;
};

// A header that is absent comes back as an empty string.
std::string header_value(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value == nullptr ? std::string() : std::string(value);
}

// Cuts at the last colon to drop a port, so kPageHost followed by ":8080" still matches kPageHost.
// A missing Host header gives an empty name, which falls through to the 421 answer.
std::string host_name(MHD_Connection* connection) {
  std::string host = header_value(connection, "Host");
  if (const auto colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
  return host;
}

// Callback for MHD_get_connection_values, called once per request header with the CoreRequest's
// header vector as its opaque pointer. A null value becomes empty text, and MHD_YES keeps the
// iteration going.
MHD_Result collect_header(void* headers, MHD_ValueKind /*kind*/, const char* name, const char* value) {
  static_cast<std::vector<brinmor::native_core::CoreHeader>*>(headers)->push_back({name, value ? value : ""});
  return MHD_YES;
}

// Passes method, path, every request header and the gathered body to handle_core_request, then
// copies its status, headers and body into an Answer.
Answer answer_core(MHD_Connection* connection, const char* method, const char* path, std::string body) {
  brinmor::native_core::CoreRequest core{method, path, {}, std::move(body)};
  MHD_get_connection_values(connection, MHD_HEADER_KIND, &collect_header, &core.headers);
  auto answer = brinmor::native_core::handle_core_request(core);
  return Answer{static_cast<unsigned>(answer.status), std::move(answer.headers), std::move(answer.body)};
}

// Only GET and HEAD are served, from the embedded page files. no-store keeps the browser under
// test from reusing a cached copy of an earlier file.
Answer answer_page(std::string_view method, const char* path) {
  if (method != "GET" && method != "HEAD") return Answer{405, {}, {}};
  auto file = brinmor::config::serve_embedded_file(brinmor::config::embedded_page_files(), path);
  if (!file) return Answer{404, {}, {}};
  return Answer{
      200, {{"Cache-Control", "no-store"}, {"Content-Type", std::string(file->content_type)}}, std::move(file->bytes)};
}

// The Host header, not the path, chooses the handler.
Answer route(MHD_Connection* connection, const char* method, const char* path, std::string body) {
  const auto host = host_name(connection);
  if (host == kCoreHost) return answer_core(connection, method, path, std::move(body));
  if (host == kPageHost) return answer_page(method, path);
  return Answer{421, {{"Content-Type", "text/plain"}}, "Unknown host"};
}

// Each request's body is gathered, then answered whole.
MHD_Result on_request(void* /*cls*/, MHD_Connection* connection, const char* url, const char* method,
                      const char* /*version*/, const char* upload_data, std::size_t* upload_size,
                      void** context) noexcept {
  // libmicrohttpd calls this several times per request: first with *context null, then once per
  // body chunk, then with *upload_size 0 once the body is complete. The first call only allocates
  // the body buffer, and on_request_done frees it.
  try {
    if (*context == nullptr) {
      *context = new std::string();
      return MHD_YES;
    }
    auto& body = *static_cast<std::string*>(*context);
    if (*upload_size > 0) {
      body.append(upload_data, *upload_size);
      *upload_size = 0;
      return MHD_YES;
    }
    const Answer answer = route(connection, method, url, std::move(body));
    // MUST_COPY makes libmicrohttpd copy the body, since answer is destroyed when this function
    // returns.
    MHD_Response* response = MHD_create_response_from_buffer(answer.body.size(), const_cast<char*>(answer.body.data()),
                                                             MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    for (const auto& header : answer.headers)
      MHD_add_response_header(response, header.name.c_str(), header.value.c_str());
    const MHD_Result queued = MHD_queue_response(connection, answer.status, response);
    // This drops only this function's reference; a queued response lives on until it has been
    // sent.
    MHD_destroy_response(response);
    return queued;
  } catch (...) {
    // The callback is noexcept and called from C, so any exception becomes MHD_NO, which ends the
    // connection.
    return MHD_NO;
  }
}

// Runs once per request however it ended, and frees the body buffer. Deleting a null pointer does
// nothing.
void on_request_done(void* /*cls*/, MHD_Connection* /*connection*/, void** context,
                     MHD_RequestTerminationCode /*why*/) noexcept {
  delete static_cast<std::string*>(*context);
  *context = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  if (argc == 2) {
    const std::string_view text = argv[1];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars must consume the whole argument, so "80x" or an empty argument leaves port at -1
    // and prints the usage text.
    if (error != std::errc{} || end != text.data() + text.size() || port < 0 || port > 65535) port = -1;
  }
  if (port < 0) {
    std::fprintf(stderr, "usage: brinmor-page-server <port>   (0 picks a free port)\n");
    return 2;
  }
  // With SIGPIPE ignored, writing to a client that has already closed fails with an error instead
  // of killing the server.
  std::signal(SIGPIPE, SIG_IGN);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // One thread per connection, waiting with poll. The address from MHD_OPTION_SOCK_ADDR, bound to
  // loopback only, decides where the daemon listens.
  MHD_Daemon* daemon = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL,
                                        0, nullptr, nullptr, &on_request, nullptr, MHD_OPTION_SOCK_ADDR, &address,
                                        MHD_OPTION_NOTIFY_COMPLETED, &on_request_done, nullptr, MHD_OPTION_END);
  // Asking for the bound port covers port 0, where the kernel picks one. Printing it on a flushed
  // line lets the test run read the port before sending requests.
  const MHD_DaemonInfo* bound = daemon == nullptr ? nullptr : MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
  if (bound == nullptr) {
    std::fprintf(stderr, "brinmor-page-server: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("%d\n", bound->port);
  std::fflush(stdout);
  // Serves until the test run kills it.
  for (;;) ::pause();
}
