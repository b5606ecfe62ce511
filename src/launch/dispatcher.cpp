/*
 * Keeps a fixed table of the page's native commands and routes each call to its handler by exact
 * name. Every handler gets the dispatch context, its own table name and mutable arguments, and
 * returns compact JSON text or error text. Main-thread commands answer before dispatch_command
 * returns. Task-pool commands run through spawn_task, with the arguments moved into the task and
 * the responder copied, so the context must outlive them. Argument checks go through required,
 * which reports a missing key or a wrong type in one shared wording.
 */
#include "launch/dispatcher.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "launch/web_address.hpp"

namespace brinmor {
namespace {

// Every argument fault shares this wording; for example, key url of open_donation_url gives:
// invalid args `url` for command `open_donation_url`: followed by the reason.
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string missing_key(std::string_view command, std::string_view key) {
  // The command name appears twice: once in the prefix from argument_error and again inside the
  // reason.
  return argument_error(command, key, "command " + std::string(command) + " missing required key " + std::string(key));
}

// Reads a required member, converted to the declared type by `accept`.
template <typename T>
std::expected<T, std::string> required(std::string_view command, const json::Value& arguments, std::string_view key,
                                       std::string_view expected, std::optional<T> (*accept)(const json::Value&)) {
  // Arguments that are not an object, such as null or an array, are reported as a missing key
  // rather than as a type fault.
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
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

// Commands with nothing to return answer with the JSON text null, not an empty string.
CommandAnswer null_answer() { return std::string("null"); }

CommandAnswer take_open_files(DispatchContext& context, std::string_view, json::Value&) {
  json::Value batches = json::Value::array();
  // With no batches, the answer is the empty array text [].
  for (const auto& batch : take_open_batches(context.requests)) batches.push_back(batch);
  return json::write(batches);
}

CommandAnswer update_platform(DispatchContext&, std::string_view, json::Value&) {
  return std::string("\"unsupported\"");
}

CommandAnswer open_update_download(DispatchContext&, std::string_view name, json::Value& arguments) {
  auto version = required<std::string>(name, arguments, "version", "a string", as_string);
  if (!version) return std::unexpected(version.error());
  // Even a valid release version ends in an error, so this command never opens a download; only
  // the message tells the two cases apart.
  if (!is_release_version(*version)) return std::unexpected(std::string("Invalid release version"));
  return std::unexpected(std::string("Unsupported platform"));
}

CommandAnswer open_donation_url(DispatchContext& context, std::string_view name, json::Value& arguments) {
  auto address = required<std::string>(name, arguments, "url", "a string", as_string);
  if (!address) return std::unexpected(address.error());
  // The address is checked before open_address runs, so a rejected one never reaches the desktop
  // handler; a launcher failure passes its own error text through.
  if (!is_valid_donation_address(*address)) return std::unexpected(std::string("Invalid donation address"));
  auto opened = context.open_address(*address);
  if (!opened) return std::unexpected(opened.error());
  return null_answer();
}

CommandAnswer automation_ready(DispatchContext& context, std::string_view, json::Value&) {
  mark_ready(context.bridge);
  return null_answer();
}

CommandAnswer automation_reply(DispatchContext& context, std::string_view name, json::Value& arguments) {
  // The id must be a non-negative integer that the reader kept as unsigned. The reply is checked
  // only after it, so a missing id is reported first.
  auto id = required<std::uint64_t>(name, arguments, "id", "u64", as_id);
  if (!id) return std::unexpected(id.error());
  if (!arguments.is_object() || !arguments.contains("reply")) return std::unexpected(missing_key(name, "reply"));
  // A reply may carry the whole document: it is handed on, not copied.
  deliver_reply(context.bridge, *id, std::move(arguments["reply"]));
  return null_answer();
}

json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

std::optional<std::string> guide_path(DispatchContext& context) {
  const auto folder = context.resource_folder();
  if (!folder) return std::nullopt;
  const std::filesystem::path guide = std::filesystem::path(*folder) / "AGENTS.md";
  std::error_code error;
  // A guide path is given only when AGENTS.md exists; a filesystem error counts as absent instead
  // of throwing.
  if (!std::filesystem::exists(guide, error)) return std::nullopt;
  return lossy_utf8(guide.string());
}

CommandAnswer automation_info(DispatchContext& context, std::string_view, json::Value&) {
  const HttpStatus http = http_status(context.bridge);
  json::Value info = json::Value::object();
  info["exe_path"] = lossy_utf8(context.executable_path());
  info["guide_path"] = optional_text(guide_path(context));
  info["http_error"] = optional_text(http.last_error);
  info["http_running"] = http.running;
  // The address is built from the bridge's port whether or not the HTTP server is running;
  // http_running tells the page which.
  info["http_url"] = "http://127.0.0.1:" + std::to_string(context.bridge.port) + "/mcp";
  info["stdio"] = context.bridge.stdio;
  return json::write(info);
}

CommandAnswer automation_set_http(DispatchContext& context, std::string_view name, json::Value& arguments) {
  auto enabled = required<bool>(name, arguments, "enabled", "a boolean", as_bool);
  if (!enabled) return std::unexpected(enabled.error());
  auto switched = set_http_enabled(context.bridge, *enabled);
  if (!switched) return std::unexpected(switched.error());
  return null_answer();
}

// The document commands decode their own arguments inside the task.
template <DocumentCommand command>
CommandAnswer document_task(DispatchContext& context, std::string_view, json::Value& arguments) {
  return context.run_document_command(command, arguments);
}

// The table is a fixed array of 12 entries, so the size must be changed whenever an entry is added
// or removed.
constexpr std::array<NativeCommand, 12> kNativeCommands{{
    {"take_open_files", RunsOn::main_thread, take_open_files},
    {"update_platform", RunsOn::main_thread, update_platform},
    {"open_update_download", RunsOn::main_thread, open_update_download},
    {"open_donation_url", RunsOn::main_thread, open_donation_url},
    {"pick_document_file", RunsOn::task_pool, document_task<documents::pick_document_file>},
    {"read_document_file", RunsOn::task_pool, document_task<documents::read_document_file>},
    {"write_document_file", RunsOn::task_pool, document_task<documents::write_document_file>},
    {"choose_document_file", RunsOn::task_pool, document_task<documents::choose_document_file>},
    {"automation_ready", RunsOn::main_thread, automation_ready},
    {"automation_reply", RunsOn::main_thread, automation_reply},
    {"automation_info", RunsOn::main_thread, automation_info},
    {"automation_set_http", RunsOn::main_thread, automation_set_http},
}};

}  // namespace

std::span<const NativeCommand> native_commands() { return kNativeCommands; }

bool dispatch_command(std::string_view name, json::Value arguments, DispatchContext& context,
                      const Responder& respond) {
  // The search returns the first entry whose name matches byte for byte; an unknown name returns
  // false without calling respond.
  const auto command = std::ranges::find(kNativeCommands, name, &NativeCommand::name);
  if (command == kNativeCommands.end()) return false;
  if (command->runs_on == RunsOn::main_thread) {
    respond(command->handler(context, command->name, arguments));
    return true;
  }
  // The task keeps a reference to context and a pointer into the static table, and owns the moved
  // arguments, so the handler may move parts out of them.
  context.spawn_task([&context, command, arguments = std::move(arguments), respond]() mutable {
    respond(command->handler(context, command->name, arguments));
  });
  return true;
}

}  // namespace brinmor
