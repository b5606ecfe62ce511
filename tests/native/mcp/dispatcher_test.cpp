/*
 * Drives answer_text, the JSON-RPC message handler for the bridge, with literal message texts and
 * compares the exact compact reply. The tests cover requests, notifications, responses sent by the
 * client, batches, id echoing, the answer size bound kMaxAnswerBytes, and protocol version
 * negotiation. They also check the tool catalogue and tool calls served by a FakePage. Replies are
 * written with sorted keys, and each test builds its own Bridge.
 */
#include <gtest/gtest.h>

#include "fake_page.hpp"
#include "mcp/dispatcher.hpp"
#include "resources/texts.hpp"

namespace brinmor {
namespace {

using testing::FakePage;
using testing::PageCall;

// The answer to one message text, as compact JSON, or "" for none.
std::string answer(Bridge& bridge, std::string_view text) {
  // answer_text is given a turn claimed on bridge.calls; a nullopt result means no reply is due.
  auto turn = take_turn(bridge.calls);
  return answer_text(text, bridge, turn).value_or("");
}

struct Exchange {
  const char* request;
  const char* response;
};

// Fixed middle of every initialize result, with tool list changes off and the server instructions.
// It ends with a comma, so protocolVersion follows it in sorted key order.
constexpr const char* kInitialized =
    R"("capabilities":{"tools":{"listChanged":false}},"instructions":"Brinmor Write tools edit the live word processor. Read guide and get_state first. Preserve unsaved work; inspect get_document after edits and save_document to an absolute HTML path.",)";
constexpr const char* kServerInfo = R"("serverInfo":{"name":"brinmorwrite","title":"Brinmor Write","version":"1.1.7"})";

// Assembles the whole initialize reply for an id and negotiated version, keys in sorted order: id,
// jsonrpc, result, then capabilities, instructions, protocolVersion and serverInfo inside result.
std::string initialized(const char* id, const char* version) {
  return std::string(R"({"id":)") + id + R"(,"jsonrpc":"2.0","result":{)" + kInitialized + R"("protocolVersion":")" +
         version + "\"," + kServerInfo + "}}";
}

class Exchanges : public ::testing::TestWithParam<Exchange> {};

// Each case runs on a fresh bridge on port 1 with HTTP off and no page attached.
TEST_P(Exchanges, AnswerIsExact) {
  auto bridge = std::make_shared<Bridge>(1, false);
  EXPECT_EQ(answer(*bridge, GetParam().request), GetParam().response);
}

// Any jsonrpc value or none is accepted, and the reply carries 2.0. Params are ignored for ping,
// and the id is echoed as written, including null, objects and the last of duplicate keys. A
// message with an id but no string method, or one that is not an object, is an invalid request.
// One with no method but a result or error is dropped. A batch answers only its non-notifications,
// and nested arrays are invalid.
INSTANTIATE_TEST_SUITE_P(
    Messages, Exchanges,
    ::testing::Values(
        Exchange{R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
        Exchange{R"({"id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
        Exchange{R"({"jsonrpc":"1.0","id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        Exchange{R"({"id":"a","method":"ping","params":[1]})", R"({"id":"a","jsonrpc":"2.0","result":{}})"},
        Exchange{R"({"id":18446744073709551615,"method":"ping"})",
                 R"({"id":18446744073709551615,"jsonrpc":"2.0","result":{}})"},
        Exchange{R"({"id":{"k":[1]},"method":"ping"})", R"({"id":{"k":[1]},"jsonrpc":"2.0","result":{}})"},
        Exchange{R"({"id":1,"id":2,"method":"ping"})", R"({"id":2,"jsonrpc":"2.0","result":{}})"},
        // Notifications are never executed or answered, whatever the method.
        Exchange{R"({"jsonrpc":"2.0","method":"nope"})", ""},
        Exchange{R"({"method":"tools/call","params":{"name":"agent_control","arguments":{"enabled":true}}})", ""},
        Exchange{R"({"id":1,"method":"nope"})",
                 R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":1,"jsonrpc":"2.0"})"},
        Exchange{R"({"id":1,"method":"Ping"})",
                 R"({"error":{"code":-32601,"message":"Method not found: Ping"},"id":1,"jsonrpc":"2.0"})"},
        Exchange{R"({"id":3,"method":"prompts/list"})", R"({"id":3,"jsonrpc":"2.0","result":{"prompts":[]}})"},
        Exchange{R"({"id":4,"method":"resources/list"})", R"({"id":4,"jsonrpc":"2.0","result":{"resources":[]}})"},
        // Responses sent to the server are dropped.
        Exchange{R"({"id":3,"result":1})", ""}, Exchange{R"({"error":{}})", ""},
        Exchange{R"({"id":3,"method":5,"result":null})", ""},
        Exchange{R"({"id":3})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":3,"jsonrpc":"2.0"})"},
        Exchange{R"({"id":5,"method":5})",
                 R"({"error":{"code":-32600,"message":"Invalid request"},"id":5,"jsonrpc":"2.0"})"},
        Exchange{R"(42)", R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})"},
        Exchange{R"({})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})"},
        Exchange{R"("x")", R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})"},
        // Batches.
        Exchange{R"([{"id":1,"method":"ping"},{"method":"ping"},{"id":2,"method":"ping"}])",
                 R"([{"id":1,"jsonrpc":"2.0","result":{}},{"id":2,"jsonrpc":"2.0","result":{}}])"},
        Exchange{R"([])", ""}, Exchange{R"([{"method":"a"},{"id":1,"result":0}])", ""},
        Exchange{R"([1])", R"([{"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"}])"},
        Exchange{R"([[{"id":1,"method":"ping"}]])",
                 R"([{"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"}])"},
        // tools/call argument errors.
        Exchange{R"({"id":9,"method":"tools/call","params":{"name":"nope","arguments":5}})",
                 R"({"error":{"code":-32602,"message":"Unknown tool: nope"},"id":9,"jsonrpc":"2.0"})"},
        Exchange{R"({"id":9,"method":"tools/call","params":{"name":"export_document"}})",
                 R"({"error":{"code":-32602,"message":"Unknown tool: export_document"},"id":9,"jsonrpc":"2.0"})"},
        Exchange{R"({"id":9,"method":"tools/call","params":{"name":"guide","arguments":5}})",
                 R"({"error":{"code":-32602,"message":"arguments must be an object"},"id":9,"jsonrpc":"2.0"})"},
        Exchange{R"({"id":9,"method":"tools/call","params":{"name":"guide","arguments":[]}})",
                 R"({"error":{"code":-32602,"message":"arguments must be an object"},"id":9,"jsonrpc":"2.0"})"},
        Exchange{R"({"id":9,"method":"tools/call"})",
                 R"({"error":{"code":-32602,"message":"tools/call needs a name"},"id":9,"jsonrpc":"2.0"})"},
        Exchange{R"({"id":9,"method":"tools/call","params":[]})",
                 R"({"error":{"code":-32602,"message":"tools/call needs a name"},"id":9,"jsonrpc":"2.0"})"},
        Exchange{R"({"id":9,"method":"tools/call","params":{"name":5}})",
                 R"({"error":{"code":-32602,"message":"tools/call needs a name"},"id":9,"jsonrpc":"2.0"})"},
        // A tool failure is a result, not a JSON-RPC error.
        Exchange{
            R"({"id":9,"method":"tools/call","params":{"name":"agent_control","arguments":null}})",
            R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"enabled must be boolean","type":"text"}],"isError":true}})"}));

