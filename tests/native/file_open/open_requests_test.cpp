/*
 * Tests how push_open_request joins a batch of entries to a base folder and stores it as one
 * batch, read back by take_open_batches. Also tests that queue_open_files emits its event after
 * pushing. Joining is plain text: one slash between base and entry unless the base ends in one,
 * absolute entries unchanged, nothing resolved, and bytes that are not UTF-8 replaced by U+FFFD.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_open/file_open_requests.hpp"

namespace brinmor {
namespace {

TEST(PushOpenRequest, JoinsRelativeAndEmptyEntriesToTheBaseAsWrittenAndNeverNormalises) {
  struct Case {
    const char* what;
    OpenBatch batch;
    std::string base;
    std::vector<OpenBatch> stored;
  };
  const std::vector<Case> cases{
      {"relative", {"a.txt"}, "/home/u", {{"/home/u/a.txt"}}},
      {"base with a trailing slash gets no second one", {"a.txt"}, "/home/u/", {{"/home/u/a.txt"}}},
      {"no working folder keeps it relative", {"a.txt"}, "", {{"a.txt"}}},
      {"empty entry becomes the base and a slash", {""}, "/w", {{"/w/"}}},
      {"dots, tilde and absolute entries stay as written",
       {"../x/./y.txt", "/abs/z.txt", "~/q.txt"},
       "/w",
       {{"/w/../x/./y.txt", "/abs/z.txt", "/w/~/q.txt"}}},
      {"entry with a trailing slash keeps it", {"folder/"}, "/w", {{"/w/folder/"}}},
      {"bytes that are not UTF-8 become U+FFFD", {"a\xff.txt"}, "/w", {{"/w/a\xEF\xBF\xBD.txt"}}},
      {"a non-UTF-8 base is replaced too", {"a.txt"}, "/w\xfe", {{"/w\xEF\xBF\xBD/a.txt"}}},
      {"an empty batch is never stored", {}, "/w", {}},
  };
  for (const auto& c : cases) {
    // A fresh queue per case, so each take sees only that case's push.
    FileOpenRequests requests;
    push_open_request(requests, c.batch, c.base);
    EXPECT_EQ(take_open_batches(requests), c.stored) << c.what;
  }
}

TEST(QueueOpenFiles, TheEventFollowsThePushSoTheDrainItStartsFindsTheBatchAndGoesOutForEmptyBatchesToo) {
  FileOpenRequests requests;
  std::vector<std::string> seen;
  std::vector<std::vector<OpenBatch>> drained;
  // The emitter drains the queue as the event arrives, so drained shows what a drain started by
  // the event would find; a push made after the emit would leave it empty here.
  const EmitEvent emit = [&](std::string_view event, const std::string& payload) {
    seen.push_back(std::string(event) + " " + payload);
    drained.push_back(take_open_batches(requests));
  };
  queue_open_files(requests, emit, {"doc.txt"}, "/g");
  queue_open_files(requests, emit, {}, "/g");
  EXPECT_EQ(seen, (std::vector<std::string>{"brinmor-open-files null", "brinmor-open-files null"}));
  // The empty batch still emits the event with a null payload but stores nothing, so its drain
  // comes back empty.
  EXPECT_EQ(drained, (std::vector<std::vector<OpenBatch>>{{{"/g/doc.txt"}}, {}}));
}

}  // namespace
}  // namespace brinmor
