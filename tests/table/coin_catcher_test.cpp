/*
 * Drops coins into catch zones and checks which script functions a CoinCatcher calls, in what
 * order and at what game time. The fixture's helpers build zones, coins and lights, while calls
 * are looked up by index: calls count from 0, their arguments from 1. RunUntil turns new calls
 * into a timeline that the queue test compares with expected times. Spin tests step by 0.25 s,
 * which binary floating point holds exactly, so those times can be compared for equality.
 */
#include "table/coin_catcher.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/core/class_builder.h"
#include "platform/render/animator.h"
#include "table/coin_item.h"
#include "table_bodies_fixture.h"

namespace table_testing {
namespace {

using Com::Zq::Pushfield::CoinCatcher;
using Com::Zq::Pushfield::CoinItem;

// The light animators a catch zone drives: tag and parameter.
const std::vector<std::pair<std::string, std::string>> kLights = {
    {"Jackpot", "isStart"}, {"xx", "isStart"},       {"xxA", "isStart"},
    {"zhuanji", "isStart"}, {"potlight", "isStart"}, {"shoujicaocatch", "isPlay"},
    {"edgeL", "isStart"},   {"edgeR", "isStart"}};

// Keeps `lights` in the order of kLights, so that one index serves both, and `timeline` in call
// order.
class CoinCatcherTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // Registered under the class name "Slots"; the queue test expects a zone's `roll` to point at
    // this component.
    engine::Describe<SlotsStandIn>(engine().classes(), "Slots", "Component");
    Define({"RollSlots", "CoinCatch", "SlotMachineTurns", "PlaySlotsEffect"});
  }

  // The light animators, made before the zones so that the zones find them when they awake.
  void MakeLights() {
    // A failed ASSERT_TRUE leaves just this helper, not the test, so a test that indexes `lights`
    // has to check its size first.
    for (const auto& [tag, parameter] : kLights) {
      engine::SceneObject& o = engine().CreateObject("Light " + tag);
      ASSERT_TRUE(o.SetTag(tag));
      lights.push_back(&o.AddComponent<engine::Animator>());
    }
  }
  // Whether every light parameter has the value.
  bool LightsAre(bool on) const {
    // With no lights made this holds for either value, so it proves something only after
    // MakeLights.
    for (std::size_t i = 0; i < lights.size(); ++i) {
      if (lights[i]->GetBool(kLights[i].second) != on) return false;
    }
    return true;
  }
  // Zones sit at height 0 and coins start at height 1, so a coin falls into the zone that was
  // given the same x.
  CoinCatcher& MakeZone(const std::string& name, float x) {
    return MakeBox(name, {x, 0, 0}, {2, 0.5f, 2}, true).AddComponent<CoinCatcher>();
  }
  CoinItem& MakeCoin(float x) { return MakeFalling("Coin", {x, 1.0f, 0}).AddComponent<CoinItem>(); }
  // Null when the argument is not a component, as well as when it is a null one.
  engine::Component* ArgComponent(int call, int arg) {
    const engine::Value v = CallArg(call, arg);
    const auto* c = v.get_if<engine::Component*>();
    return c != nullptr ? *c : nullptr;
  }

  // Steps frames of `dt` until game time `until`, noting the time of every script call.
  void RunUntil(double until, double dt) {
    // The small margin absorbs rounding in the summed frame times, which could otherwise cost one
    // extra frame. Calls are stamped with the time after the step that made them.
    while (engine().time().time() < until - 1e-9) {
      const int before = CallCount();
      Step(dt);
      for (const std::string& name : CallNames(before)) {
        timeline.push_back({engine().time().time(), name});
      }
    }
  }
  std::vector<double> TimesOf(const std::string& name) const {
    std::vector<double> out;
    for (const auto& [t, n] : timeline) {
      if (n == name) out.push_back(t);
    }
    return out;
  }

  std::vector<engine::Animator*> lights;
  std::vector<std::pair<double, std::string>> timeline;
};

TEST_F(CoinCatcherTest, SlotCatcherRollsTheSlotsBeforeReportingTheCoin) {
  CoinCatcher& slot = MakeZone("ShouJiCaoCatcher", 0);
  // Placed 10 units away, so that each coin reaches one zone only.
  CoinCatcher& plain = MakeZone("CoinCatcherLeft", 10);
  CoinItem& first = MakeCoin(0);
  Steps(30);
  // The order is the point here: the slot zone calls RollSlots, without arguments, before it
  // reports the coin. The plain zone below makes the CoinCatch call alone.
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"RollSlots", "CoinCatch"}));
  EXPECT_EQ(CallArgCount(0), 0);
  EXPECT_EQ(ArgComponent(1, 1), &first);
  EXPECT_EQ(first.Catcher, "ShouJiCaoCatcher");
  EXPECT_EQ(slot.coinItem(), &first);

  CoinItem& second = MakeCoin(10);
  Steps(30);
  EXPECT_EQ(CallNames(2), std::vector<std::string>{"CoinCatch"});
  EXPECT_EQ(ArgComponent(2, 1), &second);
  EXPECT_EQ(second.Catcher, "CoinCatcherLeft");
  EXPECT_EQ(plain.coinItem(), &second);

  // A body without a CoinItem reports nothing but makes the zone forget its coin.
  MakeFalling("Stone", {10, 1.0f, 0});
  // The call count stays at 3, from two calls for the first coin and one for the second. The other
  // zone still has its coin, so forgetting is per zone.
  Steps(30);
  EXPECT_EQ(CallCount(), 3);
  EXPECT_EQ(plain.coinItem(), nullptr);
  EXPECT_EQ(slot.coinItem(), &first);
}

