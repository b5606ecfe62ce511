/*
 * Tests the text codecs. Base64 must round-trip and decode only canonical text, with exact error
 * messages. UTF-8 checking must accept only well-formed text, and lossy repair must turn any input
 * into valid UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "documents/text_codecs.hpp"

namespace brinmor::documents {
namespace {

using namespace std::string_literals;

// Every vector is also decoded back, so encoder and decoder agree. The last case needs the s
// literal to keep its embedded NUL.
TEST(Base64, EncodesKnownVectors) {
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\x00\x3e\x3f"s, "//4APj8="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.text);
    const auto back = base64_decode(c.text);
    ASSERT_TRUE(back.has_value()) << c.text << ": " << back.error();
    EXPECT_EQ(*back, c.bytes);
  }
}

// Lengths 0 through 299 cover every remainder mod 3. The output is 4 characters per started group
// of 3; for example, 4 bytes give (4+2)/3*4 = 8.
TEST(Base64, RoundTripsEveryByteAtEveryLength) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) {
    const std::string text = base64_encode(bytes);
    EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(text.find_first_of("\r\n "), std::string::npos);
    EXPECT_EQ(base64_decode(text).value_or("<failed>"), bytes);
    // The byte is appended after the checks, so the first round tests empty input.
    bytes += static_cast<char>(i * 37 % 256);
  }
}

// Only padded, unwrapped text in the standard alphabet with zero unused trailing bits is accepted.
// Offsets count from zero at the offending symbol.
TEST(Base64, RefusesAnythingButCanonicalText) {
  const struct {
    std::string text, error;
  } cases[] = {
      {"UEsDBA", "Invalid padding"},     // padding left out
      {"UEsDBA=", "Invalid padding"},    // one "=" short
      {"UEsDBA===", "Invalid padding"},  // one "=" too many
      {"Zm9v=", "Invalid padding"},      // padding where none belongs
      {"=", "Invalid padding"},
      {"Zm9vY", "Invalid input length."},
      {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},  // no line breaks
      {"Zm9 v", "Invalid symbol 32, offset 3."},
      {"Zm-v", "Invalid symbol 45, offset 2."},  // URL-safe alphabet
      {"Zm_v", "Invalid symbol 95, offset 2."},
      {"Zg==Zg==", "Invalid symbol 61, offset 2."},    // padding inside the text
      {"Zh==", "Invalid last symbol 104, offset 1."},  // trailing bits set
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  for (const auto& c : cases) {
    const auto result = base64_decode(c.text);
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error(), c.error) << c.text;
  }
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii\n", true},
      {"\xEF\xBB\xBFwith BOM", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\x00inner nul"s, true},
      {"caf\xE9", false},           // Latin-1
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xE2\x82", false},  // cut short
      {"\xC3\x28", false},  // lead byte without its continuation
      {"\x80", false},
      {"\xFF", false},
  };
  // PrintToString prints the failing bytes escaped, so the bad input is readable.
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(Utf8, LossyReplacesEachMaximalBadRunOnce) {
  EXPECT_EQ(utf8_lossy("ok"), "ok");
  EXPECT_EQ(utf8_lossy("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A truncated three-byte sequence is one fault, not two.
  EXPECT_EQ(utf8_lossy("a\xE2\x82"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  // The two bytes of an overlong form are replaced one each, giving two replacement characters,
  // unlike a cut-short sequence.
  EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // Whatever the mix of faults, the lossy output always passes the strict check.
  EXPECT_TRUE(is_valid_utf8(utf8_lossy("\xED\xA0\x80\xF4\x90 x \xE9")));
}

}  // namespace
}  // namespace brinmor::documents
