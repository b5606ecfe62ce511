/*
 * Maps a request path onto one of six Brotli-packed page files linked into the program, and
 * unpacks the file for serving. A path is trimmed of one trailing slash, percent-decoded and
 * stripped of one leading slash. It is then tried as itself, with .html added, as a folder's
 * index.html and finally as /index.html, so an unknown path gets the page skeleton. The first key
 * that matches is decoded in full and returned with a content type chosen from its extension.
 */
#include "config/embedded_files.hpp"

#include <array>

#include <brotli/decode.h>

namespace brinmor::embedded {
extern const std::string_view page_file_0;
extern const std::string_view page_file_1;
extern const std::string_view page_file_2;
extern const std::string_view page_file_3;
extern const std::string_view page_file_4;
extern const std::string_view page_file_5;
}  // namespace brinmor::embedded

namespace brinmor::config {
namespace {

// Returns -1 for a character that is not a hex digit, which makes percent_decode keep the escape
// as written.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Malformed escapes are kept as written, as URL decoders do.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Requiring i + 2 < size means both hex digits must exist, so "a%41" yields "aA" while "a%4"
    // is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the two digits just used; the loop's own ++i then moves past them.
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Linear search where the first equal key wins, so a later file with the same key is never found.
const EmbeddedFile* find_file(std::span<const EmbeddedFile> files, std::string_view key) {
  for (const auto& file : files) {
    if (file.key == key) return &file;
  }
  return nullptr;
}

}  // namespace

// The array is static, so the returned span stays valid after the call returns.
std::span<const EmbeddedFile> embedded_page_files() {
  static const std::array<EmbeddedFile, 6> files{{
      {"/index.html", embedded::page_file_0},
      {"/assets/index-wTHx5d6y.js", embedded::page_file_1},
      {"/assets/index-CpByCaPZ.css", embedded::page_file_2},
      {"/assets/aiHelp-hWz1F6mv.js", embedded::page_file_3},
      {"/assets/aiHelp-CACR-uiP.css", embedded::page_file_4},
      {"/icons/brinmor-write.png", embedded::page_file_5},
  }};
  return files;
}

// Matching is by suffix and is case-sensitive, so ".HTML" gets the generic byte type.
std::string content_type_for(std::string_view key) {
  if (ends_with(key, ".html")) return "text/html";
  if (ends_with(key, ".js")) return "text/javascript";
  if (ends_with(key, ".css")) return "text/css";
  if (ends_with(key, ".png")) return "image/png";
  return "application/octet-stream";
}

// Decodes into a 64 KiB buffer. Each pass appends whatever the buffer received, and the loop
// repeats only while the decoder reports that it needs more output room.
std::optional<std::string> brotli_decode(std::string_view packed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  std::size_t available_in = packed.size();
  const auto* next_in = reinterpret_cast<const uint8_t*>(packed.data());
  std::array<uint8_t, 65536> buffer{};
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = buffer.size();
    uint8_t* next_out = buffer.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // Any other final state, such as needing more input from a truncated stream or a decoding error,
  // yields nullopt.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::optional<ServedFile> serve_embedded_file(std::span<const EmbeddedFile> files, std::string_view request_path) {
  std::string_view path = request_path;
  // Only one trailing slash is removed, so "docs/" is looked up as "docs".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  // An empty path, as "/" becomes after trimming, is sent straight to the skeleton.
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.front() == '/') {
    decoded.erase(0, 1);
  }
  // For "guide" the keys tried are /guide, /guide.html, /guide/index.html and then /index.html.
  const std::array<std::string, 4> candidates{"/" + decoded, "/" + decoded + ".html", "/" + decoded + "/index.html",
                                              "/index.html"};
  for (const auto& key : candidates) {
    if (const EmbeddedFile* file = find_file(files, key)) {
      auto bytes = brotli_decode(file->packed);
      // A damaged stream ends the lookup with nullopt rather than moving on to the next candidate.
      if (!bytes) return std::nullopt;
      return ServedFile{std::string(file->key), std::move(*bytes), content_type_for(file->key)};
    }
  }
  return std::nullopt;
}

}  // namespace brinmor::config
