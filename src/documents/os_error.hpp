#pragma once
// System error texts as the person sees them: the C locale's description and
// the number, whatever locale the toolkit switched the process to.
#include <string>
#include <string_view>

namespace brinmor::documents {

// "No such file or directory (os error 2)".
std::string io_error_message(int code);

// `<error> at path "<path>"`, the path quoted with its special characters
// escaped (bytes that are not UTF-8 as \xNN).
std::string at_path(std::string_view error, std::string_view path);

}  // namespace brinmor::documents
