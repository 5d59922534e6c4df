// The script error log's bounds and order, past what the looper's failing listener shows.

#include "platform/script/script_error_log.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

TEST(ScriptErrorLogTest, CountsDistinctErrorsMostFrequentFirstWithinItsBound) {
  TestEngine engine;
  ScriptErrorLog& log = engine->Service<ScriptErrorLog>();
  EXPECT_EQ(log.Summary(), "");
  log.Report("a.lua:1: first\nstack traceback:\n\t[C]: in ?");
  for (int i = 0; i < 3; ++i) log.Report("b.lua:2: second\nstack traceback:\n\t[C]: in ?");
  // The traceback is not part of what makes two errors the same.
  log.Report("a.lua:1: first\nstack traceback:\n\tother: in ?");
  auto seen = log.Distinct();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, "b.lua:2: second");
  EXPECT_EQ(seen[0].count, 3u);
  EXPECT_EQ(seen[1].count, 2u);
  EXPECT_EQ(log.Summary(),
            "script errors: 2 distinct, 5 in all\n  3 x b.lua:2: second\n  2 x a.lua:1: first");

  // Messages that differ every time (a counter in the text) stay within the bound.
  for (int i = 0; i < 1000; ++i) log.Report("c.lua:3: value " + std::to_string(i));
  EXPECT_EQ(log.Distinct().size(), ScriptErrorLog::kMaxDistinct + 1);
  EXPECT_EQ(log.total(), 1005u);
}

}  // namespace
}  // namespace engine::testing
