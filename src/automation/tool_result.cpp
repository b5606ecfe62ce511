/*
 * Builds the tool result envelopes for a success and for an error message.
 */
#include "automation/tool_result.hpp"

#include <string>

namespace brinmor {

json::Value wrap_tool_result(const ToolOutput& output) {
  json::Value object = json::Value::object();
  // An object value is used whole and any other non-null value goes under "result"; extras then
  // overwrite same-named keys, and with neither the text is {"ok":true}.
  if (output.value.is_object()) {
    object = output.value;
  } else if (!output.value.is_null()) {
    object["result"] = output.value;
  }
  if (output.extras.is_object()) {
    for (const auto& [key, value] : output.extras.items()) object[key] = value;
  }
  if (object.empty()) object["ok"] = true;
  return json::Value{{"content", json::Value::array({{{"text", json::write(object)}, {"type", "text"}}})}};
}

json::Value tool_error_result(std::string_view message) {
  return json::Value{{"content", json::Value::array({{{"text", std::string(message)}, {"type", "text"}}})},
                     {"isError", true}};
}

}  // namespace brinmor
