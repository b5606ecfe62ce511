#pragma once
// Local paths from file URLs, as drops and desktop hand-overs carry them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brinmor {

// The local path `url` names, percent-escapes decoded; nullopt for another
// scheme, a host other than this machine, a malformed escape, or a path that
// is not UTF-8.
std::optional<std::string> file_url_path(std::string_view url);

// The local paths of a text/uri-list in their order; comment lines and URLs
// without a local path are left out.
std::vector<std::string> uri_list_paths(std::string_view uri_list);

}  // namespace brinmor