// Ids once came back as the reader made them: 12345678901234567890123 as
// 1.2345678901234568e+22, 1E2 as 100.0, -0 as 0, and 1e400 not at all.
TEST(Ids, ComeBackExactlyAsTheClientWroteThem) {
  auto bridge = std::make_shared<Bridge>(1, false);
  // Each id is echoed byte for byte in a ping reply, a method-not-found error and an
  // invalid-request error inside a batch. Large, negative-zero and exponent numbers keep their
  // written form.
  for (const std::string id :
       {"12345678901234567890123", "18446744073709551616", "-9223372036854775809", "1E2", "1e+2", "-0", "-0.0", "1.0",
        "1e400", "-1e-400", "0.1000", "7", "-7", R"("s")", R"("1E2")", R"("é\n")", "null"}) {
    EXPECT_EQ(answer(*bridge, R"({"id":)" + id + R"(,"method":"ping"})"),
              R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(answer(*bridge, R"({"id":)" + id + R"(,"method":"nope"})"),
              R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":)" + id + R"(,"jsonrpc":"2.0"})");
    EXPECT_EQ(answer(*bridge, R"([{"id":)" + id + R"(},{"id":)" + id + R"(,"method":"ping"}])"),
              R"([{"error":{"code":-32600,"message":"Invalid request"},"id":)" + id + R"(,"jsonrpc":"2.0"},{"id":)" +
                  id + R"(,"jsonrpc":"2.0","result":{}}])");
  }
  // White space around an id is not part of it.
  EXPECT_EQ(answer(*bridge, "{\"id\" : 1E2 ,\"method\":\"ping\"}"), R"({"id":1E2,"jsonrpc":"2.0","result":{}})");
  // An id that is neither a number nor a string is written compactly, as before.
  EXPECT_EQ(answer(*bridge, R"({"id":{ "b":1E2, "a":[ 1 ] },"method":"ping"})"),
            R"({"id":{"a":[1],"b":100.0},"jsonrpc":"2.0","result":{}})");
}

// Answers of a batch were once held as values, a whole catalogue per
// tools/list, before any text was written: 40,000 of them took 2 GB.
TEST(AnswerBound, AnswersPastTheBoundBecomeAnInternalError) {
  auto bridge = std::make_shared<Bridge>(1, false);
  // A ping answer is its id and 37 bytes: {"id":"…","jsonrpc":"2.0","result":{}}
  const auto ping_with_id_of = [](std::size_t length) {
    return R"({"id":")" + std::string(length, 'x') + R"(","method":"ping"})";
  };
  const std::string too_large =
      R"({"error":{"code":-32603,"message":"Internal error: answer larger than 64 MiB"},"id":null,"jsonrpc":"2.0"})";

  // An id of kMaxAnswerBytes - 37 bytes puts the ping answer exactly at the bound, which is still
  // sent; one byte more gives the -32603 error, which still carries that id.
  const std::size_t single = kMaxAnswerBytes - 37;
  EXPECT_EQ(answer(*bridge, ping_with_id_of(single)).size(), kMaxAnswerBytes);
  const std::string over = answer(*bridge, ping_with_id_of(single + 1));
  EXPECT_TRUE(
      over.starts_with(R"({"error":{"code":-32603,"message":"Internal error: answer larger than 64 MiB"},"id":"xxx)"))
      << over.substr(0, 100);

  // Brackets, a comma, and the answer to {"id":1,"method":"ping"} of 36 bytes.
  const std::size_t in_batch = kMaxAnswerBytes - 3 - 36 - 37;
  // The whole array counts: 3 bytes of brackets and comma, 36 for the second answer, and 37 plus
  // the id for the first make exactly kMaxAnswerBytes. One more byte replaces the whole batch with
  // a single error whose id is null.
  const std::string batch = answer(*bridge, "[" + ping_with_id_of(in_batch) + R"(,{"id":1,"method":"ping"}])");
  EXPECT_EQ(batch.size(), kMaxAnswerBytes);
  EXPECT_TRUE(batch.ends_with(R"(,{"id":1,"jsonrpc":"2.0","result":{}}])"));
  EXPECT_EQ(answer(*bridge, "[" + ping_with_id_of(in_batch + 1) + R"(,{"id":1,"method":"ping"}])"), too_large);
}

// A supported protocolVersion is echoed back. An unknown string, a non-string, missing params or
// non-object params all get the server's default version.
TEST(Initialize, NegotiatesTheProtocolVersion) {
  auto bridge = std::make_shared<Bridge>(1, false);
  EXPECT_EQ(answer(*bridge, R"({"id":2,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"),
            initialized("2", "2025-03-26"));
  EXPECT_EQ(answer(*bridge, R"({"id":2,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"),
            initialized("2", "2024-11-05"));
  for (const char* params :
       {R"(,"params":{"protocolVersion":"1999-01-01"})", R"(,"params":{"protocolVersion":5})", "", R"(,"params":7)"}) {
    EXPECT_EQ(answer(*bridge, std::string(R"({"id":2,"method":"initialize")") + params + "}"),
              initialized("2", "2025-11-25"))
        << params;
  }
}

// tools/list returns the 15 tools of the parsed tool_catalog text; the written result size is
// pinned so any change to a description or schema shows up. find_tool matches names exactly and
// never matches a non-string name or a non-object entry.
TEST(ToolsList, IsTheCatalogueWithSortedKeys) {
  auto bridge = std::make_shared<Bridge>(1, false);
  const std::string text = answer(*bridge, R"({"id":1,"method":"tools/list"})");
  const auto reply = *json::parse(text);
  const auto& tools = reply["result"]["tools"];
  ASSERT_EQ(tools.size(), 15u);
  EXPECT_EQ(json::write(reply["result"]).size(), 5413u);
  EXPECT_EQ(
      json::write(tools[0]),
      R"({"annotations":{"destructiveHint":false,"openWorldHint":false,"readOnlyHint":true},"description":"Read the full MCP manual.","inputSchema":{"additionalProperties":false,"properties":{},"required":[],"type":"object"},"name":"guide"})");
  EXPECT_EQ(tools, *json::parse(texts::tool_catalog()));
  EXPECT_TRUE(find_tool(tools, "agent_control"));
  EXPECT_FALSE(find_tool(tools, "Agent_control"));
  EXPECT_FALSE(find_tool(json::Value::array({json::Value{{"name", 5}}, 3}), "5"));
}

// guide accepts null arguments, and its result holds only the guide text as content, with no
// isError key.
TEST(ToolsCall, GuideRunsWithNullArgumentsAndCarriesNoOk) {
  auto bridge = std::make_shared<Bridge>(1, false);
  const auto reply =
      *json::parse(answer(*bridge, R"({"id":"g","method":"tools/call","params":{"name":"guide","arguments":null}})"));
  EXPECT_EQ(reply["result"],
            (json::Value{{"content", {{{"text", std::string(texts::agent_guide())}, {"type", "text"}}}}}));
}

// For get_state the tool text is the page's value object with the summary added under state, keys
// sorted. For view, value 42 is wrapped as result beside a null state.
TEST(ToolsCall, PageToolResultTextCarriesValueAndState) {
  auto page = std::make_shared<FakePage>();
  // Every tool other than get_state gets value 42 and a null summary.
  page->respond = [](const PageCall& call) -> std::optional<json::Value> {
    if (call.tool == "get_state") {
      return json::Value{{"ok", true},
                         {"value", {{"zoom", 1}, {"document", {{"name", "Untitled"}}}, {"selection", ""}}},
                         {"summary", {{"name", "Untitled"}}}};
    }
    return json::Value{{"ok", true}, {"value", 42}, {"summary", nullptr}};
  };
  auto bridge = testing::bridge_with_page(page);
  EXPECT_EQ(
      answer(*bridge, R"({"id":1,"method":"tools/call","params":{"name":"get_state"}})"),
      R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{\"document\":{\"name\":\"Untitled\"},\"selection\":\"\",\"state\":{\"name\":\"Untitled\"},\"zoom\":1}","type":"text"}]}})");
  EXPECT_EQ(
      answer(*bridge, R"({"id":2,"method":"tools/call","params":{"name":"view","arguments":{"zoom":2}}})"),
      R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"{\"result\":42,\"state\":null}","type":"text"}]}})");
  // A tools/call inside a batch is answered in place.
  EXPECT_EQ(
      answer(*bridge, R"([{"id":1,"method":"ping"},{"id":2,"method":"tools/call","params":{"name":"view"}}])"),
      R"([{"id":1,"jsonrpc":"2.0","result":{}},{"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"{\"result\":42,\"state\":null}","type":"text"}]}}])");
}

}  // namespace
}  // namespace brinmor
