/*
 * Checks how wrap_tool_result folds a tool's value and extras into one text content item, and how
 * tool_error_result flags failures.
 */
#include <gtest/gtest.h>

#include "automation/tool_result.hpp"

namespace brinmor {
namespace {

struct WrapCase {
  const char* value;
  const char* extras;
  const char* text;
};

TEST(WrapToolResult, MergesValueAndExtras) {
  // Rows: an object value is kept, any other non-null value goes under result, extras keys join
  // and win (state 1 becomes null), and null with nothing gives ok true; keys come out sorted.
  for (const WrapCase& row :
       std::initializer_list<WrapCase>{{"42", R"({"state":{"b":1,"a":2}})", R"({"result":42,"state":{"a":2,"b":1}})"},
                                       {"null", "null", R"({"ok":true})"},
                                       {"null", "{}", R"({"ok":true})"},
                                       {R"({"ok":false})", "null", R"({"ok":false})"},
                                       {R"({"b":1,"a":2})", "null", R"({"a":2,"b":1})"},
                                       {R"({"state":1,"x":2})", R"({"state":null})", R"({"state":null,"x":2})"},
                                       {R"([1,"\n"])", "null", R"({"result":[1,"\n"]})"},
                                       {"null", R"({"state":null})", R"({"state":null})"}}) {
    const auto result = wrap_tool_result(ToolOutput{*json::parse(row.value), *json::parse(row.extras)});
    EXPECT_EQ(json::write(result), json::write(json::Value{{"content", {{{"text", row.text}, {"type", "text"}}}}}))
        << row.value << " " << row.extras;
  }
  // An error carries isError true beside the same content shape.
  EXPECT_EQ(json::write(tool_error_result("bad")), R"({"content":[{"text":"bad","type":"text"}],"isError":true})");
}

}  // namespace
}  // namespace brinmor
