/*
 * Drops coins and other bodies onto floors and into trigger volumes, then checks which script
 * functions were called and with which component. Define sets up script functions whose calls are
 * recorded, stepping the engine lets bodies fall and components run, and the record is read back
 * by index, with calls counted from 0 and arguments from 1. The record keeps growing through a
 * test. Further tests cover the moving slot, the helper's paths, the class descriptions used by
 * scene files and the Pushfield instance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "table/coin_item.h"
#include "table/coin_trigger.h"
#include "table/destroy_garbage.h"
#include "table/garbage_catcher.h"
#include "table/pushfield.h"
#include "table/pushfield_helper.h"
#include "table/shoujicao_move.h"
#include "table_bodies_fixture.h"

namespace table_testing {
namespace {

using Com::Zq::Pushfield::CoinItem;
using Com::Zq::Pushfield::CoinTrigger;
using Com::Zq::Pushfield::GarbageCatcher;
using engine::Vector3;

class CoinBodiesTest : public TableTest {
 protected:
  // Gives null when the argument is not a component, so a wrong argument fails the comparison
  // instead of crashing the test.
  engine::Component* ArgComponent(int call, int arg) {
    const engine::Value v = CallArg(call, arg);
    const auto* c = v.get_if<engine::Component*>();
    return c != nullptr ? *c : nullptr;
  }
};

TEST_F(CoinBodiesTest, DropCoinHitOnlyForDroppedCoinsTouchingTheMachineOrATouchArea) {
  Define({"DropCoinHit"});
  struct Case {
    const char* floorTag;
    bool onPlatform;
    bool reports;
  };
  const std::vector<Case> cases = {
      {"Machine", false, true},   {"TouchClickArea", false, true},
      {"Coin", false, false},      // another tag
      {"Untagged", false, false},  // no tag
      {"Machine", true, false},    // a coin still on the platform
  };
  std::vector<CoinItem*> coins;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Floors are 4 wide and stand 10 apart, so a coin can only land on the floor of its own case.
    const float x = 10.0f * static_cast<float>(i);
    engine::SceneObject& floor = MakeBox("Floor", {x, -0.5f, 0}, {4, 1, 4});
    ASSERT_TRUE(floor.SetTag(cases[i].floorTag));
    engine::SceneObject& coin = MakeFalling("Coin", {x, 0.5f, 0});
    auto& item = coin.AddComponent<CoinItem>();
    item.onPlatform = cases[i].onPlatform;
    coins.push_back(&item);
  }
  EXPECT_TRUE(CoinItem().onPlatform);  // true when created
  // Both steps must come before the reference is cleared, or the lookup at start would simply fill
  // it in again.
  Steps(2);
  // The reference found at start is lost: the coin looks the host up again when it reports.
  coins[0]->LuaManager = nullptr;
  Steps(60);
  std::vector<engine::Component*> reported;
  for (int i = 0; i < CallCount(); ++i) reported.push_back(ArgComponent(i, 1));
  EXPECT_EQ(reported, (std::vector<engine::Component*>{coins[0], coins[1]}));
  EXPECT_EQ(coins[0]->LuaManager, manager);

  // A new contact reports again: lift the first coin and let it fall back.
  coins[0]->sceneObject().transform().SetPosition({0, 1.0f, 0});
  Steps(60);
  // Only the local list is cleared. The recorded calls remain, so the new list repeats the first
  // two reports and ends with the new one.
  reported.clear();
  for (int i = 0; i < CallCount(); ++i) reported.push_back(ArgComponent(i, 1));
  EXPECT_EQ(reported, (std::vector<engine::Component*>{coins[0], coins[1], coins[0]}));
}

TEST_F(CoinBodiesTest, TriggerReportsBodiesWithItsTagToItsFunction) {
  Define({"CoinEnterAreaA", "AreaB", "CoinGame.Enter"});
  struct Case {
    const char* function;
    const char* bodyTag;
    const char* expected;  // the function called, or "" for none
  };
  const std::vector<Case> cases = {
      {nullptr, "CoinTrigger", "CoinEnterAreaA"},  // the defaults
      {"AreaB", "CoinTrigger", "AreaB"},
      {nullptr, "Coin", ""},                  // another tag
      {"", "CoinTrigger", ""},                // no function
      {"CoinGame.Enter", "CoinTrigger", ""},  // refused: not a plain global function name
  };
  std::vector<engine::Collider*> colliders;
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const float x = 10.0f * static_cast<float>(i);
    engine::SceneObject& volume = MakeBox("Area", {x, 0, 0}, {2, 0.5f, 2}, true);
    auto& trigger = volume.AddComponent<CoinTrigger>();
    // Null keeps the component's default name, while "" overwrites it with an empty one; these are
    // different cases.
    if (cases[i].function != nullptr) trigger.EnterFunctionName = cases[i].function;
    engine::SceneObject& body = MakeFalling("Body", {x, 1.0f, 0});
    ASSERT_TRUE(body.SetTag(cases[i].bodyTag));
    // The trigger passes the collider that entered, not the object or its body, so that is what
    // gets compared.
    colliders.push_back(body.GetComponent<engine::Collider>());
    if (*cases[i].expected != '\0') expected.push_back(cases[i].expected);
  }
  std::vector<std::string> errors;
  // The receiver writes to a local vector by reference. It is removed before the first assertion
  // after the steps, since a failed ASSERT would leave the test with the receiver still
  // registered.
  const int receiver = engine().log().AddReceiver(
      [&](const std::string& message, const std::string&, engine::LogLevel level) {
        if (level >= engine::LogLevel::Error) errors.push_back(message);
      });
  Steps(100);  // through the volumes and out again: leaving reports nothing
  engine().log().RemoveReceiver(receiver);
  EXPECT_EQ(CallNames(), expected);
  ASSERT_EQ(CallCount(), 2);
  EXPECT_EQ(ArgComponent(0, 1), colliders[0]);
  EXPECT_EQ(ArgComponent(1, 1), colliders[1]);
  // One error in all: the name with a dot is refused aloud, while the wrong tag and the empty name
  // are passed over silently.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors.front().find("CoinGame.Enter"), std::string::npos);
}

TEST_F(CoinBodiesTest, GarbageZoneReportsItemsAndKillVolumeDestroysAnything) {
  Define({"CatchGarbage"});
  MakeBox("Garbage", {0, 0, 0}, {2, 0.5f, 2}, true).AddComponent<GarbageCatcher>();
  engine::SceneObject& coin = MakeFalling("Coin", {0, 1.0f, 0});
  auto& item = coin.AddComponent<CoinItem>();
  MakeFalling("Plain", {0.5f, 1.0f, 0.5f});  // no CoinItem: not reported

  MakeBox("Kill", {20, 0, 0}, {2, 0.5f, 2}, true).AddComponent<DestroyGarbage>();
  // Ids are kept for these two because the objects are gone by the time of the check, when a
  // reference would dangle.
  const int doomedA = MakeFalling("Any", {20, 1.0f, 0}).instanceId();
  // The kill volume spans x from 19 to 21, so bodies at 20 and 20.5 both fall into it.
  engine::SceneObject& withItem = MakeFalling("Item", {20.5f, 1.0f, 0.5f});
  withItem.AddComponent<CoinItem>();
  const int doomedB = withItem.instanceId();

  Steps(30);
  EXPECT_EQ(CallNames(), std::vector<std::string>{"CatchGarbage"});
  EXPECT_EQ(ArgComponent(0, 1), &item);
  EXPECT_EQ(engine().ObjectById(doomedA), nullptr);
  EXPECT_EQ(engine().ObjectById(doomedB), nullptr);
  // The garbage zone only reports: its coin still exists after the call, unlike the bodies in the
  // kill volume.
  EXPECT_NE(engine().ObjectById(coin.instanceId()), nullptr);
}

// A slot at x = -14 with two end objects as its children. The ends travel with the slot, and their
// world x is what the tests set against the limits -11.8 and -16.1.
class MovingSlotTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // A fixed seed makes the speeds drawn repeatable; the test that compares draws seeds again
    // with its own value.
    engine().Service<UtilRandom>().Seed(99);
    slot = &engine().CreateObject("Slot");
    slot->transform().SetPosition({-14.0f, 0, 0});
    left = &engine().CreateObject("Left", &slot->transform());
    right = &engine().CreateObject("Right", &slot->transform());
    move = &slot->AddComponent<shoujicaoMove>();
    move->LeftGo = left;
    move->RightGO = right;
  }
  engine::SceneObject* slot = nullptr;
  engine::SceneObject* left = nullptr;
  engine::SceneObject* right = nullptr;
  shoujicaoMove* move = nullptr;
};

TEST_F(MovingSlotTest, KeepsItsSpeedWithinTheLimitsAndMovesAlongItsOwnAxis) {
  // The ends exactly on their limits still count as within them.
  slot->transform().SetLocalEulerAngles({0, 90, 0});  // its own x axis is not the world's
  // The ends are placed after the slot is turned, in world coordinates. Turning it afterwards
  // would swing them off the limits.
  left->transform().SetPosition({-11.8f, 0, 0});
  right->transform().SetPosition({-16.1f, 0, 0});
  const Vector3 start = slot->transform().position();
  const Vector3 axis = slot->transform().right();
  // Turned by 90 degrees, the slot moves along world z. The ends therefore keep their world x on
  // the limits for all ten frames, no new speed is drawn, and 0.5 holds throughout.
  ASSERT_NEAR(std::abs(axis.z), 1.0f, 1e-5);
  Steps(10, 0.25);
  EXPECT_FLOAT_EQ(move->speed, 0.5f);
  const Vector3 moved = slot->transform().position();
  const Vector3 expected = start + axis * (0.5f * 2.5f);  // 0.5 per second for 2.5 s
  EXPECT_NEAR(moved.x, expected.x, 1e-4);
  EXPECT_NEAR(moved.z, expected.z, 1e-4);

  // With the state off the slot must stay put, so the position expected after the first 2.5 s
  // still holds one second later.
  move->state = false;
  Steps(4, 0.25);
  EXPECT_NEAR(slot->transform().position().z, expected.z, 1e-4);
}

TEST_F(MovingSlotTest, DrawsASpeedOfTheListedSignEveryFramePastALimit) {
  struct Case {
    const char* what;
    float leftX, rightX;  // world x of the ends
    float low, high;      // the range drawn from
  };
  // A left end above -11.8 draws a positive speed and a right end below -16.1 a negative one. In
  // the last case -11 and -17 break both limits, and the positive range shows that the left end
  // decides.
  const std::vector<Case> cases = {
      {"left end past -11.8", -11.7f, -15.0f, 0.3f, 1.5f},
      {"right end past -16.1", -12.0f, -16.2f, -1.5f, -0.3f},
      {"both past: the left end wins", -11.0f, -17.0f, 0.3f, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The service and the reference generator start from the same seed and must stay in step. This
    // works only if the component makes exactly one draw per frame from the same kind of
    // distribution; an extra draw, for example one for each end when both are past, would shift
    // the values that follow.
    engine().Service<UtilRandom>().Seed(7);
    std::mt19937 reference(7);
    std::uniform_real_distribution<float> draw(c.low, c.high);
    for (int frame = 0; frame < 5; ++frame) {
      // Put the ends back where the case wants them (the slot moves with its speed).
      left->transform().SetPosition({c.leftX, 0, 0});
      right->transform().SetPosition({c.rightX, 0, 0});
      Step(0.02);
      const float expected = draw(reference);
      EXPECT_FLOAT_EQ(move->speed, expected) << "frame " << frame;
      EXPECT_GE(move->speed, c.low);
      EXPECT_LE(move->speed, c.high);
    }
  }
}

TEST_F(CoinBodiesTest, HelperSetsItsPathsToTheDataPathAndLogsIt) {
  std::vector<std::string> errors;
  const int receiver = engine().log().AddReceiver(
      [&](const std::string& message, const std::string&, engine::LogLevel level) {
        // The path is expected at level Error exactly, so other levels are left out of the list.
        if (level == engine::LogLevel::Error) errors.push_back(message);
      });
  auto& helper =
      engine().CreateObject("Helper").AddComponent<Com::Zq::Pushfield::PushfieldHelper>();
  Step();
  engine().log().RemoveReceiver(receiver);
  const std::string dataPath = Util::DataPath(engine());
  // Without this check the comparisons below would also pass if the path and all three fields were
  // empty.
  EXPECT_FALSE(dataPath.empty());
  EXPECT_EQ(helper.coinDataPath, dataPath);
  EXPECT_EQ(helper.playerDataPath, dataPath);
  EXPECT_EQ(helper.dataRoot, dataPath);
  EXPECT_EQ(errors, std::vector<std::string>{dataPath});
}

TEST_F(CoinBodiesTest, ComponentsAreDescribedForSceneFiles) {
  struct Case {
    const char* className;
    std::vector<const char*> fields;
  };
  // Classes and fields are looked up by these strings, so renaming one in its description fails
  // here even if the C++ code still builds.
  const std::vector<Case> cases = {
      {"PusherMove", {}},
      {"DestroyGarbage", {}},
      {"shoujicaoMove", {"state", "LeftGo", "RightGO", "speed"}},
      {"Com.Zq.Pushfield.CoinItem",
       {"Id", "IdentityId", "Go", "Ratio", "TimerActions", "Catcher", "Mass", "Size", "Height",
        "LuaManager", "onPlatform"}},
      {"Com.Zq.Pushfield.CoinToucher", {"LuaManager"}},
      {"Com.Zq.Pushfield.CoinTrigger", {"EnterFunctionName", "TriggerTag"}},
      {"Com.Zq.Pushfield.CoinCatcher",
       {"roll", "LuaManager", "slotsCount", "isRuning", "time", "anim", "aniXX", "aniXXA",
        "aniDeng", "aniPoint", "amiSlotsPoint", "aniEdgeL", "aniEdgeR"}},
      {"Com.Zq.Pushfield.GarbageCatcher", {"LuaManager"}},
      {"Com.Zq.Pushfield.Pushfield", {"name"}},
      {"Com.Zq.Pushfield.PushfieldHelper", {"coinDataPath", "playerDataPath", "dataRoot"}},
  };
  engine::SceneObject& host = engine().CreateObject("Host");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    const engine::ClassInfo* info = engine().classes().Find(c.className);
    ASSERT_NE(info, nullptr);
    for (const char* field : c.fields) EXPECT_NE(info->FindField(field), nullptr) << field;
    // Creating the component by name goes beyond finding its description. All of them are added to
    // the same host, which the trigger check below relies on.
    EXPECT_NE(host.AddComponent(c.className), nullptr);
  }
  // A scene value reaches the component.
  auto* trigger = host.GetComponent<CoinTrigger>();
  ASSERT_NE(trigger, nullptr);
  const engine::ClassInfo* info = engine().classes().Find("Com.Zq.Pushfield.CoinTrigger");
  // Writes through the description and reads the C++ member; the last line goes the other way and
  // reads the untouched default tag through the description.
  info->FindField("EnterFunctionName")->set(*trigger, engine::Value("CoinEnterAreaB"));
  EXPECT_EQ(trigger->EnterFunctionName, "CoinEnterAreaB");
  EXPECT_EQ(info->FindField("TriggerTag")->get(*trigger), engine::Value("CoinTrigger"));
}

TEST_F(CoinBodiesTest, PushfieldIsMadeOnFirstUse) {
  using Com::Zq::Pushfield::Pushfield;
  Pushfield* first = Pushfield::Instance(engine());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "Pushfield");
  EXPECT_EQ(first->sceneObject().name(), "Com.Zq.Pushfield.Pushfield");
  // A second call must return the same component, not make another.
  EXPECT_EQ(Pushfield::Instance(engine()), first);
  // No expectation follows: destroying the instance and running the next frame only have to
  // complete.
  engine().Destroy(first->sceneObject());
  Step();
}

}  // namespace
}  // namespace table_testing
