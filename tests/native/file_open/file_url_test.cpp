/*
 * Checks file_url_path against a table of URLs, each paired with the path it should give or with
 * nullopt where the URL is refused. Also checks uri_list_paths on a list that mixes comments,
 * blank lines, foreign schemes and both CRLF and LF line ends.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "file_open/file_url.hpp"

namespace brinmor {
namespace {

TEST(FileUrlPath, LocalFileUrlsDecodeAndEverythingElseIsSkipped) {
  struct Case {
    const char* url;
    std::optional<std::string> path;
  };
  // In this table the scheme and the localhost host match in any case, and "%2523" decodes only
  // once, to "%23". A fragment is dropped. Another host, a relative or empty path, and a
  // cut-short, non-hex, %00 or %FF escape all give nullopt.
  const std::vector<Case> cases{
      {"file:///tmp/a%20b.txt", "/tmp/a b.txt"},
      {"file://localhost/tmp/x.txt", "/tmp/x.txt"},
      {"FILE://LocalHost/tmp/x.txt", "/tmp/x.txt"},
      {"file:/tmp/short.txt", "/tmp/short.txt"},
      {"file:///tmp/%C3%A9t%C3%A9.docx", "/tmp/\xC3\xA9t\xC3\xA9.docx"},
      {"file:///tmp/semi%3Bcolon%2523.txt", "/tmp/semi;colon%23.txt"},
      {"file:///tmp/a.txt#fragment", "/tmp/a.txt"},
      {"file://otherhost/x.txt", std::nullopt},
      {"https://x/y.txt", std::nullopt},
      {"files:///x.txt", std::nullopt},
      {"file:relative.txt", std::nullopt},
      {"file://localhost", std::nullopt},
      {"file:///tmp/%FF.txt", std::nullopt},
      {"file:///tmp/%00.txt", std::nullopt},
      {"file:///tmp/bad%2", std::nullopt},
      {"file:///tmp/bad%zz", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(file_url_path(c.url), c.path) << c.url;
}

TEST(UriListPaths, KeepsOrderAndSkipsCommentsBlankLinesAndForeignUrls) {
  const std::string list =
      "# dragged from a file manager\r\n"
      "file:///home/u/first.docx\r\n"
      "https://example.com/page.html\r\n"
      "\r\n"
      "file:///home/u/second%20one.txt\n"
      "file:///home/u/last.html";
  // The last line has no line end and is still taken, and the https line is skipped without
  // stopping the list.
  EXPECT_EQ(uri_list_paths(list),
            (std::vector<std::string>{"/home/u/first.docx", "/home/u/second one.txt", "/home/u/last.html"}));
  // An empty list gives no paths rather than a failure.
  EXPECT_TRUE(uri_list_paths("").empty());
}

}  // namespace
}  // namespace brinmor
