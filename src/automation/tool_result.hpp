#pragma once
// The MCP tool result shapes: every tool's outcome leaves in one of these two.
#include <string_view>

#include "automation/bridge.hpp"
#include "json/json_text.hpp"

namespace brinmor {

// {"content":[{"text":…,"type":"text"}]}: the value (merged with the extras)
// as compact JSON.
json::Value wrap_tool_result(const ToolOutput& output);
// The same shape with the message as text and "isError": true.
json::Value tool_error_result(std::string_view message);

}  // namespace brinmor
