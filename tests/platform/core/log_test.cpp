/*
 * Checks how a log line travels to its listeners. Sinks get it formatted with level and domain,
 * receivers get the bare message and stack trace, and stderr gets it when one of two switches asks
 * for it. Disabling the log mutes information and warnings for sinks and receivers, while
 * recorders and verbose stderr still get them. The rest covers lines logged once per key,
 * receivers that log, throw or remove themselves during a call, and writing from many threads.
 */
#include "platform/core/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// ENGINE_LOG_ERROR takes its domain from this, which is why its line below is expected to carry
// [test].
#define ENGINE_LOG_DOMAIN "test"

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One call to a receiver. The defaulted comparison lets ElementsAre match whole entries.
struct Heard {
  std::string message;
  std::string stackTrace;
  LogLevel level;
  bool operator==(const Heard&) const = default;
};

class LogTest : public ::testing::Test {
 protected:
  // Keeps the last 64 formatted lines, more than any test of this fixture writes.
  LogTest() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
    log_.AddSink(sink_);
    log_.AddReceiver([this](const std::string& message, const std::string& stack, LogLevel level) {
      // This receiver is registered before those the tests add, so it hears a line before they can
      // act on it.
      heard_.push_back({message, stack, level});
    });
  }

  std::vector<std::string> SinkLines() { return sink_->last_formatted(); }

  Log log_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::vector<Heard> heard_;
};

TEST(LogLevelNameTest, NamesEveryLevel) {
  const std::vector<std::pair<LogLevel, std::string_view>> cases = {
      {LogLevel::Info, "info"},
      {LogLevel::Warning, "warning"},
      {LogLevel::Error, "error"},
      {LogLevel::Exception, "exception"}};
  for (const auto& [level, name] : cases) EXPECT_EQ(LogLevelName(level), name);
}

TEST_F(LogTest, ReceiversGetTheBareFormattedMessageAtEachLevel) {
  log_.Info("core", "coins {}", 3);
  log_.Warning("core", "tilt {}", "left");
  log_.Error("lua", "bad {:.2f}", 2.5);
  log_.Exception("lua", "boom");
  // Write is the call that passes a stack trace; the shorthand calls above leave it empty.
  log_.Write(LogLevel::Error, "lua", "with trace", "at line 1\nat line 2");

  EXPECT_THAT(
      heard_,
      ElementsAre(Heard{"coins 3", "", LogLevel::Info}, Heard{"tilt left", "", LogLevel::Warning},
                  Heard{"bad 2.50", "", LogLevel::Error}, Heard{"boom", "", LogLevel::Exception},
                  Heard{"with trace", "at line 1\nat line 2", LogLevel::Error}));
}

TEST_F(LogTest, SinksGetLevelDomainAndStackTrace) {
  log_.Warning("core", "low on coins");
  log_.Write(LogLevel::Exception, "lua", "failed", "at a.lua:3\n");
  ENGINE_LOG_ERROR(log_, "from macro {}", 7);

  const auto lines = SinkLines();
  ASSERT_EQ(lines.size(), 3u);
  // Only the end is compared, because the line begins with a changing timestamp.
  EXPECT_THAT(lines[0], EndsWith("] [warning] [core] low on coins\n"));
  // The trace starts on a line of its own, and its closing newline is not doubled.
  EXPECT_THAT(lines[1], EndsWith("] [exception] [lua] failed\nat a.lua:3\n"));
  EXPECT_THAT(lines[2], EndsWith("] [error] [test] from macro 7\n"));
}

TEST_F(LogTest, SinkLevelFilterIsHonoured) {
  // The level is set on the sink itself, and the log has to respect it although it is enabled.
  sink_->set_level(spdlog::level::err);
  log_.Info("core", "quiet");
  log_.Error("core", "loud");
  const auto lines = SinkLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("loud"));
}

