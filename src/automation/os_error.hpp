#pragma once
#include <string>

namespace brinmor {

// "No such file or directory (os error 2)": the system's description in the C
// locale (GTK switches the process locale, and agents expect English), then
// the number.
std::string os_error_text(int error);

}  // namespace brinmor
