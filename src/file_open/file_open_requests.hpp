#pragma once
// The queue of open requests that the page drains with take_open_files.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace brinmor {

using OpenBatch = std::vector<std::string>;

struct FileOpenRequests {
  std::mutex mutex;
  std::deque<OpenBatch> batches;
};

// Makes relative and empty entries absolute against `base` (joined as written,
// nothing resolved) and queues the batch; an empty batch is dropped.
void push_open_request(FileOpenRequests& requests, const OpenBatch& batch, const std::string& base);

// The app-wide event that tells the page to drain the queue; payload null.
inline constexpr std::string_view kOpenFilesEvent = "brinmor-open-files";

// Sends an app-wide event with a JSON payload to every page of the program.
using EmitEvent = std::function<void(std::string_view event, const std::string& payload_json)>;

// Queues the batch, then tells the page. The event goes out even for an empty
// batch: a launch without files still makes the page look, and finds nothing.
void queue_open_files(FileOpenRequests& requests, const EmitEvent& emit, const OpenBatch& batch,
                      const std::string& base);

// Every queued batch, oldest first, leaving the queue empty.
std::vector<OpenBatch> take_open_batches(FileOpenRequests& requests);

// Text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string lossy_utf8(const std::string& bytes);

}  // namespace brinmor
