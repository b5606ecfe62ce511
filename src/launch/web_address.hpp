#pragma once
// Checks an https address the way a browser's URL parser would read it.
#include <string_view>

namespace brinmor {

// True for text that is at most 2048 bytes, free of spaces and control bytes,
// and parses as an absolute https URL with a host and no user name or password.
bool is_valid_donation_address(std::string_view text);

// True for three dot-separated decimal parts without leading zeros.
bool is_release_version(std::string_view text);

}  // namespace brinmor
