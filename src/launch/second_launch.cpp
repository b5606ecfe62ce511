#include "launch/second_launch.hpp"

#include <iostream>

#include "launch/launch_options.hpp"

namespace brinmor {

void handle_second_launch(RunningCopy& copy, const std::vector<std::string>& arguments,
                          const std::string& working_folder) {
  // The later launch accepted these same arguments before handing them over,
  // so a failure here means the bytes came from something else.
  auto options = parse_launch_options(arguments, read_environment_port());
  if (!options) {
    std::cerr << "brinmorwrite: ignored a later launch: " << options.error() << std::endl;
    return;
  }
  queue_open_files(copy.requests, copy.emit, options->files, working_folder);
  if (options->http) {
    if (auto started = set_http_enabled(copy.bridge, true); !started) {
      std::cerr << "brinmorwrite: " << started.error() << std::endl;
    }
  }
  copy.raise_main_window();
}

}  // namespace brinmor