TEST_F(CoinCatcherTest, QueuedSpinsPlayOneAfterAnother) {
  MakeLights();
  engine::SceneObject& display = engine().CreateObject("SlotDisplay");
  ASSERT_TRUE(display.SetTag("Slots"));
  auto& slots = display.AddComponent<SlotsStandIn>();
  CoinCatcher& zone = MakeZone("ShouJiCaoCatcher", 0);
  CoinItem& coin = MakeCoin(0);
  Run(R"(answers.SlotMachineTurns = "bigwin")");
  Steps(2, 0.25);  // the coin falls in by t = 0.5
  ASSERT_EQ(zone.coinItem(), &coin);
  EXPECT_EQ(zone.roll, &slots);
  // Guards the indexing below, and LightsAre, against an incomplete set.
  ASSERT_EQ(lights.size(), 8u);
  EXPECT_EQ(zone.anim, lights[0]);
  EXPECT_EQ(zone.amiSlotsPoint, lights[5]);
  EXPECT_EQ(zone.aniEdgeR, lights[7]);
  timeline.clear();

  // Three requests at t = 0.5 must queue rather than overlap. Each turn takes 1.0 s of waiting and
  // 3.5 s of spinning, so starts lie 4.5 s apart.
  zone.AddSlotsCount();
  zone.AddSlotsCount();
  zone.AddSlotsCount();
  EXPECT_EQ(zone.slotsCount, 3);
  RunUntil(1.5, 0.25);  // the spin starts 1.0 s after the calls (at 1.5)
  EXPECT_TRUE(zone.isRuning);
  EXPECT_TRUE(LightsAre(true));
  RunUntil(5.0, 0.25);
  EXPECT_FALSE(zone.isRuning);
  EXPECT_TRUE(LightsAre(false));
  // The count drops when a spin ends, not when it starts: one of three is done at 5.0.
  EXPECT_EQ(zone.slotsCount, 2);
  // Runs well past the last end at 14.0, so an unwanted fourth spin would show up in the timeline.
  RunUntil(20.0, 0.25);

  const std::vector<double> starts = TimesOf("SlotMachineTurns");
  const std::vector<double> ends = TimesOf("PlaySlotsEffect");
  // 1.0, 5.5 and 10.0 s after the calls; each spin lasts 3.5 s.
  EXPECT_EQ(starts, (std::vector<double>{1.5, 6.0, 10.5}));
  EXPECT_EQ(ends, (std::vector<double>{5.0, 9.5, 14.0}));
  EXPECT_EQ(zone.slotsCount, 0);
  EXPECT_FALSE(zone.isRuning);
  // Each spin is given the slot display and the remembered coin, and its text is played.
  for (int i = 0; i < CallCount(); ++i) {
    // CallNames(i) lists the calls from i onwards, so its front is the name of call i.
    if (CallNames(i).front() == "SlotMachineTurns") {
      EXPECT_EQ(ArgComponent(i, 1), &slots);
      EXPECT_EQ(ArgComponent(i, 2), &coin);
    } else if (CallNames(i).front() == "PlaySlotsEffect") {
      EXPECT_EQ(CallArg(i, 1), engine::Value("bigwin"));
    }
  }
}

TEST_F(CoinCatcherTest, SpinTextComesFromTheFirstResult) {
  struct Case {
    const char* setup;  // Lua run before the spin
    const char* text;   // what PlaySlotsEffect receives
  };
  // The script state carries over from case to case. The one that removes SlotMachineTurns stands
  // last, because nothing defines the function again.
  const std::vector<Case> cases = {
      {"answers.SlotMachineTurns = 'x2'", "x2"},
      {"answers.SlotMachineTurns = 7", "7"},
      {"answers.SlotMachineTurns = 2.5", "2.5"},
      {"answers.SlotMachineTurns = nil", ""},  // returns nothing
      {"SlotMachineTurns = nil", ""},          // missing
  };
  CoinCatcher& zone = MakeZone("CoinCatcherLeft", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    Run(c.setup);
    const int before = CallCount();
    zone.AddSlotsCount();
    // 20 frames make 5.0 s, past the 4.5 s a spin needs, so the queue is empty again before the
    // next case.
    Steps(20, 0.25);  // 1.0 s wait plus 3.5 s spin
    const std::vector<std::string> names = CallNames(before);
    ASSERT_FALSE(names.empty());
    // Only the last name is checked, since a missing SlotMachineTurns has no call to record while
    // its effect must still play, with empty text.
    EXPECT_EQ(names.back(), "PlaySlotsEffect");
    EXPECT_EQ(CallArg(CallCount() - 1, 1), engine::Value(c.text));
    EXPECT_EQ(zone.slotsCount, 0);
  }
}

TEST_F(CoinCatcherTest, DestroyedCoinIsPassedOnAsNone) {
  CoinCatcher& zone = MakeZone("CoinCatcherLeft", 0);
  CoinItem& coin = MakeCoin(0);
  Steps(30);
  ASSERT_EQ(zone.coinItem(), &coin);
  engine().Destroy(coin.sceneObject());
  Step();
  EXPECT_EQ(zone.coinItem(), nullptr);
  const int before = CallCount();
  zone.AddSlotsCount();
  // 1.25 s is past the 1.0 s wait but short of the spin's end at 4.5 s, so PlaySlotsEffect must
  // not have been called yet.
  Steps(5, 0.25);
  ASSERT_EQ(CallNames(before), std::vector<std::string>{"SlotMachineTurns"});
  // Both arguments are still passed: the lost coin arrives as an empty value in second place, not
  // as a shorter argument list.
  EXPECT_EQ(CallArgCount(before), 2);
  EXPECT_EQ(CallArg(before, 2), engine::Value());
}

}  // namespace
}  // namespace table_testing
