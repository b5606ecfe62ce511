#pragma once
// The queue of open requests that the page drains with take_open_files.
#include <deque>
#include <mutex>
#include <string>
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

// Every queued batch, oldest first, leaving the queue empty.
std::vector<OpenBatch> take_open_batches(FileOpenRequests& requests);

// Text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string lossy_utf8(const std::string& bytes);

}  // namespace brinmor
