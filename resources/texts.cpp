/*
 * Hands out the embedded texts through plain functions, so callers include only texts.hpp and
 * never name the embedded namespace.
 */
#include "resources/texts.hpp"

namespace brinmor::embedded {
extern const std::string_view help_text;
extern const std::string_view software_notice;
extern const std::string_view agent_guide;
extern const std::string_view tool_catalog;
}  // namespace brinmor::embedded

namespace brinmor::texts {

std::string_view help_text() { return embedded::help_text; }
std::string_view software_notice() { return embedded::software_notice; }
std::string_view agent_guide() { return embedded::agent_guide; }
std::string_view tool_catalog() { return embedded::tool_catalog; }

}  // namespace brinmor::texts
