// brinmor-webkit-bench: runs one bench script inside the real window.
//
//   xvfb-run -a brinmor-webkit-bench [--timeout=SECONDS] SCRIPT.js
//
// The window is the product's own: the same shell, embedded page, core
// endpoint and command dispatcher, with a private data store. Once the page
// has loaded, SCRIPT.js is evaluated in it; its text must be an expression
// whose value is a function (it may be async). The function's result comes
// back through the command "bench_report" and is written to standard output:
// a string as it is, anything else as JSON. Exit status 0 on a result, 1 on a
// script error or timeout, 2 on a usage error, 101 without a display.
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/app_context.hpp"
#include "file_open/file_open_requests.hpp"
#include "json/json_text.hpp"
#include "launch/core_scheme.hpp"
#include "launch/dispatcher.hpp"
#include "launch/task_pool.hpp"
#include "launch/window_document_commands.hpp"
#include "webview/shell.hpp"

namespace {

using namespace brinmor;

constexpr const char* kUsage = "usage: brinmor-webkit-bench [--timeout=SECONDS] SCRIPT.js\n";
constexpr int kDefaultTimeoutSeconds = 600;

// Written once the run has an outcome; read when the loop has ended.
std::atomic<int> g_status{1};
std::atomic<bool> g_reported{false};
// Standard output is the result's alone: WebKit, GLib and child processes
// print to a descriptor 1 that points at standard error.
int g_result_fd = -1;

[[noreturn]] void exit_now(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // The web process and GLib threads may still run; leave without destructors.
  _exit(status);
}

[[noreturn]] void fail(const std::string& message, int status) {
  std::cerr << "brinmor-webkit-bench: " << message << '\n';
  exit_now(status);
}

void write_result(const std::string& text) {
  std::string out = text;
  if (out.empty() || out.back() != '\n') out.push_back('\n');
  std::size_t written = 0;
  while (written < out.size()) {
    const ssize_t step = write(g_result_fd, out.data() + written, out.size() - written);
    if (step <= 0) break;
    written += static_cast<std::size_t>(step);
  }
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Two evaluations: the first only defines the function, so a script that does
// not even parse leaves it undefined and the second reports that instead of
// the run waiting for its timeout.
std::string definition_script(const std::string& bench_text) {
  return "window.__brinmorBenchRun = (\n" + bench_text + "\n);";
}

constexpr const char* kRunScript = R"JS((() => {
  const report = (args) => window.__brinmorwriteInvoke(JSON.stringify({ cmd: 'bench_report', args }));
  const describe = (error) => (error instanceof Error && error.stack ? `${error}\n${error.stack}` : String(error));
  const run = window.__brinmorBenchRun;
  delete window.__brinmorBenchRun;
  if (typeof run !== 'function') {
    void report({ error: 'the bench script did not evaluate to a function (does it parse?)' });
    return;
  }
  // WebKit reports the load finished once the document is parsed, which can
  // be before its module scripts have run; the page's load event comes after.
  const loaded = document.readyState === 'complete'
    ? Promise.resolve()
    : new Promise((done) => window.addEventListener('load', done, { once: true }));
  loaded
    .then(() => run())
    .then(
      (result) => report({ result: result === undefined ? null : result }),
      (error) => report({ error: describe(error) }),
    )
    .catch((error) => report({ error: `the result could not be sent: ${describe(error)}` }));
})();)JS";

struct Options {
  std::string script_path;
  int timeout_seconds = kDefaultTimeoutSeconds;
};

std::optional<Options> parse_options(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.starts_with("--timeout=")) {
      const std::string value = argument.substr(10);
      int seconds = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      if (error != std::errc() || end != value.data() + value.size() || seconds <= 0) return std::nullopt;
      options.timeout_seconds = seconds;
    } else if (argument.starts_with("-") || !options.script_path.empty()) {
      return std::nullopt;
    } else {
      options.script_path = argument;
    }
  }
  if (options.script_path.empty()) return std::nullopt;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(std::vector<std::string>(argv, argv + argc));
  if (!options) {
    std::cerr << kUsage;
    return 2;
  }
  const auto bench_text = read_file(options->script_path);
  if (!bench_text) fail("cannot read " + options->script_path, 2);

  g_result_fd = dup(STDOUT_FILENO);
  if (g_result_fd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) fail("cannot set up standard output", 1);

  config::AppContext context = config::build_app_context();
  for (auto& window : context.windows) window.private_data_store = true;

  // The page's own commands go to the program's dispatcher, so the page
  // starts as it does in the product; a script may run the document commands
  // and their dialogs as the program's page does.
  auto documents = std::make_shared<documents::DocumentFiles>();
  auto bridge = std::make_shared<Bridge>(std::uint16_t{0}, false);
  auto requests = std::make_shared<FileOpenRequests>();
  static TaskPool tasks(2);
  auto dispatch = window_dispatch_context(*requests, *bridge, tasks, documents);

  webview::ShellSetup setup;
  setup.context = std::move(context);
  setup.schemes.emplace_back("brinmor-core", serve_core_request);

  auto app = std::make_shared<std::optional<AppHandle>>();
  setup.setup = [bridge, app](const AppHandle& handle) {
    set_app_handle(*bridge, handle);
    *app = handle;
  };

  // Started by the first load only: a page that reloads itself mid-run must
  // not start a second run.
  auto started = std::make_shared<bool>(false);
  setup.page_loaded = [app, started, text = *bench_text] {
    if (*started || !app->has_value()) return;
    *started = true;
    for (const std::string& script : {definition_script(text), std::string(kRunScript)}) {
      const ScriptThrew threw = [](std::string exception) { fail("the bench script threw: " + exception, 1); };
      if (auto evaluated = (**app).evaluate_in_main(script, threw); !evaluated) {
        fail("cannot evaluate the bench script: " + evaluated.error(), 1);
      }
    }
  };

  setup.commands = [dispatch, app](std::string_view name, json::Value arguments,
                                   const webview::InvokeResponder& respond) {
    if (name != "bench_report") return dispatch_command(name, std::move(arguments), *dispatch, respond);
    respond(std::string("null"));
    g_reported = true;
    if (arguments.is_object() && arguments.contains("result")) {
      const json::Value& result = arguments["result"];
      write_result(result.is_string() ? result.get<std::string>() : json::write(result));
      g_status = 0;
    } else if (arguments.is_object() && arguments.contains("error") && arguments["error"].is_string()) {
      std::cerr << "brinmor-webkit-bench: the bench script failed: " << arguments["error"].get<std::string>() << '\n';
      g_status = 1;
    } else {
      std::cerr << "brinmor-webkit-bench: bench_report needs a result or an error text\n";
      g_status = 1;
    }
    if (app->has_value()) (**app).request_exit();
    return true;
  };

  std::thread([seconds = options->timeout_seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    fail("no result within " + std::to_string(seconds) + " s (the page did not load, or the script never finished)", 1);
  }).detach();

  std::string reason;
  if (!webview::init_display(reason)) fail(reason, 101);
  webview::run_shell(std::move(setup));
  if (!g_reported) fail("the window closed before the bench script reported", 1);
  exit_now(g_status);
}
