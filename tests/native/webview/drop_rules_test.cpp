/*
 * Checks drop_event_payload, which turns a dropped uri-list into the JSON event the page receives.
 * Per the table, comment lines and non-file URIs are skipped and percent-escapes are decoded. A
 * final line may lack CRLF. A file URI with a host, or a list with no local file left, gives no
 * payload at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "webview/drop_rules.hpp"

namespace brinmor::webview {
namespace {

TEST(DropRules, DroppedFilesReachThePageAsOneDropEventWithTheirAbsolutePaths) {
  struct Case {
    const char* uri_list;
    std::optional<std::string> payload;
  };
  const std::vector<Case> cases{
      {"file:///home/u/report.docx\r\n", R"({"kind":"drop","paths":["/home/u/report.docx"]})"},
      {"file:///home/u/a%20b.html\r\nfile:///home/u/c.txt\r\n",
       R"({"kind":"drop","paths":["/home/u/a b.html","/home/u/c.txt"]})"},
      {"# comment\r\nhttps://example.com/x\r\nfile:///tmp/only.txt", R"({"kind":"drop","paths":["/tmp/only.txt"]})"},
      {"https://example.com/x\r\n", std::nullopt},
      {"file://elsewhere/x.txt\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(drop_event_payload(c.uri_list), c.payload) << c.uri_list;
}

}  // namespace
}  // namespace brinmor::webview
