#pragma once
// Texts carried in the program. Each ends with its own line feed.
#include <string_view>

namespace brinmor::texts {

inline constexpr std::string_view kVersionLabel = "Brinmor Write 1.1.7 (18)";
inline constexpr std::string_view kVersion = "1.1.7";
inline constexpr std::string_view kVersionText = "Brinmor Write 1.1.7 (18)\n";

std::string_view help_text();
std::string_view software_notice();
// The Markdown guide for agents (AGENT_GUIDE).
std::string_view agent_guide();
// The stored tool catalogue (TOOL_CATALOG), indented by two spaces.
std::string_view tool_catalog();

}  // namespace brinmor::texts
