#include "mcp/dispatcher.hpp"

#include <algorithm>

#include "automation/tool_result.hpp"
#include "automation/tools.hpp"
#include "resources/texts.hpp"

namespace brinmor {
namespace {

json::Value response(json::Value id, json::Value result) {
  return json::Value{{"id", std::move(id)}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

json::Value initialize_result(const json::Value& params) {
  std::string requested;
  if (params.is_object()) {
    const auto version = params.find("protocolVersion");
    if (version != params.end() && version->is_string()) requested = version->get<std::string>();
  }
  return json::Value{
      {"protocolVersion", negotiate_protocol_version(requested)},
      {"capabilities", {{"tools", {{"listChanged", false}}}}},
      {"serverInfo", {{"name", "brinmorwrite"}, {"title", "Brinmor Write"}, {"version", std::string(texts::kVersion)}}},
      {"instructions",
       "Brinmor Write tools edit the live word processor. Read guide and get_state first. Preserve unsaved work; "
       "inspect get_document after edits and save_document to an absolute HTML path."},
  };
}

json::Value tools_call(const json::Value& id, const json::Value& params, Bridge& bridge) {
  const json::Value* name = nullptr;
  if (params.is_object()) {
    const auto member = params.find("name");
    if (member != params.end() && member->is_string()) name = &*member;
  }
  if (name == nullptr) return error_response(id, kInvalidParams, "tools/call needs a name");
  const std::string tool = name->get<std::string>();
  if (!find_tool(load_tool_catalog(), tool)) return error_response(id, kInvalidParams, "Unknown tool: " + tool);

  json::Value arguments = json::Value::object();
  if (const auto member = params.find("arguments"); member != params.end() && !member->is_null()) {
    if (!member->is_object()) return error_response(id, kInvalidParams, "arguments must be an object");
    arguments = *member;
  }
  auto result = call_tool(bridge, tool, arguments);
  return response(id, result ? std::move(*result) : tool_error_result(result.error()));
}

}  // namespace

std::optional<json::Value> handle_message(const json::Value& message, Bridge& bridge) {
  if (!message.is_array()) return dispatch_request(message, bridge);
  json::Value answers = json::Value::array();
  for (const auto& element : message) {
    if (auto answer = dispatch_request(element, bridge)) answers.push_back(std::move(*answer));
  }
  if (answers.empty()) return std::nullopt;
  return answers;
}

std::optional<json::Value> dispatch_request(const json::Value& message, Bridge& bridge) {
  const bool is_object = message.is_object();
  const auto method_member = is_object ? message.find("method") : message.end();
  if (!is_object || method_member == message.end() || !method_member->is_string()) {
    if (is_object && (message.contains("result") || message.contains("error"))) return std::nullopt;
    if (is_object && message.contains("id")) return error_response(message["id"], kInvalidRequest, "Invalid request");
    return error_response(nullptr, kInvalidRequest, "Invalid request");
  }
  // Notifications are never executed, whatever their method.
  if (!message.contains("id")) return std::nullopt;

  const json::Value id = message["id"];
  const auto params_member = message.find("params");
  const json::Value params = params_member == message.end() ? json::Value::object() : *params_member;
  const std::string method = method_member->get<std::string>();

  if (method == "ping") return response(id, json::Value::object());
  if (method == "initialize") return response(id, initialize_result(params));
  if (method == "tools/list") return response(id, json::Value{{"tools", load_tool_catalog()}});
  if (method == "tools/call") return tools_call(id, params, bridge);
  if (method == "prompts/list") return response(id, json::Value{{"prompts", json::Value::array()}});
  if (method == "resources/list") return response(id, json::Value{{"resources", json::Value::array()}});
  return error_response(id, kMethodNotFound, "Method not found: " + method);
}

json::Value error_response(json::Value id, std::int64_t code, std::string_view message) {
  return json::Value{{"error", {{"code", code}, {"message", std::string(message)}}},
                     {"id", std::move(id)},
                     {"jsonrpc", "2.0"}};
}

std::string negotiate_protocol_version(std::string_view requested) {
  const bool supported = std::ranges::find(kSupportedProtocolVersions, requested) != kSupportedProtocolVersions.end();
  return std::string(supported ? requested : kSupportedProtocolVersions.front());
}

json::Value load_tool_catalog() {
  // The stored text is part of the program and always parses.
  auto catalog = json::parse(texts::tool_catalog());
  return catalog ? std::move(*catalog) : json::Value::array();
}

bool find_tool(const json::Value& catalog, std::string_view name) {
  if (!catalog.is_array()) return false;
  return std::ranges::any_of(catalog, [name](const json::Value& tool) {
    if (!tool.is_object()) return false;
    const auto member = tool.find("name");
    return member != tool.end() && member->is_string() && member->get_ref<const std::string&>() == name;
  });
}

}  // namespace brinmor
