/*
 * Runs start-up in a fixed order. It validates the arguments, prints any information text and
 * returns, parses the options, and claims stdout when stdio MCP is asked. It then builds the app
 * context on a large-stack thread, hands over to a running copy unless isolated, and finally
 * configures and runs the webview shell. The Bridge, open requests and document files are shared
 * pointers captured by the shell setup, the command dispatch and the handover worker. Every later
 * path leaves through exit_now or fail, with status 2 for bad options and 101 for start-up
 * failures.
 */
#include "launch/run_application.hpp"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "config/app_context.hpp"
#include "documents/text_codecs.hpp"
#include "file_open/single_instance.hpp"
#include "launch/core_scheme.hpp"
#include "launch/dispatcher.hpp"
#include "launch/launch_options.hpp"
#include "launch/program_paths.hpp"
#include "launch/second_launch.hpp"
#include "launch/task_pool.hpp"
#include "launch/window_document_commands.hpp"
#include "mcp/http.hpp"
#include "mcp/stdio.hpp"
#include "webview/shell.hpp"

namespace brinmor {
namespace {

// 8 MiB, the stack size given to the thread that builds the app context.
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

[[noreturn]] void exit_now(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Detached transport threads may still run; leave without static destructors.
  _exit(status);
}

// Prints the message on its own line to standard error, then ends the process without unwinding.
[[noreturn]] void fail(const std::string& message, int status) {
  std::cerr << message << '\n';
  exit_now(status);
}

// Runs build_app_context on a dedicated thread with the larger stack and waits for it. An
// exception thrown there is swallowed and leaves the context empty, which the caller reports as a
// failure. job lives in this frame, and the join before returning keeps it alive while the thread
// writes to it.
std::optional<config::AppContext> build_context_on_own_thread() {
  struct Job {
    std::optional<config::AppContext> context;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  // A captureless lambda converts to the plain function pointer pthread_create takes, and Job
  // travels through the void pointer.
  const int started = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        pthread_setname_np(pthread_self(), "create-context");
        try {
          static_cast<Job*>(data)->context = config::build_app_context();
        } catch (...) {
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) fail("brinmorwrite: cannot create the thread that creates the generated context", 101);
  pthread_join(thread, nullptr);
  return std::move(job.context);
}

// The app handle is set before HTTP is switched on. A failure to start HTTP is only logged, and
// the stdio server runs on a detached thread that shares the bridge.
void setup_application(const std::shared_ptr<Bridge>& bridge, bool http, bool stdio, const AppHandle& app) {
  set_app_handle(*bridge, app);
  if (http) {
    if (auto started = set_http_enabled(*bridge, true); !started) {
      std::cerr << "brinmorwrite: " << started.error() << std::endl;
    }
  }
  if (stdio) std::thread(run_stdio_server, bridge).detach();
}

// Long enough for a first launch that is still starting its window to take
// the arguments of the launches that raced it.
constexpr std::chrono::seconds kHandOverPatience{10};

// A later launch ends here once the running copy has taken its arguments;
// otherwise this copy listens for the launches after it.
void hand_over_or_serve(const std::string& identifier, const std::vector<std::string>& arguments,
                        const std::shared_ptr<Bridge>& bridge, const std::shared_ptr<FileOpenRequests>& requests,
                        TaskPool& tasks) {
  // Without a channel, this copy runs alone: it neither hands over nor listens.
  auto channel = instance_channel(identifier);
  if (!channel) {
    std::cerr << "brinmorwrite: later launches cannot reach this window: " << channel.error() << std::endl;
    return;
  }
  // The result is either HandedOver, meaning a running copy took these arguments and this one
  // exits with 0, or a ListeningSocket, meaning this copy serves the launches after it.
  auto role = hand_over_or_listen(*channel, HandOver{working_folder(), arguments}, kHandOverPatience);
  if (!role) fail("brinmorwrite: " + role.error(), 101);
  if (std::holds_alternative<HandedOver>(*role)) exit_now(0);
  // Serving occupies one pool worker for as long as serve_later_launches runs. A message that
  // fails to arrive is logged and skipped.
  tasks.spawn([socket = std::get<ListeningSocket>(*role).fd, bridge, requests] {
    RunningCopy copy{*requests, *bridge, webview::emit_app_event, webview::present_main_window};
    serve_later_launches(
        socket,
        [&copy](std::expected<HandOver, std::string> message) {
          if (!message) {
            std::cerr << "brinmorwrite: " << message.error() << std::endl;
            return;
          }
          handle_second_launch(copy, message->arguments, message->working_folder);
        },
        kHandOverPatience);
  });
}

}  // namespace

void run_application(int argc, char** argv) {
  // Each argument is checked as UTF-8 before anything else, so one bad argument ends the process
  // with 101, even next to --help.
  std::vector<std::string> arguments(argv, argv + argc);
  for (const auto& argument : arguments) {
    if (!documents::is_valid_utf8(argument)) fail("brinmorwrite: command-line arguments must be valid UTF-8", 101);
  }
  if (auto text = information_output(arguments)) {
    std::fwrite(text->data(), 1, text->size(), stdout);
    return;
  }
  auto parsed = parse_launch_options(arguments, read_environment_port());
  if (!parsed) fail(parsed.error(), 2);
  const LaunchOptions options = std::move(*parsed);
  // Happens right after parsing, before the context thread or any window is started.
  if (options.stdio) claim_stdout_for_mcp();

  auto context = build_context_on_own_thread();
  if (!context) fail("brinmorwrite: creating the application context failed", 101);
  // --new-window and --mcp both give every window a private data store and skip the
  // single-instance handover. Such a copy neither forwards its arguments nor serves other
  // launches.
  const bool isolated = options.new_window || options.stdio;
  if (isolated) {
    for (auto& window : context->windows) window.private_data_store = true;
  }

  // These records live in this frame, which the process leaves only through
  // exit_now, so the dispatch context may refer to them.
  auto bridge = std::make_shared<Bridge>(options.port, options.stdio, switch_http_transport);
  auto requests = std::make_shared<FileOpenRequests>();
  auto documents = std::make_shared<documents::DocumentFiles>();
  // This launch's own files are queued against this process's working folder before the window
  // exists, and the page later collects them through take_open_files.
  push_open_request(*requests, options.files, working_folder());

  // One worker serves later launches for as long as this copy runs.
  static TaskPool tasks(5);
  if (!isolated) hand_over_or_serve(context->identifier, arguments, bridge, requests, tasks);

  webview::ShellSetup setup;
  setup.context = std::move(*context);
  setup.schemes.emplace_back("brinmor-core", serve_core_request);
  setup.setup = [bridge, http = options.http, stdio = options.stdio](const AppHandle& app) {
    setup_application(bridge, http, stdio, app);
  };

  // Made once, then shared by every command call through the captured pointer.
  auto dispatch = window_dispatch_context(*requests, *bridge, tasks, documents);
  setup.commands = [dispatch](std::string_view name, json::Value command_arguments,
                              const webview::InvokeResponder& respond) {
    return dispatch_command(name, std::move(command_arguments), *dispatch, respond);
  };

  std::string reason;
  // Checked only after the handover, so a copy that handed over never touches the display.
  if (!webview::init_display(reason)) fail("brinmorwrite: " + reason, 101);
  const int code = webview::run_shell(std::move(setup));
  // The shell's return code becomes the exit status.
  exit_now(code);
}

}  // namespace brinmor
