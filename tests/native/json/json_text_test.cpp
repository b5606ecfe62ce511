/*
 * Tests the JSON text layer. parse and parse_message report faults as a message with line and
 * column, allow nesting up to depth 128 and keep number kinds. parse_message also keeps the
 * written text of numeric id members of top-level requests, read back with kept_number_text. write
 * gives compact, key-sorted UTF-8, and invalid_type_message formats type faults.
 */
#include <gtest/gtest.h>

#include "json/json_text.hpp"

namespace brinmor::json {
namespace {

// n opening brackets then n closing, so the nesting depth is n.
std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonRead, FaultsNameTheirPlaceANulByteIncluded) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Columns are 1-based and name the offending character or one past the end: "[1," has 3
  // characters, so the fault is at column 4.
  const std::vector<Case> cases{
      {"{\"a\":1} x", "trailing characters at line 1 column 9"},
      {"[1,", "EOF while parsing a value at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 1"},
      {"{\n  \"a\": 1,\n  \"b\": 1e400\n}", "number out of range at line 3 column 8"},
      {nested(129), "recursion limit exceeded at line 1 column 129"},
      // The underlying reader takes a NUL byte for the end of the text.
      {std::string("{\"id\":1,\"method\":\"ping\"}\0garbage", 32), "trailing characters at line 1 column 25"},
      {std::string("[1,\0]", 5), "unexpected NUL byte at line 1 column 4"},
      {std::string("\0", 1), "unexpected NUL byte at line 1 column 1"},
      {"[\"[[[[\", " + nested(129) + "]", "recursion limit exceeded at line 1 column 137"},
  };
  // A message is read the same way, with the same faults.
  for (const auto& c : cases) {
    // Both readers must give the same fault text for every case.
    for (const auto& read : {parse(c.text), parse_message(c.text)}) {
      ASSERT_FALSE(read) << c.text;
      EXPECT_EQ(read.error(), c.error) << c.text;
    }
  }
  const auto bad = parse("{\"a\" 1}");
  ASSERT_FALSE(bad);
  // Only the place is checked for the missing colon.
  EXPECT_TRUE(bad.error().ends_with("at line 1 column 6")) << bad.error();
}

TEST(JsonRead, AcceptsTheLimitAndKeepsNumberKinds) {
  EXPECT_TRUE(parse(nested(128)));
  EXPECT_TRUE(parse("  \"[[[[ not nesting\"  \n"));
  // The largest u64 stays unsigned, and 1e2 reads as a float although its value is whole.
  const auto value = parse(R"({"u":18446744073709551615,"i":-3,"f":1.5,"e":1e2})");
  ASSERT_TRUE(value);
  EXPECT_TRUE((*value)["u"].is_number_unsigned());
  EXPECT_TRUE((*value)["i"].is_number_integer());
  EXPECT_TRUE((*value)["f"].is_number_float());
  EXPECT_TRUE((*value)["e"].is_number_float());
  EXPECT_EQ((*parse(R"({"k":1,"k":2})"))["k"], 2) << "a later duplicate key replaces the earlier one";
}

// What the client wrote as a request's id; the reader alone would turn the
// big and the unusual ones into other numbers or refuse them.
TEST(JsonReadMessage, IdNumbersKeepTheirText) {
  struct Case {
    std::string text;
    // The table shows numbers kept as written after a BOM and whitespace, and also for a key
    // spelled with escapes. With duplicate keys the last one decides, a string kept as none. Keys
    // that merely look alike keep nothing.
    std::string id;  // the kept text, or "" where the id is no kept number
  };
  const std::vector<Case> cases{
      {R"({"id":12345678901234567890123,"method":"ping"})", "12345678901234567890123"},
      {R"({"id":1E2,"method":"ping"})", "1E2"},
      {R"({"id":-0,"method":"ping"})", "-0"},
      {R"({"id":1.0,"method":"ping"})", "1.0"},
      {R"({"id":1e400,"method":"ping"})", "1e400"},
      {R"({"id":-1.50e-0007})", "-1.50e-0007"},
      {R"({"id":7})", "7"},
      {"\xEF\xBB\xBF {\n\"method\":\"ping\",\t\"id\" :  2.50\r\n}", "2.50"},
      {R"({"\u0069\u0064":1E2})", "1E2"},
      {R"({"id":1E2,"id":"s"})", ""},
      {R"({"id":"s","id":1E2})", "1E2"},
      {R"({"id":"1E2"})", ""},
      {R"({"id":null})", ""},
      {R"({"ids":1E2,"i\u0064x":1E2,"\u0069d\u0000":1E2,"\"id\"":1E2})", ""},
  };
  for (const auto& c : cases) {
    const auto message = parse_message(c.text);
    ASSERT_TRUE(message) << c.text << ": " << message.error();
    const auto kept = kept_number_text((*message)["id"]);
    EXPECT_EQ(kept.value_or(""), c.id) << c.text;
  }
  // With the string last, the id reads as that string.
  EXPECT_EQ((*parse_message(R"({"id":1E2,"id":"s"})"))["id"], "s");
}

