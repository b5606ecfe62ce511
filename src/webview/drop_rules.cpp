/*
 * Turns a dropped text/uri-list into the JSON text of the page's drop event, listing the paths
 * uri_list_paths finds, or nothing when it finds none.
 */
#include "webview/drop_rules.hpp"

#include "file_open/file_url.hpp"
#include "json/json_text.hpp"

namespace brinmor::webview {

std::optional<std::string> drop_event_payload(std::string_view uri_list) {
  const auto paths = uri_list_paths(uri_list);
  if (paths.empty()) return std::nullopt;
  json::Value payload = json::Value::object();
  payload["kind"] = "drop";
  payload["paths"] = paths;
  return json::write(payload);
}

}  // namespace brinmor::webview
