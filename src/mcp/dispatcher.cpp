/*
 * Answers JSON-RPC messages for the MCP server. answer_text parses a transport's text and sends an
 * array to batch_answer and anything else to request_answer; both go through dispatch_request,
 * which classifies a message and routes its method. Answers are written by write_answer with the
 * id as the client sent it, and an oversized answer or memory exhaustion becomes an internal
 * error.
 */
#include "mcp/dispatcher.hpp"

#include <algorithm>
#include <new>

#include "automation/tool_result.hpp"
#include "automation/tools.hpp"
#include "resources/texts.hpp"

namespace brinmor {
namespace {

json::Value response(json::Value id, json::Value result) {
  return json::Value{{"id", std::move(id)}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

// A missing or non-string protocolVersion leaves requested empty, which negotiate_protocol_version
// replaces with a supported version.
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

// The name, catalogue and arguments checks come first, so a malformed call never waits for the
// turn. A failure of the tool itself comes back as a tool error result inside a successful
// response, not as a JSON-RPC error.
json::Value tools_call(const json::Value& id, const json::Value& params, Bridge& bridge, CallTurn& turn) {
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
  // Its time counts against the reply's limit, as time spent queued in the page would.
  if (!turn.wait(bridge.reply_timeout)) return response(id, tool_error_result(reply_timeout_message(bridge, tool)));
  auto result = call_tool(bridge, tool, arguments);
  return response(id, result ? std::move(*result) : tool_error_result(result.error()));
}

// A number comes back with the digits the client sent when json kept that text; any other id is
// serialized afresh.
std::string id_text(const json::Value& id) {
  const auto kept = json::kept_number_text(id);
  return kept ? std::string(*kept) : json::write(id);
}

std::optional<std::string> request_answer(const json::Value& message, Bridge& bridge, CallTurn& turn) {
  const auto answer = dispatch_request(message, bridge, turn);
  if (!answer) return std::nullopt;
  std::string text = write_answer(*answer);
  // An oversized answer is replaced by an internal error that carries the same id.
  if (text.size() > kMaxAnswerBytes)
    return write_answer(error_response((*answer)["id"], kInternalError, kAnswerTooLarge));
  return text;
}

std::optional<std::string> batch_answer(const json::Value& batch, Bridge& bridge, CallTurn& turn) {
  // Each answer becomes text as soon as it is made, so a batch holds one
  // answer's value at a time, never one per element.
  std::string text;
  for (const auto& element : batch) {
    const auto answer = dispatch_request(element, bridge, turn);
    if (!answer) continue;
    const std::string piece = write_answer(*answer);
    // A separator or an opening bracket before, the closing bracket after.
    if (text.size() + piece.size() + 2 > kMaxAnswerBytes) {
      return write_answer(error_response(nullptr, kInternalError, kAnswerTooLarge));
    }
    text += text.empty() ? '[' : ',';
    text += piece;
  }
  // A batch holding only notifications and responses, or an empty array, writes nothing back.
  if (text.empty()) return std::nullopt;
  text += ']';
  return text;
}

// Releases a message however its answer ends: its plain destructor would need
// memory in proportion to the batch.
struct ReleasedOnExit {
  json::Value& value;
  ~ReleasedOnExit() { json::release(value); }
};

}  // namespace

std::optional<std::string> answer_text(std::string_view text, Bridge& bridge, CallTurn& turn) {
  json::Value message;
  // This is declared before the try, so the message is released on every exit, including a return
  // from inside the try.
  const ReleasedOnExit releases_message{message};
  json::Value id;  // whose request an out-of-memory error answers
  try {
    auto read = json::parse_message(text);
    if (!read) return write_answer(error_response(nullptr, kParseError, "Parse error: " + read.error()));
    message = std::move(*read);
    if (message.is_array()) return batch_answer(message, bridge, turn);
    // The id is copied before answering so that the catch can still name the request; for a batch
    // it stays null.
    if (message.is_object() && message.contains("id")) id = message["id"];
    return request_answer(message, bridge, turn);
  } catch (const std::bad_alloc&) {
    // Whatever was made of the message is gone by now; let the message go too.
    json::release(message);
    return write_answer(error_response(std::move(id), kInternalError, kOutOfMemory));
  }
}

// A message without a string method is either a response, which gets no answer, or an invalid
// request. The invalid request keeps its id when it has one, so a batch element such as 1 gets an
// error with id null.
std::optional<json::Value> dispatch_request(const json::Value& message, Bridge& bridge, CallTurn& turn) {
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
  // Looked at in place: a copy per request would double a batch's memory.
  const json::Value no_params = json::Value::object();
  const json::Value& params = params_member == message.end() ? no_params : *params_member;
  const std::string method = method_member->get<std::string>();

  // Only these six methods are known. The prompt and resource lists are empty, and any other
  // method gets kMethodNotFound naming it.
  if (method == "ping") return response(id, json::Value::object());
  if (method == "initialize") return response(id, initialize_result(params));
  if (method == "tools/list") return response(id, json::Value{{"tools", load_tool_catalog()}});
  if (method == "tools/call") return tools_call(id, params, bridge, turn);
  if (method == "prompts/list") return response(id, json::Value{{"prompts", json::Value::array()}});
  if (method == "resources/list") return response(id, json::Value{{"resources", json::Value::array()}});
  return error_response(id, kMethodNotFound, "Method not found: " + method);
}

json::Value error_response(json::Value id, std::int64_t code, std::string_view message) {
  return json::Value{
      {"error", {{"code", code}, {"message", std::string(message)}}}, {"id", std::move(id)}, {"jsonrpc", "2.0"}};
}

// The answer is built by hand rather than by json::write, so that the id goes in through id_text.
// Whichever of error and result the answer holds is written as found.
std::string write_answer(const json::Value& answer) {
  // The members in sorted order, as json::write would put them.
  std::string text = "{";
  if (const auto error = answer.find("error"); error != answer.end()) {
    text += "\"error\":";
    text += json::write(*error);
    text += ',';
  }
  text += "\"id\":";
  text += id_text(answer["id"]);
  text += ",\"jsonrpc\":\"2.0\"";
  if (const auto result = answer.find("result"); result != answer.end()) {
    text += ",\"result\":";
    text += json::write(*result);
  }
  text += '}';
  return text;
}

// An unsupported or empty request falls back to the first entry of kSupportedProtocolVersions; a
// supported one is echoed back.
std::string negotiate_protocol_version(std::string_view requested) {
  const bool supported = std::ranges::find(kSupportedProtocolVersions, requested) != kSupportedProtocolVersions.end();
  return std::string(supported ? requested : kSupportedProtocolVersions.front());
}

json::Value load_tool_catalog() {
  // The stored text is part of the program and always parses.
  auto catalog = json::parse(texts::tool_catalog());
  // Should parsing fail, an empty catalogue makes every tool unknown instead of throwing.
  return catalog ? std::move(*catalog) : json::Value::array();
}

// Matching is by exact, case-sensitive name. Entries that are not objects or lack a string name
// are skipped, and a catalogue that is not an array finds nothing.
bool find_tool(const json::Value& catalog, std::string_view name) {
  if (!catalog.is_array()) return false;
  return std::ranges::any_of(catalog, [name](const json::Value& tool) {
    if (!tool.is_object()) return false;
    const auto member = tool.find("name");
    return member != tool.end() && member->is_string() && member->get_ref<const std::string&>() == name;
  });
}

}  // namespace brinmor