TEST_F(LogTest, DisabledLogMutesInfoAndWarningsButNeverErrors) {
  EXPECT_TRUE(log_.enabled());
  log_.SetEnabled(false);
  log_.Info("core", "unheard");
  // A muted line does not use up its key: the same "k" is heard further down, once the log is
  // enabled. Errors are not muted, so "e" is used up by its first call.
  log_.WarningOnce("k", "core", "unheard once");
  log_.Error("lua", "script failed");
  log_.ErrorOnce("e", "lua", "failed once");
  log_.ErrorOnce("e", "lua", "failed once");
  log_.Exception("core", "engine fault");
  EXPECT_THAT(heard_, ElementsAre(Heard{"script failed", "", LogLevel::Error},
                                  Heard{"failed once", "", LogLevel::Error},
                                  Heard{"engine fault", "", LogLevel::Exception}));
  const auto lines = SinkLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[0], EndsWith("] [error] [lua] script failed\n"));

  heard_.clear();
  log_.SetEnabled(true);
  log_.Info("core", "heard");
  log_.WarningOnce("k", "core", "heard once");
  EXPECT_THAT(heard_, ElementsAre(Heard{"heard", "", LogLevel::Info},
                                  Heard{"heard once", "", LogLevel::Warning}));
}

TEST_F(LogTest, RecordersHearMutedLinesThatReceiversAndSinksDoNot) {
  std::vector<Heard> recorded;
  // A recorder's id comes from the same set as a receiver's, and RemoveReceiver below takes it
  // away.
  const int id = log_.AddRecorder([&](const std::string& m, const std::string& s, LogLevel l) {
    recorded.push_back({m, s, l});
  });
  log_.SetEnabled(false);
  log_.Info("core", "muted info");
  log_.Write(LogLevel::Warning, "core", "muted warning", "trace");
  log_.Error("lua", "error");
  EXPECT_THAT(recorded, ElementsAre(Heard{"muted info", "", LogLevel::Info},
                                    Heard{"muted warning", "trace", LogLevel::Warning},
                                    Heard{"error", "", LogLevel::Error}));
  EXPECT_THAT(heard_, ElementsAre(Heard{"error", "", LogLevel::Error}));
  // Of the three lines only the error passed the mute.
  EXPECT_EQ(SinkLines().size(), 1u);
  log_.RemoveReceiver(id);
  log_.Info("core", "after removal");
  EXPECT_EQ(recorded.size(), 3u);
}

TEST_F(LogTest, VerboseWritesToStderrEvenWhenDisabled) {
  log_.SetVerbose(true);
  log_.SetEnabled(false);
  ::testing::internal::CaptureStderr();
  log_.Warning("core", "watch this");
  log_.Write(LogLevel::Error, "lua", "traced", "frame 1");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Stderr lines carry no timestamp, and a trace without a final newline gets one. The warning
  // appears here although the disabled log keeps it from the receiver.
  EXPECT_EQ(err, "[warning] [core] watch this\n[error] [lua] traced\nframe 1\n");
  EXPECT_THAT(heard_, ElementsAre(Heard{"traced", "frame 1", LogLevel::Error}));
}

TEST_F(LogTest, ErrorsToStderrShowErrorsOnlyAndOnce) {
  log_.SetErrorsToStderr(true);
  // In the second round both switches ask for the exception on stderr, and it must still be
  // written only once.
  for (const bool verbose : {false, true}) {
    log_.SetVerbose(verbose);
    ::testing::internal::CaptureStderr();
    log_.Info("core", "info");
    log_.Warning("core", "warning");
    log_.Write(LogLevel::Exception, "lua", "boom", "at Main.lua:3");
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string errors = "[exception] [lua] boom\nat Main.lua:3\n";
    EXPECT_EQ(err, verbose ? "[info] [core] info\n[warning] [core] warning\n" + errors : errors)
        << "verbose " << verbose;
  }
}

