/*
 * Formats an errno value with its description in the C locale.
 */
#include "automation/os_error.hpp"

#include <clocale>
#include <cstring>
#include <locale.h>

namespace brinmor {

std::string os_error_text(int error) {
  // Made once and kept for the process; if newlocale fails, every call falls back to "Unknown
  // error".
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const char* description = c_locale != static_cast<locale_t>(nullptr) ? strerror_l(error, c_locale) : nullptr;
  std::string text = description != nullptr ? description : "Unknown error";
  return text + " (os error " + std::to_string(error) + ")";
}

}  // namespace brinmor
