// Serves the embedded page files for host brinmorwrite.localhost and the core
// endpoint for host brinmor-core.localhost, on 127.0.0.1 only.
//
//   brinmor-page-server <port>     (0 picks a free port; the port is printed)
#include <charconv>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include <httplib.h>

#include "config/embedded_files.hpp"
#include "native_core/core_request.hpp"

namespace {

constexpr std::string_view kPageHost = "brinmorwrite.localhost";
constexpr std::string_view kCoreHost = "brinmor-core.localhost";

std::string host_name(const httplib::Request& request) {
  std::string host = request.get_header_value("Host");
  if (const auto colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
  return host;
}

void answer_core(const httplib::Request& request, httplib::Response& response) {
  brinmor::native_core::CoreRequest core{request.method, request.target, {}, request.body};
  for (const auto& [name, value] : request.headers) core.headers.push_back({name, value});
  const auto answer = brinmor::native_core::handle_core_request(core);
  response.status = answer.status;
  std::string content_type;
  for (const auto& header : answer.headers) {
    if (header.name == "Content-Type") {
      content_type = header.value;
    } else {
      response.set_header(header.name, header.value);
    }
  }
  response.set_content(answer.body, content_type);
}

void answer_page(const httplib::Request& request, httplib::Response& response) {
  if (request.method != "GET" && request.method != "HEAD") {
    response.status = 405;
    return;
  }
  const auto file = brinmor::config::serve_embedded_file(brinmor::config::embedded_page_files(), request.path);
  if (!file) {
    response.status = 404;
    return;
  }
  response.set_header("Cache-Control", "no-store");
  response.set_content(file->bytes, file->content_type);
}

void route(const httplib::Request& request, httplib::Response& response) {
  const auto host = host_name(request);
  if (host == kCoreHost) {
    answer_core(request, response);
  } else if (host == kPageHost) {
    answer_page(request, response);
  } else {
    response.status = 421;
    response.set_content("Unknown host", "text/plain");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  if (argc == 2) {
    const std::string_view text = argv[1];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc{} || end != text.data() + text.size() || port < 0 || port > 65535) port = -1;
  }
  if (port < 0) {
    std::fprintf(stderr, "usage: brinmor-page-server <port>   (0 picks a free port)\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);

  httplib::Server server;
  // Each core call is one small synchronous request: without these, Nagle's
  // algorithm and fresh connections every five requests dominate its cost.
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(100'000);
  server.Get(".*", route);
  server.Post(".*", route);
  server.Put(".*", route);
  server.Patch(".*", route);
  server.Delete(".*", route);
  server.Options(".*", route);
  const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound < 0) {
    std::fprintf(stderr, "brinmor-page-server: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("%d\n", bound);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
