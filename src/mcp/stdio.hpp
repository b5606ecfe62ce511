#pragma once
// MCP over standard input and output: one message or batch per line in, one
// answer per line out. Tool calls run and are answered in the order their
// lines came; other messages are answered as soon as they are read.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "automation/bridge.hpp"

namespace brinmor {

// Call first thing with --mcp, before GTK, WebKit or any child process can
// write: keeps a private copy of standard output for the transport and points
// descriptor 1 at standard error, so nothing else can corrupt the stream.
void claim_stdout_for_mcp();

// Where answers go: the private copy once claimed, else descriptor 1.
int mcp_output_fd();

struct StdioOutput {
  explicit StdioOutput(int fd_) : fd(fd_) {}
  std::mutex lock;  // one whole answer line at a time
  const int fd;
};

// The reader thread's body: reads standard input until it ends (or a line is
// not UTF-8), then asks the application to exit with status 0.
void run_stdio_server(std::shared_ptr<Bridge> bridge);

// The same loop over any pair of descriptors; returns when the input ends,
// without asking anything of the application.
void run_stdio_loop(const std::shared_ptr<Bridge>& bridge, int input_fd, int output_fd);

// A line thread's body: answers one line, writing at most one line, and
// then ends the line's turn, taken as it was read.
void handle_stdio_line(const std::string& line, Bridge& bridge, StdioOutput& output, CallTurn turn);

// True when the line holds nothing but Unicode white space (valid UTF-8 assumed).
bool is_blank_line(std::string_view line);

}  // namespace brinmor
