/*
 * Checks is_own_page, which decides whether a page URI belongs to the program's own origin and may
 * call commands. Only the program's scheme with host localhost passes, with any path, query or
 * fragment. Other schemes, other or look-alike hosts, an upper-case scheme and a URI embedded in
 * another all fail.
 */
#include <gtest/gtest.h>

#include "webview/invoke_rules.hpp"

namespace brinmor::webview {
namespace {

TEST(OwnPage, OnlyTheProgramsOwnOriginMayCallCommands) {
  for (const char* uri : {"brinmorwrite://localhost/", "brinmorwrite://localhost/index.html",
                          "brinmorwrite://localhost", "brinmorwrite://localhost/deep/link?x#y"}) {
    EXPECT_TRUE(is_own_page(uri)) << uri;
  }
  for (const char* uri : {"", "about:blank", "http://brinmorwrite.localhost/", "https://brinmorwrite.localhost/",
                          "brinmorwrite://localhost.evil.example/", "brinmorwrite://localhostx/",
                          "brinmorwrite://evil/", "https://example.com/brinmorwrite://localhost/",
                          "BRINMORWRITE://localhost/", "brinmor-core://localhost/call", "file:///index.html"}) {
    EXPECT_FALSE(is_own_page(uri)) << uri;
  }
}

}  // namespace
}  // namespace brinmor::webview
