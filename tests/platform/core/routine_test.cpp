/*
 * Checks in which frame and phase a component's coroutines resume, and what ends them. MakeHost
 * puts a Host on a new object and points it at the fixture's journal; the Host's own hooks and the
 * routines then write "<frame>:<point>" lines into that one list, and each engine->Step runs a
 * frame. The order of the lines therefore shows the phase, and the number shows the frame. The
 * tests about stopping count live locals and loop passes instead, and ask the engine how many
 * routines are still running.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/core/engine.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

using ::testing::ElementsAre;

// A component that journals the frame number at which its routines reach each point.
class Host : public Component {
 public:
  // Has to be set before the first frame, because Note dereferences it without a null check;
  // MakeHost does this.
  std::vector<std::string>* journal = nullptr;
  void Update() override { Note("update"); }
  void LateUpdate() override { Note("late"); }
  void FixedUpdate() override { Note("fixed"); }
  // Public so that the free coroutine functions can write through the host they are given. The
  // frame count is 0 until the first Step, so a routine's opening lines start with "0:".
  void Note(const std::string& what) {
    journal->push_back(std::to_string(engine().time().frameCount()) + ":" + what);
  }
};

// The journal lines that mention `what`.
std::vector<std::string> Only(const std::vector<std::string>& journal, const std::string& what) {
  std::vector<std::string> out;
  for (const auto& line : journal) {
    // This is a plain substring match, so `what` must not occur in lines the test wants to leave
    // out, such as the "update", "late" and "fixed" lines every Host writes.
    if (line.find(what) != std::string::npos) out.push_back(line);
  }
  return out;
}

class RoutineTest : public ::testing::Test {
 protected:
  Host& MakeHost() {
    SceneObject& o = engine->CreateObject("host");
    Host& h = o.AddComponent<Host>();
    h.journal = &journal;
    return h;
  }
  // Declared before the engine and so destroyed after it, which keeps the pointer held by each
  // Host valid for as long as the engine exists.
  std::vector<std::string> journal;
  TestEngine engine;
};

Routine Waits(Host& h) {
  h.Note("begin");
  co_await NextFrame{};
  h.Note("after-frame");
  co_await EndOfFrame{};
  h.Note("end-of-frame");
  co_await FixedStep{};
  h.Note("after-fixed");
}

// In frame 1 the NextFrame wait resumes between Update and LateUpdate, and the EndOfFrame wait
// after LateUpdate. FixedStep is then awaited when frame 1's fixed step has already run, so it
// resumes in frame 2, right after FixedUpdate and before Update.
TEST_F(RoutineTest, FrameEndOfFrameAndFixedWaitsResumeInTheirPhases) {
  Host& h = MakeHost();
  h.StartRoutine(Waits(h));  // runs to its first wait at once
  engine->Step(0.02);
  engine->Step(0.02);
  EXPECT_THAT(journal,
              ElementsAre("0:begin", "1:fixed", "1:update", "1:after-frame", "1:late",
                          "1:end-of-frame", "2:fixed", "2:after-fixed", "2:update", "2:late"));
}

Routine WaitGame(Host& h, double s) {
  co_await WaitForSeconds{s};
  h.Note("game");
}
Routine WaitReal(Host& h, double s) {
  co_await WaitForSecondsRealtime{s};
  h.Note("real");
}

TEST_F(RoutineTest, GameTimeWaitsFollowTheTimeScaleAndRealTimeWaitsDoNot) {
  Host& h = MakeHost();
  h.StartRoutine(WaitGame(h, 1.0));
  h.StartRoutine(WaitReal(h, 1.0));
  // A quarter second is exact in binary, so four steps add up to exactly 1.0 and both waits end in
  // frame 4 with no rounding doubt.
  for (int i = 0; i < 4; ++i) engine->Step(0.25);
  EXPECT_THAT(Only(journal, "game"), ElementsAre("4:game"));
  EXPECT_THAT(Only(journal, "real"), ElementsAre("4:real"));

  // The frame count goes on from 4 although the journal is emptied. The real-time wait of 0.5 s
  // needs two steps and ends in frame 6, while the ten steps bring the count to 14.
  journal.clear();
  engine->time().SetTimeScale(0.0);
  h.StartRoutine(WaitGame(h, 0.5));
  h.StartRoutine(WaitReal(h, 0.5));
  for (int i = 0; i < 10; ++i) engine->Step(0.25);
  EXPECT_THAT(Only(journal, "game"), ::testing::IsEmpty());  // frozen
  EXPECT_THAT(Only(journal, "real"), ElementsAre("6:real"));
  EXPECT_THAT(Only(journal, "fixed"), ::testing::IsEmpty());  // no fixed steps either

  // The game-time wait is still pending with its full 0.5 s. One step of 0.25 s at scale 2 covers
  // that, so it ends in frame 15.
  engine->time().SetTimeScale(2.0);
  engine->Step(0.25);  // 0.5 s of game time at once
  EXPECT_THAT(Only(journal, "game"), ElementsAre("15:game"));
}

Routine WaitZero(Host& h) {
  co_await WaitForSeconds{0.0};
  h.Note("zero");
}

// The routine starts after frame 1 and must not run through the wait inside StartRoutine, so its
// line carries frame 2.
TEST_F(RoutineTest, AZeroWaitStillWaitsForTheNextFrame) {
  Host& h = MakeHost();
  engine->Step(0.02);
  h.StartRoutine(WaitZero(h));
  EXPECT_THAT(Only(journal, "zero"), ::testing::IsEmpty());
  engine->Step(0.02);
  EXPECT_THAT(Only(journal, "zero"), ElementsAre("2:zero"));
}

// The flag is held by reference across the wait, so the caller's variable must live until the
// routine has finished.
Routine Until(Host& h, const bool& flag) {
  auto raised = [&] { return flag; };
  co_await WaitUntil(raised);
  h.Note("until");
}

TEST_F(RoutineTest, WaitUntilChecksEveryFrame) {
  Host& h = MakeHost();
  bool flag = false;
  h.StartRoutine(Until(h, flag));
  engine->Step(0.02);
  engine->Step(0.02);
  flag = true;
  engine->Step(0.02);
  // The flag is false in frames 1 and 2 and is raised between steps, so frame 3 is the first whose
  // check can succeed.
  EXPECT_THAT(Only(journal, "until"), ElementsAre("3:until"));
}

// A predicate that owns what it watches (a captured shared pointer) must stay valid for as long
// as the routine waits, and be destroyed exactly once.
Routine UntilShared(Host& h, std::shared_ptr<bool> flag) {
  // Captures by value, so the predicate shares ownership of the bool instead of pointing at
  // something that could go away.
  auto raised = [flag] { return *flag; };
  co_await WaitUntil(raised);
  h.Note("until-shared");
}

TEST_F(RoutineTest, WaitUntilKeepsACapturingPredicateAlive) {
  Host& h = MakeHost();
  auto flag = std::make_shared<bool>(false);
  h.StartRoutine(UntilShared(h, flag));
  engine->Step(0.02);
  // A lower bound is used because the routine's parameter and its local lambda may hold copies as
  // well.
  EXPECT_GE(flag.use_count(), 2);  // the waiting predicate holds its copy
  *flag = true;
  engine->Step(0.02);
  EXPECT_THAT(Only(journal, "until-shared"), ElementsAre("2:until-shared"));
  engine->Step(0.02);
  // Only the test's own pointer is left, so the finished routine has released every copy. A
  // predicate destroyed twice or leaked would upset this count.
  EXPECT_EQ(flag.use_count(), 1);
}

Routine Inner(Host& h) {
  h.Note("inner-begin");
  co_await NextFrame{};
  co_await NextFrame{};
  h.Note("inner-end");
}
Routine Quick(Host& h) {
  h.Note("quick-done");
  co_return;
}
Routine Outer(Host& h) {
  co_await Quick(h);  // finishes at once: no frame lost
  h.Note("after-quick");
  co_await Inner(h);
  h.Note("outer-end");
}

// Inner starts in frame 0 and waits two frames, so it ends in frame 2, and Outer goes on in that
// same frame. The filter "-" works because the labels of these routines contain a hyphen and the
// Host's hook names do not.
TEST_F(RoutineTest, AwaitingARoutineResumesWhenItFinishes) {
  Host& h = MakeHost();
  h.StartRoutine(Outer(h));
  for (int i = 0; i < 3; ++i) engine->Step(0.02);
  EXPECT_THAT(Only(journal, "-"), ElementsAre("0:quick-done", "0:after-quick", "0:inner-begin",
                                              "2:inner-end", "2:outer-end"));
}

// Counts the coroutine bodies whose locals are still alive. The counter must outlive the routine,
// since the destructor writes to it.
struct Guard {
  int* alive;
  explicit Guard(int* a) : alive(a) { ++*alive; }
  ~Guard() { --*alive; }
};

// Ticks once on starting and once for each resume. The loop has no exit, so the guard is released
// only when the suspended coroutine is destroyed from outside.
Routine Forever(int* alive, int* ticks) {
  Guard g(alive);
  for (;;) {
    ++*ticks;
    co_await NextFrame{};
  }
}

Routine Nested(int* alive, int* ticks) {
  Guard g(alive);
  co_await Forever(alive, ticks);
}

TEST_F(RoutineTest, RoutinesStopWithTheirObjectAndReleaseTheirLocals) {
  Host& h = MakeHost();
  int alive = 0, ticks = 0;
  h.StartRoutine(Forever(&alive, &ticks));
  h.StartRoutine(Nested(&alive, &ticks));
  // One guard belongs to the plain Forever, one to Nested and one to the Forever that Nested
  // awaits. The two loops have ticked once each by now, and each frame adds two more: 2, 4, 6.
  EXPECT_EQ(alive, 3);
  engine->Step(0.02);
  EXPECT_EQ(ticks, 4);
  engine->Destroy(h.sceneObject());
  engine->Step(0.02);  // still runs in the frame of the destruction
  EXPECT_EQ(ticks, 6);
  // All three guards are gone, so destroying the object also released the inner routine that
  // Nested was waiting for.
  EXPECT_EQ(alive, 0);
  engine->Step(0.02);
  EXPECT_EQ(ticks, 6);
  EXPECT_EQ(engine->routines().running(), 0u);
}

TEST_F(RoutineTest, StopRoutineAndStopAllEndRoutinesAtOnce) {
  Host& h = MakeHost();
  int alive = 0, ticks = 0;
  RoutineHandle a = h.StartRoutine(Forever(&alive, &ticks));
  h.StartRoutine(Forever(&alive, &ticks));
  h.StopRoutine(a);
  EXPECT_EQ(alive, 1);
  h.StopRoutine(a);  // stale handles are harmless
  h.StopAllRoutines();
  EXPECT_EQ(alive, 0);
  engine->Step(0.02);
  EXPECT_EQ(ticks, 2);  // each ran to its first wait only
}

// The first increment still happens because stopping cannot unwind a body that is executing. The
// second wait never returns, so `after` stays at 1.
Routine StopsItself(Host& h, int* after) {
  co_await NextFrame{};
  h.StopAllRoutines();  // its own frame is on the stack: ends when it next waits
  ++*after;
  co_await NextFrame{};
  ++*after;
}

TEST_F(RoutineTest, ARoutineMayStopItself) {
  Host& h = MakeHost();
  int after = 0;
  h.StartRoutine(StopsItself(h, &after));
  for (int i = 0; i < 3; ++i) engine->Step(0.02);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(engine->routines().running(), 0u);
}

Routine Throws(Host& h) {
  co_await NextFrame{};
  h.Note("before-throw");
  throw std::runtime_error("bad routine");
}

// The first step reaches the throw and the second shows that the routine is not resumed and
// nothing is logged again.
TEST_F(RoutineTest, AnExceptionEndsTheRoutineAndIsLogged) {
  std::vector<std::string> exceptions;
  const int id =
      engine->log().AddReceiver([&](const std::string& m, const std::string&, LogLevel level) {
        if (level == LogLevel::Exception) exceptions.push_back(m);
      });
  Host& h = MakeHost();
  h.StartRoutine(Throws(h));
  engine->Step(0.02);
  engine->Step(0.02);
  // The receiver writes into a local vector while the engine belongs to the fixture and lives
  // longer, so it is taken out before the vector goes away.
  engine->log().RemoveReceiver(id);
  EXPECT_THAT(Only(journal, "before-throw"), ElementsAre("1:before-throw"));
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_THAT(exceptions[0], ::testing::HasSubstr("bad routine"));
  EXPECT_EQ(engine->routines().running(), 0u);
}

}  // namespace
}  // namespace engine::testing
