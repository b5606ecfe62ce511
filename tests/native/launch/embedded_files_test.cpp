/*
 * Checks the page files built into the program. serve_embedded_file decodes a stored brotli stream
 * by path, falls back to /index.html for any path that names no file, and fails when the stream
 * does not decode. build_app_context describes a single main window.
 */
#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "config/embedded_files.hpp"

namespace brinmor::config {
namespace {

// Empty, root, deep, trailing-slash, partial and percent-encoded paths are all served under the
// key /index.html with the same bytes.
TEST(EmbeddedFiles, EveryPathFallsBackToTheSkeleton) {
  const auto files = embedded_page_files();
  const auto index = serve_embedded_file(files, "/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->content_type, "text/html");
  EXPECT_NE(index->bytes.find("<!doctype html>"), std::string::npos);
  for (const char* path : {"", "/", "/no/such/deep/link", "index", "/index.html/", "/assets", "%2Findex.html"}) {
    const auto served = serve_embedded_file(files, path);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->key, "/index.html") << path;
    EXPECT_EQ(served->bytes, index->bytes) << path;
  }
}

TEST(EmbeddedFiles, NamedFilesWithTheirTypes) {
  struct Case {
    const char* path;
    const char* key;
    const char* type;
  };
  // A trailing slash or a percent-encoded character still finds the named file, and the content
  // type follows the extension.
  const Case cases[] = {
      {"/assets/index-wTHx5d6y.js", "/assets/index-wTHx5d6y.js", "text/javascript"},
      {"/assets/index-wTHx5d6y.js/", "/assets/index-wTHx5d6y.js", "text/javascript"},
      {"/assets/index%2DwTHx5d6y.js", "/assets/index-wTHx5d6y.js", "text/javascript"},
      {"/assets/index-CpByCaPZ.css", "/assets/index-CpByCaPZ.css", "text/css"},
      {"/assets/aiHelp-hWz1F6mv.js", "/assets/aiHelp-hWz1F6mv.js", "text/javascript"},
      {"/assets/aiHelp-CACR-uiP.css", "/assets/aiHelp-CACR-uiP.css", "text/css"},
      {"/icons/brinmor-write.png", "/icons/brinmor-write.png", "image/png"},
  };
  for (const auto& c : cases) {
    const auto served = serve_embedded_file(embedded_page_files(), c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(served->content_type, c.type) << c.path;
    EXPECT_FALSE(served->bytes.empty()) << c.path;
  }
  EXPECT_EQ(serve_embedded_file(embedded_page_files(), "/icons/brinmor-write.png")->bytes.substr(0, 4), "\x89PNG");
}

TEST(EmbeddedFiles, DamagedStreamIsNotServed) {
  // Bytes that are not a brotli stream make the lookup fail instead of being served raw or
  // replaced by the fallback.
  const EmbeddedFile damaged[] = {{"/index.html", "not brotli at all"}};
  EXPECT_FALSE(serve_embedded_file(damaged, "/"));
  EXPECT_FALSE(brotli_decode("\x1b\x03"));
}

TEST(AppContext, OneMainWindow) {
  // One window labelled main, with its title, default size and minimum size, and
  // private_data_store off.
  const AppContext context = build_app_context();
  ASSERT_EQ(context.windows.size(), 1u);
  const WindowRecord& main = context.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Brinmor Write");
  EXPECT_EQ(main.width, 1400);
  EXPECT_EQ(main.height, 900);
  EXPECT_EQ(main.min_width, 800);
  EXPECT_EQ(main.min_height, 600);
  EXPECT_FALSE(main.private_data_store);
  EXPECT_EQ(context.files.size(), 6u);
}

}  // namespace
}  // namespace brinmor::config
