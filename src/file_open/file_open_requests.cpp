#include "file_open/file_open_requests.hpp"

#include "json/json_text.hpp"

namespace brinmor {

std::string lossy_utf8(const std::string& bytes) {
  // The JSON writer already replaces bad sequences; reuse it on a bare string.
  const std::string quoted = json::write(json::Value(bytes));
  return json::Value::parse(quoted).get<std::string>();
}

void push_open_request(FileOpenRequests& requests, const OpenBatch& batch, const std::string& base) {
  if (batch.empty()) return;
  OpenBatch absolute;
  absolute.reserve(batch.size());
  for (const auto& entry : batch) {
    if (!entry.empty() && entry.front() == '/') {
      absolute.push_back(entry);
      continue;
    }
    std::string joined = base;
    if (!joined.empty() && joined.back() != '/') joined.push_back('/');
    joined += entry;
    absolute.push_back(lossy_utf8(joined));
  }
  std::lock_guard lock(requests.mutex);
  requests.batches.push_back(std::move(absolute));
}

void queue_open_files(FileOpenRequests& requests, const EmitEvent& emit, const OpenBatch& batch,
                      const std::string& base) {
  push_open_request(requests, batch, base);
  // After the push, so the drain the event starts always finds the batch.
  emit(kOpenFilesEvent, "null");
}

std::vector<OpenBatch> take_open_batches(FileOpenRequests& requests) {
  std::lock_guard lock(requests.mutex);
  std::vector<OpenBatch> taken(std::make_move_iterator(requests.batches.begin()),
                               std::make_move_iterator(requests.batches.end()));
  requests.batches.clear();
  return taken;
}

}  // namespace brinmor
