#include "mcp/stdio.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>

#include "documents/text_codecs.hpp"
#include "mcp/dispatcher.hpp"

namespace brinmor {
namespace {

std::atomic<int> claimed_stdout{-1};

bool is_white_space(char32_t code) {
  return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
         (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F || code == 0x205F ||
         code == 0x3000;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // the client has gone; the next answer may fare better
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The line feed goes separately: appending it could copy an answer of many
// megabytes.
void write_line(StdioOutput& output, std::string_view text) {
  std::lock_guard lock(output.lock);
  write_all(output.fd, text);
  write_all(output.fd, "\n");
}

// For a line that could not even be held: answered like one that could not be read.
void answer_out_of_memory(StdioOutput& output) {
  try {
    write_line(output, write_answer(error_response(nullptr, kInternalError, kOutOfMemory)));
  } catch (const std::bad_alloc&) {
    // Not even that fits: the line goes unanswered.
  }
}

void start_line_thread(std::string line, const std::shared_ptr<Bridge>& bridge,
                       const std::shared_ptr<StdioOutput>& output) {
  // Taken on the reader, so that calls run in the order their lines came.
  auto turn = std::make_shared<CallTurn>(take_turn(bridge->calls));
  // Shared, so that the line is still there when no thread could take it.
  const auto job = std::make_shared<const std::string>(std::move(line));
  try {
    std::thread([job, bridge, output, turn] { handle_stdio_line(*job, *bridge, *output, std::move(*turn)); }).detach();
  } catch (const std::exception&) {
    // Out of threads, or of memory for one: answer on the reader rather than lose the line.
    handle_stdio_line(*job, *bridge, *output, std::move(*turn));
  }
}

// Input bytes not yet handed out as lines.
struct PendingInput {
  std::string bytes;
  std::size_t scanned = 0;  // bytes already searched for a line feed
  bool dropping = false;    // skipping to the end of a line too long to hold
};

// Adds what was read to the pending line. A line too long to hold is dropped,
// and answered as out of memory once its end arrives.
void take_input(PendingInput& pending, std::string_view bytes, StdioOutput& output) {
  while (!bytes.empty()) {
    if (pending.dropping) {
      const auto feed = bytes.find('\n');
      if (feed == std::string_view::npos) return;
      bytes.remove_prefix(feed + 1);
      pending.dropping = false;
      answer_out_of_memory(output);
      continue;
    }
    try {
      pending.bytes.append(bytes);
      return;
    } catch (const std::bad_alloc&) {
      std::string().swap(pending.bytes);
      pending.scanned = 0;
      pending.dropping = true;
    }
  }
}

// Hands each whole pending line to a thread of its own; false when a line is
// not UTF-8, which ends the input.
bool start_lines(PendingInput& pending, const std::shared_ptr<Bridge>& bridge,
                 const std::shared_ptr<StdioOutput>& output) {
  std::size_t start = 0;
  for (std::size_t feed = pending.bytes.find('\n', pending.scanned); feed != std::string::npos;
       feed = pending.bytes.find('\n', start)) {
    std::string_view line(pending.bytes.data() + start, feed - start);
    start = feed + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!documents::is_valid_utf8(line)) return false;
    if (is_blank_line(line)) continue;
    try {
      start_line_thread(std::string(line), bridge, output);
    } catch (const std::bad_alloc&) {
      answer_out_of_memory(*output);
    }
  }
  pending.bytes.erase(0, start);
  pending.scanned = pending.bytes.size();
  return true;
}

}  // namespace

void claim_stdout_for_mcp() {
  if (claimed_stdout.load() >= 0) return;
  const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return;
  std::fflush(stdout);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  claimed_stdout.store(copy);
}

int mcp_output_fd() {
  const int fd = claimed_stdout.load();
  return fd >= 0 ? fd : STDOUT_FILENO;
}

bool is_blank_line(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    const auto byte = static_cast<unsigned char>(line[i]);
    std::size_t length = 1;
    char32_t code = byte;
    if (byte >= 0xF0) {
      length = 4, code = byte & 0x07;
    } else if (byte >= 0xE0) {
      length = 3, code = byte & 0x0F;
    } else if (byte >= 0xC0) {
      length = 2, code = byte & 0x1F;
    }
    for (std::size_t k = 1; k < length && i + k < line.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
    }
    if (!is_white_space(code)) return false;
    i += length;
  }
  return true;
}

void handle_stdio_line(const std::string& line, Bridge& bridge, StdioOutput& output, CallTurn turn) {
  try {
    if (const auto answer = answer_text(line, bridge, turn)) write_line(output, *answer);
  } catch (const std::bad_alloc&) {
    // Not even the error answer fits: this line goes unanswered, the server goes on.
  }
}

void run_stdio_loop(const std::shared_ptr<Bridge>& bridge, int input_fd, int output_fd) {
  const auto output = std::make_shared<StdioOutput>(output_fd);
  PendingInput pending;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(input_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) {
      take_input(pending, std::string_view(buffer, static_cast<std::size_t>(got)), *output);
      if (!start_lines(pending, bridge, output)) return;
      continue;
    }
    // End of input, an unreadable descriptor or a read error: a final line
    // without its line feed still counts.
    if (!pending.bytes.empty() || pending.dropping) {
      take_input(pending, "\n", *output);
      start_lines(pending, bridge, output);
    }
    return;
  }
}

void run_stdio_server(std::shared_ptr<Bridge> bridge) {
  run_stdio_loop(bridge, STDIN_FILENO, mcp_output_fd());
  if (const auto handle = app_handle(*bridge); handle && handle->request_exit) {
    handle->request_exit();
    return;
  }
  // No event loop to ask: leave at once without running destructors under
  // the line threads' feet.
  std::fflush(stdout);
  ::_exit(0);
}

}  // namespace brinmor