TEST(JsonReadMessage, OnlyRequestIdsAreKept) {
  // Only top-level objects of a top-level batch keep their id text; the id in params and in the
  // nested array are ordinary numbers, 1E2 reading as 100.0.
  const auto batch = parse_message(R"([{"id":1E2,"params":{"id":1E2}},5,[{"id":1E2}],{"x":-0,"id":-0}])");
  ASSERT_TRUE(batch) << batch.error();
  EXPECT_EQ(kept_number_text((*batch)[0]["id"]), "1E2");
  EXPECT_EQ((*batch)[0]["params"]["id"], 100.0);
  EXPECT_EQ((*batch)[2][0]["id"], 100.0);
  EXPECT_EQ(kept_number_text((*batch)[3]["id"]), "-0");
  // Beside a kept -0 id, the other member x stays an ordinary integer.
  EXPECT_TRUE((*batch)[3]["x"].is_number_integer());
  // A kept id is no number, so only other numbers can be out of range, at their own place.
  const auto far = parse_message(R"({"id":1e400,"x":1e400})");
  ASSERT_FALSE(far);
  // Column 17 is x's value; the id's 1e400 is kept as text and raises nothing, while plain parse
  // fails there at column 7.
  EXPECT_EQ(far.error(), "number out of range at line 1 column 17");
  EXPECT_EQ(parse(R"({"id":1e400})").error(), "number out of range at line 1 column 7");
  // Ill-formed numbers are the reader's to name.
  for (const char* text : {R"({"id":01})", R"({"id":1.})", R"({"id":-})", R"({"id":1e})", R"({"id":1x})",
                           R"({"id":1"x"})", R"({"id":1 x})", R"({"id":1,x})", R"({"id":1]})", R"({"id":1}})",
                           R"([{"id":1}x])", R"({"id":1)", R"({"id":1 )", "{\"id\":1\u0000}"}) {
    const auto read = parse_message(text);
    ASSERT_FALSE(read) << text;
    // Every malformed number gets exactly parse's fault, so keeping id text never changes a fault
    // report.
    EXPECT_EQ(read.error(), parse(text).error()) << text;
  }
}

TEST(JsonWrite, CompactSortedAndAlwaysUtf8) {
  // Keys are sorted at every level and no whitespace is written.
  EXPECT_EQ(write(*parse(R"({ "b": [1, {"z": null, "a": true}], "a": "x" })")),
            R"({"a":"x","b":[1,{"a":true,"z":null}]})");
  // A byte that is not UTF-8 is written as the U+FFFD encoding.
  EXPECT_EQ(write(Value("ok\xff")), "\"ok\xef\xbf\xbd\"");
  EXPECT_EQ(invalid_type_message(Value("yes"), "a boolean"), R"(invalid type: string "yes", expected a boolean)");
  // Integers are shown in backticks, strings in quotes, and null bare.
  EXPECT_EQ(invalid_type_message(Value(-1), "u64"), "invalid type: integer `-1`, expected u64");
  EXPECT_EQ(invalid_type_message(Value(nullptr), "a string"), "invalid type: null, expected a string");
}

}  // namespace
}  // namespace brinmor::json
