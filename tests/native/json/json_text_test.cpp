#include <gtest/gtest.h>

#include "json/json_text.hpp"

namespace brinmor::json {
namespace {

std::string nested(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

TEST(JsonRead, FaultsNameTheirPlace) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases{
      {"{\"a\":1} x", "trailing characters at line 1 column 9"},
      {"[1,", "EOF while parsing a value at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 1"},
      {"{\n  \"a\": 1,\n  \"b\": 1e400\n}", "number out of range at line 3 column 8"},
      {nested(129), "recursion limit exceeded at line 1 column 129"},
      {"[\"[[[[\", " + nested(129) + "]", "recursion limit exceeded at line 1 column 137"},
  };
  for (const auto& c : cases) {
    const auto read = parse(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
  const auto bad = parse("{\"a\" 1}");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().ends_with("at line 1 column 6")) << bad.error();
}

TEST(JsonRead, AcceptsTheLimitAndKeepsNumberKinds) {
  EXPECT_TRUE(parse(nested(128)));
  EXPECT_TRUE(parse("  \"[[[[ not nesting\"  \n"));
  const auto value = parse(R"({"u":18446744073709551615,"i":-3,"f":1.5,"e":1e2})");
  ASSERT_TRUE(value);
  EXPECT_TRUE((*value)["u"].is_number_unsigned());
  EXPECT_TRUE((*value)["i"].is_number_integer());
  EXPECT_TRUE((*value)["f"].is_number_float());
  EXPECT_TRUE((*value)["e"].is_number_float());
  EXPECT_EQ((*parse(R"({"k":1,"k":2})"))["k"], 2) << "a later duplicate key replaces the earlier one";
}

TEST(JsonWrite, CompactSortedAndAlwaysUtf8) {
  EXPECT_EQ(write(*parse(R"({ "b": [1, {"z": null, "a": true}], "a": "x" })")), R"({"a":"x","b":[1,{"a":true,"z":null}]})");
  EXPECT_EQ(write(Value("ok\xff")), "\"ok\xef\xbf\xbd\"");
  EXPECT_EQ(invalid_type_message(Value("yes"), "a boolean"), R"(invalid type: string "yes", expected a boolean)");
  EXPECT_EQ(invalid_type_message(Value(-1), "u64"), "invalid type: integer `-1`, expected u64");
  EXPECT_EQ(invalid_type_message(Value(nullptr), "a string"), "invalid type: null, expected a string");
}

}  // namespace
}  // namespace brinmor::json
