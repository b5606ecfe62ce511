#pragma once
// The running copy's side of a later launch: its files join the open queue,
// HTTP comes on when it asked for it, and the window comes forward.
#include <functional>
#include <string>
#include <vector>

#include "automation/bridge.hpp"
#include "file_open/file_open_requests.hpp"

namespace brinmor {

struct RunningCopy {
  FileOpenRequests& requests;
  Bridge& bridge;
  EmitEvent emit;
  // Un-minimises, shows and focuses window "main" when it exists.
  std::function<void()> raise_main_window;
};

// `arguments` is the later launch's whole list, its program path first;
// relative files are taken against its `working_folder`, not ours. HTTP
// starts on this copy's own port whatever port the later launch named.
void handle_second_launch(RunningCopy& copy, const std::vector<std::string>& arguments,
                          const std::string& working_folder);

}  // namespace brinmor
