#pragma once
// Serving the embedded page files by request path.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/app_context.hpp"

namespace brinmor::config {

struct ServedFile {
  std::string key;
  std::string bytes;
  std::string content_type;
};

// Looks the path up with the fallbacks that end at the page skeleton, so any
// deep link serves index.html. nullopt only when even that is missing.
std::optional<ServedFile> serve_embedded_file(std::span<const EmbeddedFile> files, std::string_view request_path);

std::string content_type_for(std::string_view key);

// Decodes one Brotli stream; nullopt when it is damaged.
std::optional<std::string> brotli_decode(std::string_view packed);

}  // namespace brinmor::config