TEST_F(LogTest, OnceKeysLogOncePerKey) {
  for (int frame = 0; frame < 3; ++frame) {
    log_.WarningOnce("missing-sprite", "render", "sprite missing");
    log_.ErrorOnce("bad-layer", "render", "bad layer");
  }
  // Three rounds with the same two keys leave one line for each key.
  EXPECT_THAT(heard_, ElementsAre(Heard{"sprite missing", "", LogLevel::Warning},
                                  Heard{"bad layer", "", LogLevel::Error}));

  // Keys belong to a Log instance, so another log has not seen this one yet.
  Log other;
  std::vector<std::string> otherHeard;
  other.AddReceiver(
      [&](const std::string& m, const std::string&, LogLevel) { otherHeard.push_back(m); });
  other.WarningOnce("missing-sprite", "render", "sprite missing");
  EXPECT_THAT(otherHeard, ElementsAre("sprite missing"));
}

TEST_F(LogTest, LineLoggedFromReceiverGoesToSinksOnly) {
  int calls = 0;
  log_.AddReceiver([&](const std::string& message, const std::string&, LogLevel) {
    ++calls;
    // Were the echo handed to receivers, this one would call itself without end.
    log_.Info("core", "echo of {}", message);
  });
  log_.Info("core", "original");

  EXPECT_EQ(calls, 1);
  EXPECT_THAT(heard_, ElementsAre(Heard{"original", "", LogLevel::Info}));
  const auto lines = SinkLines();
  ASSERT_EQ(lines.size(), 2u);
  // The original is second to none: it goes to the sink before the receivers run, so the echo is
  // the second line.
  EXPECT_THAT(lines[1], HasSubstr("echo of original"));
}

TEST_F(LogTest, ReceiverMayRemoveItselfAndOthersDuringACallback) {
  int selfCalls = 0;
  int laterCalls = 0;
  int selfId = 0;
  int laterId = 0;
  // Both ids are captured by reference because they are known only after AddReceiver returns.
  selfId = log_.AddReceiver([&](const std::string&, const std::string&, LogLevel) {
    ++selfCalls;
    log_.RemoveReceiver(selfId);
    log_.RemoveReceiver(laterId);
  });
  laterId =
      log_.AddReceiver([&](const std::string&, const std::string&, LogLevel) { ++laterCalls; });

  log_.Info("core", "first");
  log_.Info("core", "second");
  EXPECT_EQ(selfCalls, 1);
  // Removed by an earlier receiver while the first line was being delivered, so it is skipped even
  // for that line.
  EXPECT_EQ(laterCalls, 0);
  EXPECT_EQ(heard_.size(), 2u);
  log_.RemoveReceiver(12345);  // unknown ids are ignored
}

TEST_F(LogTest, ReceiverThatThrowsDoesNotStopOthers) {
  Log log;
  // Registered first, so the counting receiver runs only if delivery goes on after the throw.
  log.AddReceiver([](const std::string&, const std::string&, LogLevel) {
    throw std::runtime_error("receiver broke");
  });
  int calls = 0;
  log.AddReceiver([&](const std::string&, const std::string&, LogLevel) { ++calls; });
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  log.AddSink(sink);
  log.Info("core", "hello");
  EXPECT_EQ(calls, 1);
  const auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 2u);
  // The failure is itself logged to the sink, after the line that caused it.
  EXPECT_THAT(lines[1], HasSubstr("receiver broke"));
}

TEST(LogThreadTest, WritesFromManyThreadsReachEveryListener) {
  Log log;
  // One slot is enough, since the test counts receiver calls and not sink lines.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1);
  log.AddSink(sink);
  // Atomic because the receiver is called from the writing threads.
  std::atomic<int> received{0};
  log.AddReceiver([&](const std::string&, const std::string&, LogLevel) { received.fetch_add(1); });

  constexpr int kThreads = 8;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) {
        log.Info("core", "thread {} line {}", t, i);
        // Receivers come and go while others write.
        const int id = log.AddReceiver([](const std::string&, const std::string&, LogLevel) {});
        log.RemoveReceiver(id);
        log.WarningOnce("shared-key", "core", "once across threads");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // 8 * 500 = 4000 ordinary lines, plus one for the key that all threads share.
  EXPECT_EQ(received.load(), kThreads * kLines + 1);
}

}  // namespace
}  // namespace engine
