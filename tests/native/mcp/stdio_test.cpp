/*
 * Drives the stdio transport through pipes and checks, line by line, what a client reads back.
 * Session starts run_stdio_loop on a thread with one Pipe as its input and another as its output.
 * Tests write request lines into the input and pull answer lines with LineReader, which buffers
 * partial reads until a line feed arrives or a deadline passes. The parameterised tables pair each
 * odd input line with its exact expected answer, then send a ping to prove the loop is still
 * running. Further tests cover tool-call ordering against a FakePage, large bursts, address-space
 * limits in forked children, run_stdio_server reading descriptor 0, and claim_stdout_for_mcp
 * diverting stray output.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "fake_page.hpp"
#include "mcp/dispatcher.hpp"
#include "mcp/stdio.hpp"

namespace brinmor {
namespace {

using namespace std::chrono_literals;
using testing::FakePage;
using testing::PageCall;

// Owns both ends of a pipe and closes whichever are still open. Each end is -1 once closed, or
// from the start if pipe2 fails. O_CLOEXEC keeps both ends out of any program started by exec.
struct Pipe {
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) read_end = fds[0], write_end = fds[1];
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  // Resetting to -1 after closing lets an explicit close and the destructor both run without
  // closing a descriptor number that may since have been reused.
  void close_read() {
    if (read_end >= 0) ::close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
  int read_end = -1;
  int write_end = -1;
};

// Loops because write may take only part of the bytes, which pipes do once their capacity is full.
// A zero or negative count fails the test through ASSERT_GT, which returns from this void function
// with the rest unsent.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    ASSERT_GT(n, 0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads answer lines from the transport's output.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // Returns the next complete line without its line feed, or nullopt when the deadline passes,
  // poll fails or times out, or read hits end of file. Bytes after the first line feed stay in
  // buffer_ for the next call, so one read that brings several answers yields them one at a time.
  // The remaining time is recomputed before each poll, so limit bounds the whole call rather than
  // each wait: with 10s and a partial read at 4s, the next poll waits at most 6s.
  std::optional<std::string> next(std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const auto feed = buffer_.find('\n'); feed != std::string::npos) {
        std::string line = buffer_.substr(0, feed);
        buffer_.erase(0, feed + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[65536];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      // A read of 0 means every write end is closed, so no further line can arrive.
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  std::string buffer_;
};

// The transport's reader loop on pipes, as a client sees it.
struct Session {
  // The thread starts in the constructor body, after every member has been initialised in
  // declaration order, so both pipes and the reader exist before the loop touches them. Tests that
  // need a page pass in a bridge from bridge_with_page.
  explicit Session(std::shared_ptr<Bridge> bridge_ = std::make_shared<Bridge>(1, true)) : bridge(std::move(bridge_)) {
    loop = std::thread([this] { run_stdio_loop(bridge, input.read_end, output.write_end); });
  }
  // Closing the input's write end gives the loop end of input, which lets the join return, as
  // finish_input also relies on.
  ~Session() {
    input.close_write();
    if (loop.joinable()) loop.join();
  }
  void send(std::string_view bytes) { write_all(input.write_end, bytes); }
  // Needed when the last line has no line feed: only end of input tells the loop that the line is
  // complete.
  void finish_input() {
    input.close_write();
    loop.join();
  }
  std::shared_ptr<Bridge> bridge;
  Pipe input;
  Pipe output;
  // Declared after output, so output.read_end is already open when the reader copies it.
  LineReader answers{output.read_end};
  std::thread loop;
};

std::string ping(int id) { return R"({"id":)" + std::to_string(id) + R"(,"method":"ping"})"; }
// The exact answer text, with keys in the order the transport writes them: id, jsonrpc, result.
std::string pong(int id) { return R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":{}})"; }
// The answer to a JSON object that is not a request. Its id is null because none could be taken
// from it.
constexpr const char* kInvalid = R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})";

struct LineCase {
  const char* name;
  std::string bytes;     // one input line, line feed included
  std::string expected;  // the answer line, or "" for none
};

class StdioLines : public ::testing::TestWithParam<LineCase> {};

// Each line is followed by a ping: the next answer must be the line's own
// answer, or the ping's when the line has none.
TEST_P(StdioLines, AnswerThenSentinel) {
  Session session;
  session.send(GetParam().bytes);
  // An empty expected means the line must produce nothing. Since next returns lines in order, any
  // stray answer would then appear where pong(900) is expected.
  if (!GetParam().expected.empty()) {
    EXPECT_EQ(session.answers.next(), GetParam().expected);
  }
  session.send(ping(900) + "\n");
  EXPECT_EQ(session.answers.next(), pong(900));
}

// The lambda turns each row's name into the test's suffix. The rows cover blank lines of several
// kinds, a trailing carriage return, surrounding spaces and tabs that do not stop a ping being
// answered, batches, an empty batch and a notification with no answer, and parse errors whose
// message carries the parser's position. A NUL byte does not cut the line short: the parser still
// sees the bytes after it and reports trailing characters at column 25. Two rows build their
// expected text from json::parse's own error, so they follow the parser's wording.
INSTANTIATE_TEST_SUITE_P(
    Lines, StdioLines,
    ::testing::Values(
        LineCase{"empty_object", "{}\n", kInvalid}, LineCase{"spaces_and_tab", " \t \n", ""},
        LineCase{"empty", "\n", ""}, LineCase{"unicode_white_space", "\xc2\xa0\xe3\x80\x80\xe2\x80\xa8\n", ""},
        LineCase{"crlf", ping(1) + "\r\n", pong(1)}, LineCase{"surrounding_space", " " + ping(2) + "\t\n", pong(2)},
        LineCase{"empty_batch", "[]\n", ""},
        LineCase{"notification",
                 R"({"method":"ping"})"
                 "\n",
                 ""},
        LineCase{"batch", "[" + ping(3) + "," + ping(4) + "]\n", "[" + pong(3) + "," + pong(4) + "]"},
        LineCase{"not_json", "not json\n",
                 json::write(error_response(nullptr, kParseError, "Parse error: " + json::parse("not json").error()))},
        LineCase{
            "unfinished_object", "{\"id\":1\n",
            R"({"error":{"code":-32700,"message":"Parse error: EOF while parsing a value at line 1 column 8"},"id":null,"jsonrpc":"2.0"})"},
        LineCase{
            "nul_byte_does_not_end_the_json_text", ping(6) + '\0' + "garbage\n",
            R"({"error":{"code":-32700,"message":"Parse error: trailing characters at line 1 column 25"},"id":null,"jsonrpc":"2.0"})"},
        LineCase{"nbsp_is_not_json_space", "\xc2\xa0" + ping(5) + "\n",
                 json::write(error_response(nullptr, kParseError,
                                            "Parse error: " + json::parse("\xc2\xa0" + ping(5)).error()))}),
    [](const auto& row_info) { return std::string(row_info.param.name); });

// A line with a byte that is not valid UTF-8 ends the loop without an answer. The ping sent after
// it in the same write is never answered either.
TEST(Stdio, NonUtf8LineEndsInputWithoutAnswer) {
  Session session;
  session.send(ping(1) + "\n");
  EXPECT_EQ(session.answers.next(), pong(1));
  session.send("{\"id\":2,\"method\":\"ping\",\"x\":\"\xff\"}\n" + ping(3) + "\n");
  session.loop.join();  // the loop ends although the input is still open
  // 300 ms is enough here, because the loop has already ended and nothing can still be on its way.
  EXPECT_EQ(session.answers.next(300ms), std::nullopt);
}

TEST(Stdio, FinalLineWithoutLineFeedIsAnswered) {
  Session session;
  // No line feed: the text waits in the loop until finish_input closes the input.
  session.send(ping(7));
  session.finish_input();
  EXPECT_EQ(session.answers.next(), pong(7));
}

TEST(Stdio, PingOvertakesAToolCallWaitingForThePage) {
  auto page = std::make_shared<FakePage>();
  std::atomic<bool> release{false};
  // The responder spins until release is set, so the tool call cannot finish. A pong arriving
  // first therefore shows that ping is answered while the call still waits on the page.
  page->respond = [&](const PageCall&) -> std::optional<json::Value> {
    while (!release) std::this_thread::sleep_for(5ms);
    return json::Value{{"ok", true}, {"value", 1}};
  };
  Session session(testing::bridge_with_page(page));
  session.send(R"({"id":1,"method":"tools/call","params":{"name":"get_state"}})"
               "\n" +
               ping(2) + "\n");
  EXPECT_EQ(session.answers.next(), pong(2));
  release = true;
  // The page's value 1 comes back wrapped as text content {"result":1}.
  EXPECT_EQ(session.answers.next(),
            R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{\"result\":1}","type":"text"}]}})");
}

// Once each line's call raced the others to the page: an insert sent right
// after a select could run first and replace what was selected before.
TEST(Stdio, ToolCallsSentTogetherRunOneAtATimeInTheOrderSent) {
  auto page = std::make_shared<FakePage>();
  // The counter's responder is expected below to peak at one call inside the page at a time.
  testing::OverlapCounter overlap;
  page->respond = overlap.responder();
  Session session(testing::bridge_with_page(page));
  constexpr int kCalls = 40;
  std::string burst;
  // Each call carries its own index as argument n. Both the answer text and the page's record of
  // calls can then be checked against the order sent.
  for (int n = 0; n < kCalls; ++n) {
    burst += R"({"id":)" + std::to_string(n) +
             R"(,"method":"tools/call","params":{"name":"get_state","arguments":{"n":)" + std::to_string(n) + "}}}\n";
  }
  session.send(burst);
  for (int n = 0; n < kCalls; ++n) {
    const auto line = session.answers.next();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, R"({"id":)" + std::to_string(n) +
                         R"(,"jsonrpc":"2.0","result":{"content":[{"text":"{\"result\":)" + std::to_string(n) +
                         R"(}","type":"text"}]}})");
  }
  std::vector<int> order;
  // seen_calls gives the calls in the order the page received them. Matching it to 0..39 shows the
  // page ran them in sending order, not merely that the answers were written in order.
  for (const auto& call : page->seen_calls()) order.push_back(call.arguments["n"].get<int>());
  std::vector<int> sent(kCalls);
  for (int n = 0; n < kCalls; ++n) sent[n] = n;
  EXPECT_EQ(order, sent);
  EXPECT_EQ(overlap.most_in_page, 1);
}

// The burst is written from a separate thread, because the loop's answers fill the output pipe
// while input is still arriving. If this thread did the writing instead of reading, both sides
// would block.
TEST(Stdio, ManyLinesAtOnceGiveWholeAnswerLines) {
  Session session;
  std::string burst;
  constexpr int kLines = 200;
  for (int i = 0; i < kLines; ++i) burst += ping(i) + "\n";
  // One long line as well: lines have no length limit.
  const std::string pad(5 * 1024 * 1024, 'p');
  burst += R"({"id":"long","method":"ping","params":{"pad":")" + pad + "\"}}\n";
  std::thread writer([&] { session.send(burst); });
  // A set checks for distinct ids without assuming an order. kLines + 1 ids, each parsed from a
  // whole line, show that every answer arrived complete and unmixed.
  std::set<std::string> ids;
  // i runs to kLines inclusive so the long line's answer is taken as well.
  for (int i = 0; i <= kLines; ++i) {
    const auto line = session.answers.next();
    ASSERT_TRUE(line);
    const auto answer = json::parse(*line);
    ASSERT_TRUE(answer) << *line;
    // json::write keeps the quotes of a string id, hence the "\"long\"" lookup below.
    ids.insert(json::write((*answer)["id"]));
  }
  writer.join();
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kLines + 1));
  EXPECT_TRUE(ids.contains("\"long\""));
}

// One input line, built as it is written so that the sender never holds it.
struct LineRecipe {
  std::string head;
  std::string element;
  std::size_t count = 0;
  std::string separator;
  std::string tail;

  // Writes head, count copies of element joined by separator, then tail and a line feed. The
  // pending text is flushed whenever it reaches 64 KiB, so the sender's memory stays near one
  // chunk. For line_too_long_to_hold, each of the 6144 elements of 65536 bytes goes out in its own
  // write: 384 MiB in all.
  void send_to(int fd) const {
    std::string piece = head;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) piece += separator;
      piece += element;
      if (piece.size() >= 65536) {
        write_all(fd, piece);
        piece.clear();
      }
    }
    write_all(fd, piece + tail + "\n");
  }
};

struct BoundCase {
  const char* name;
  LineRecipe line;
  std::string expected;
  std::size_t headroom = 384u << 20;  // what the process may map beyond what it holds
};

// Lets gtest name a failing case instead of printing its recipe, whose element can be 64 KiB.
void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

// The first field of /proc/self/statm is the process's total virtual size in pages, the amount
// RLIMIT_AS limits. Multiplied by the page size, it gives bytes.
std::size_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The exact errors written when a batch's answer would pass 64 MiB, or when an allocation fails.
// Both carry a null id.
const std::string kTooLarge =
    R"({"error":{"code":-32603,"message":"Internal error: answer larger than 64 MiB"},"id":null,"jsonrpc":"2.0"})";
const std::string kOutOfMemory =
    R"({"error":{"code":-32603,"message":"Internal error: out of memory"},"id":null,"jsonrpc":"2.0"})";

class StdioUnderAMemoryLimit : public ::testing::TestWithParam<BoundCase> {};

// Under a limit on its address space the program once ended on the first
// large batch ("terminate called after throwing an instance of
// 'std::bad_alloc'"). Now each line gets an answer or an error, and the next
// line is still answered.
TEST_P(StdioUnderAMemoryLimit, AnswersAndGoesOn) {
  // The threadsafe style re-executes the test binary for the child. The child then does not
  // inherit other threads' state from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const BoundCase& c = GetParam();
  // The limit is set only inside the child, so the rest of the suite keeps its address space. It
  // is set after Session has started the loop thread, so headroom is what remains for reading and
  // answering the line.
  EXPECT_EXIT(
      {
        Session session;
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = mapped_bytes() + c.headroom;
        ::setrlimit(RLIMIT_AS, &limit);
        c.line.send_to(session.input.write_end);
        const auto first = session.answers.next(120s);
        session.send(ping(2) + "\n");
        const auto second = session.answers.next(30s);
        const bool expected = first == c.expected && second == pong(2);
        if (!expected) {
          // Prints at most 200 characters of each answer, since some answers would be megabytes
          // long.
          std::fprintf(stderr, "answers: %.200s / %.200s\n", first.value_or("(none)").c_str(),
                       second.value_or("(none)").c_str());
        }
        std::_Exit(expected ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Worked example for batch_of_ones: 3,000,000 elements at 80 bytes each is about 240,000,000 bytes
// of answer, well over 64 MiB (67,108,864), hence kTooLarge. The last row has no elements, so its
// line is just ping(5), and it leaves only 1 MiB of headroom.
INSTANTIATE_TEST_SUITE_P(
    Lines, StdioUnderAMemoryLimit,
    ::testing::Values(
        // Once 1.7 GB: each answer held a whole catalogue as a value.
        BoundCase{"tools_list_batch", {"[", R"({"id":1,"method":"tools/list"})", 40000, ",", "]"}, kTooLarge},
        // Once 2.3 GB for 80 bytes of answer per element.
        BoundCase{"batch_of_ones", {"[", "1", 3000000, ",", "]"}, kTooLarge},
        // More value than memory: each [] read costs far more than its 3 bytes.
        BoundCase{"batch_too_large_to_read", {"[", "[]", 15000000, ",", "]"}, kOutOfMemory},
        // More text than memory, before the line even ends.
        BoundCase{"line_too_long_to_hold",
                  {R"({"id":1,"method":"ping","params":")", std::string(65536, 'x'), 6144, "", "\"}"},
                  kOutOfMemory},
        // No room for a line thread's stack: the reader answers, and once
        // answered an empty line, the one it had handed to the thread.
        BoundCase{"no_room_for_a_thread", {ping(5), "", 0, "", ""}, pong(5), 1u << 20}),
    [](const auto& row_info) { return std::string(row_info.param.name); });

// The server's own entry point reads descriptor 0; give it a pipe there.
struct StdinFromPipe {
  StdinFromPipe() {
    // The original descriptor 0 is kept in saved and put back by the destructor, so later code
    // reads the real standard input again.
    saved = ::dup(STDIN_FILENO);
    ::dup2(pipe.read_end, STDIN_FILENO);
  }
  ~StdinFromPipe() {
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
  }
  // pipe is declared before saved, so it is constructed before the constructor body uses its read
  // end. It is destroyed only after descriptor 0 has been restored.
  Pipe pipe;
  int saved;
};

// The page never answers and the reply timeout is 30 s. run_stdio_server returning promptly
// therefore shows that end of input does not wait for the pending call, and it asks the page to
// exit exactly once.
TEST(StdioServer, EndOfInputAsksTheApplicationToExitWithoutWaitingForCalls) {
  auto page = std::make_shared<FakePage>();
  page->respond = [](const PageCall&) { return std::nullopt; };  // the page never answers
  auto bridge = testing::bridge_with_page(page);
  bridge->reply_timeout = 30s;
  StdinFromPipe stdin_pipe;
  write_all(stdin_pipe.pipe.write_end, R"({"id":1,"method":"tools/call","params":{"name":"get_state"}})"
                                       "\n");
  stdin_pipe.pipe.close_write();
  run_stdio_server(bridge);
  EXPECT_EQ(page->exit_requests, 1);
}

TEST(StdioServer, NonUtf8LineAsksTheApplicationToExit) {
  auto page = std::make_shared<FakePage>();
  auto bridge = testing::bridge_with_page(page);
  StdinFromPipe stdin_pipe;
  // The write end stays open, so only the invalid byte, not end of input, can make
  // run_stdio_server return.
  write_all(stdin_pipe.pipe.write_end, "\xff\n");  // the input stays open
  run_stdio_server(bridge);
  EXPECT_EQ(page->exit_requests, 1);
}

TEST(StdioServerDeathTest, WithoutAnApplicationTheProcessEndsWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With a bridge built without a page, end of input makes run_stdio_server end the process itself
  // with status 0. The _Exit(3) would give a different status if the call returned.
  EXPECT_EXIT(
      {
        StdinFromPipe stdin_pipe;
        stdin_pipe.pipe.close_write();
        run_stdio_server(std::make_shared<Bridge>(1, true));
        std::_Exit(3);  // not reached
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ClaimStdout, OnlyTheTransportWritesToTheOriginalStandardOutput) {
  Pipe out;
  Pipe err;
  // fork rather than a thread, because claiming stdout changes descriptors for the whole process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(out.write_end, STDOUT_FILENO);
    ::dup2(err.write_end, STDERR_FILENO);
    // Must keep the original stdout for mcp_output_fd and send printf output to descriptor 1's new
    // target, stderr. The child exits 0 only if its write to mcp_output_fd is whole and that
    // descriptor is above 2, i.e. a duplicate rather than stdout itself.
    claim_stdout_for_mcp();
    std::printf("stray library output\n");
    std::fflush(stdout);
    const std::string answer = pong(1) + "\n";
    const bool ok = ::write(mcp_output_fd(), answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    std::_Exit(ok && mcp_output_fd() > STDERR_FILENO ? 0 : 1);
  }
  // The parent drops its copies of the write ends, so each reader sees end of file once the child
  // has exited.
  out.close_write();
  err.close_write();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  LineReader stdout_lines(out.read_end);
  LineReader stderr_lines(err.read_end);
  EXPECT_EQ(stdout_lines.next(1s), pong(1));
  // Nothing else reached the original stdout: the stray printf went to stderr, as the next check
  // shows.
  EXPECT_EQ(stdout_lines.next(100ms), std::nullopt);
  EXPECT_EQ(stderr_lines.next(1s), "stray library output");
}

}  // namespace
}  // namespace brinmor
