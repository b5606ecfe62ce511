/*
 * Routes page commands by name. The four document commands go to the task pool together with their
 * responder, and every other known name is answered at once on the calling thread. required()
 * reads a member by key and converts it, giving one error format for missing keys and wrong types.
 * Answers are JSON text or error strings, and dispatch_command returns false only for names it
 * does not know.
 */
#include "lib/dispatcher.hpp"

#include <array>
#include <filesystem>
#include <system_error>

#include "lib/web_address.hpp"

namespace brinmor {
namespace {

constexpr std::array<std::string_view, 4> kDocumentCommands{
    "pick_document_file", "read_document_file", "write_document_file", "choose_document_file"};

// For example, key id and command automation_reply give "invalid args `id` for command
// `automation_reply`: " followed by the reason.
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// The command name appears twice, once in the prefix and again inside the reason.
std::string missing_key(std::string_view command, std::string_view key) {
  return argument_error(command, key,
                        "command " + std::string(command) + " missing required key " + std::string(key));
}

// Reads a required member, converted to the declared type by `accept`.
template <typename T>
std::expected<T, std::string> required(std::string_view command, const json::Value& arguments,
                                       std::string_view key, std::string_view expected,
                                       std::optional<T> (*accept)(const json::Value&)) {
  // When arguments is not an object, the key is reported as missing rather than as a wrong type.
  if (!arguments.is_object() || !arguments.contains(key)) return std::unexpected(missing_key(command, key));
  const json::Value& value = arguments.at(std::string(key));
  auto converted = accept(value);
  if (!converted) return std::unexpected(argument_error(command, key, json::invalid_type_message(value, expected)));
  return std::move(*converted);
}

std::optional<std::string> as_string(const json::Value& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<bool> as_bool(const json::Value& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

// Only a number written as a whole non-negative integer reads as an id; the
// reader keeps fractions, exponents and values past 2^64-1 as floating point.
std::optional<std::uint64_t> as_id(const json::Value& value) {
  // A negative integer is not unsigned, so -1 is rejected along with 3.5.
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

// Accepts any value, null included, so "reply" only has to be present.
std::optional<json::Value> as_any(const json::Value& value) { return value; }

CommandAnswer null_answer() { return std::string("null"); }

// Answers with a JSON array of the batches from take_open_batches, which is "[]" when there are
// none.
CommandAnswer take_open_files(DispatchContext& context) {
  json::Value batches = json::Value::array();
  for (const auto& batch : take_open_batches(context.requests)) batches.push_back(batch);
  return json::write(batches);
}

// The version is validated and then always refused: a valid one gets "Unsupported platform", an
// invalid one "Invalid release version".
CommandAnswer open_update_download(const json::Value& arguments) {
  auto version = required<std::string>("open_update_download", arguments, "version", "a string", as_string);
  if (!version) return std::unexpected(version.error());
  if (!is_release_version(*version)) return std::unexpected(std::string("Invalid release version"));
  return std::unexpected(std::string("Unsupported platform"));
}

// The address must pass the donation check before it reaches the context's opener, and an opener
// error is returned as it is.
CommandAnswer open_donation_url(DispatchContext& context, const json::Value& arguments) {
  auto address = required<std::string>("open_donation_url", arguments, "url", "a string", as_string);
  if (!address) return std::unexpected(address.error());
  if (!is_valid_donation_address(*address)) return std::unexpected(std::string("Invalid donation address"));
  auto opened = context.open_address(*address);
  if (!opened) return std::unexpected(opened.error());
  return null_answer();
}

CommandAnswer automation_set_http(DispatchContext& context, const json::Value& arguments) {
  auto enabled = required<bool>("automation_set_http", arguments, "enabled", "a boolean", as_bool);
  if (!enabled) return std::unexpected(enabled.error());
  auto switched = set_http_enabled(context.bridge, *enabled);
  if (!switched) return std::unexpected(switched.error());
  return null_answer();
}

// id is read before reply, so a request missing both reports id.
CommandAnswer automation_reply(DispatchContext& context, const json::Value& arguments) {
  auto id = required<std::uint64_t>("automation_reply", arguments, "id", "u64", as_id);
  if (!id) return std::unexpected(id.error());
  auto reply = required<json::Value>("automation_reply", arguments, "reply", "any value", as_any);
  if (!reply) return std::unexpected(reply.error());
  deliver_reply(context.bridge, *id, std::move(*reply));
  return null_answer();
}

json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

// Gives nullopt when there is no resource folder or no AGENTS.md inside it.
std::optional<std::string> guide_path(DispatchContext& context) {
  const auto folder = context.resource_folder();
  if (!folder) return std::nullopt;
  const std::filesystem::path guide = std::filesystem::path(*folder) / "AGENTS.md";
  std::error_code error;
  if (!std::filesystem::exists(guide, error)) return std::nullopt;
  return lossy_utf8(guide.string());
}

}  // namespace

std::string automation_info_json(DispatchContext& context) {
  const HttpStatus http = http_status(context.bridge);
  json::Value info = json::Value::object();
  info["exe_path"] = lossy_utf8(context.executable_path());
  info["guide_path"] = optional_text(guide_path(context));
  info["http_error"] = optional_text(http.last_error);
  info["http_running"] = http.running;
  info["http_url"] = "http://127.0.0.1:" + std::to_string(context.bridge.port) + "/mcp";
  info["stdio"] = context.bridge.stdio;
  return json::write(info);
}

bool dispatch_command(std::string_view name, const json::Value& arguments, DispatchContext& context,
                      const Responder& respond) {
  // A document command the context cannot resolve is still answered, with an error, and counts as
  // handled.
  for (const auto command : kDocumentCommands) {
    if (name != command) continue;
    auto run = context.document_command(name);
    if (!run) {
      respond(std::unexpected("The " + std::string(name) + " command is not available in this build"));
      return true;
    }
    // The arguments and responder are copied into the task so they outlive this call, and the
    // answer is sent from a pool worker.
    context.spawn_task([run = std::move(*run), arguments, respond] { respond((run)(arguments)); });
    return true;
  }
  if (name == "take_open_files") {
    respond(take_open_files(context));
  } else if (name == "automation_set_http") {
    respond(automation_set_http(context, arguments));
  } else if (name == "automation_info") {
    respond(automation_info_json(context));
  } else if (name == "automation_ready") {
    // Marks the bridge ready and answers null, ignoring any arguments.
    mark_ready(context.bridge);
    respond(null_answer());
  } else if (name == "automation_reply") {
    respond(automation_reply(context, arguments));
  } else if (name == "update_platform") {
    // A JSON string, quotes included, not an error.
    respond(std::string("\"unsupported\""));
  } else if (name == "open_update_download") {
    respond(open_update_download(arguments));
  } else if (name == "open_donation_url") {
    respond(open_donation_url(context, arguments));
  } else {
    return false;
  }
  return true;
}

}  // namespace brinmor
