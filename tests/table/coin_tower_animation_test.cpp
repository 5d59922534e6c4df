/*
 * Puts a coin tower in a test scene, advances it in frames of 0.02 s and checks where the coins
 * are, which are active and how their physics is set. Tests either call the component's methods
 * directly or set a request flag that the next frame serves and clears. Two paths are followed:
 * the animation, which lifts the coins after 2 s and slides them back group by group, and the
 * collapse, which detaches the coins and hands them to physics. Results are read from scene
 * objects, recorded script calls and log messages.
 */
#include "table/coin_tower_animation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_body.h"
#include "platform/render/particle_system.h"
#include "table_bodies_fixture.h"
#include "ui/timer_tools.h"

namespace table_testing {
namespace {

using engine::Vector3;

constexpr int kCoins = CoinTowerAnimation::kGroupCount * CoinTowerAnimation::kCoinsPerGroup;

// A tower of 112 inactive coins (kinematic bodies without gravity, flat hull colliders) spread
// on a grid so that they never touch, its "Platform" child, its own body and hull collider,
// and an effect with two particle systems. The timer service is registered as the game does.
class CoinTowerTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    RegisterTableEditorClasses(engine().classes());
    engine().AddTag("CoinTowerWall");
    timers = Com::Zq::Utils::TimerTools::Instance(engine());
    timers->InitTimerTools();
    Define({"FeatureManager.CoinTowerCollapse"});
    // The lambda captures the fixture, so TearDown has to remove the receiver before the fixture
    // and its messages vector go away.
    logReceiver =
        engine().log().AddReceiver([this](const std::string& message, const std::string&,
                                          engine::LogLevel) { messages.push_back(message); });

    effect = &engine().CreateObject("Effect");
    effect->AddComponent<engine::ParticleSystem>().loop = false;
    engine()
        .CreateObject("Sparks", &effect->transform())
        .AddComponent<engine::ParticleSystem>()
        .loop = false;
    effect->SetActive(false);

    towerObject = &engine().CreateObject("Tower");
    towerObject->transform().SetPosition({0, 5, 0});
    // Each group of seven fills one row: coin 24 gets x = 2 * 3 = 6 and y = 0.5 * 3 = 1.5, local
    // to the tower. Hulls 0.6 wide and 0.1 tall leave gaps both ways.
    for (int i = 0; i < kCoins; ++i) {
      engine::SceneObject& coin =
          engine().CreateObject("Coin" + std::to_string(i), &towerObject->transform());
      coin.transform().SetLocalPosition(
          {2.0f * static_cast<float>(i % 7), 0.5f * static_cast<float>(i / 7), 0.0f});
      AddHull(coin);
      auto& body = coin.AddComponent<engine::PhysicsBody>();
      body.SetIsKinematic(true);
      body.SetUseGravity(false);
      coin.SetActive(false);
    }
    // Created after the coins, so it takes child index 112 and the coins keep indices 0 to 111,
    // from which the groups are built.
    engine().CreateObject("Platform", &towerObject->transform());
    AddHull(*towerObject);
    towerObject->AddComponent<engine::PhysicsBody>().SetIsKinematic(true);
    tower = &towerObject->AddComponent<CoinTowerAnimation>();
    tower->Effect = effect;
    Step();
  }
  void TearDown() override { engine().log().RemoveReceiver(logReceiver); }

  static void AddHull(engine::SceneObject& o) {
    o.AddComponent<engine::MeshCollider>().SetPoints(
        {{-0.3f, -0.05f, -0.3f}, {0.3f, -0.05f, -0.3f}, {0.0f, -0.05f, 0.3f}, {0.0f, 0.05f, 0.0f}});
  }
  // Goes by the current sibling order, so it finds no coin once a collapse has detached them.
  // Coin(g, k) still does, because the groups hold instance ids.
  engine::SceneObject& Child(int i) { return towerObject->transform().GetChild(i)->sceneObject(); }
  double Now() { return engine().time().time(); }
  // Steps frames of 0.02 s until `seconds` have passed since `start`.
  void StepUntil(double start, double seconds) {
    while (Now() - start < seconds - 1e-9) Step();
  }
  // The true argument takes in inactive objects, which matters once the effect is switched off:
  // all_of over an empty list would give true. A false result means that at least one system does
  // not loop.
  bool EffectLooping() {
    const auto systems = effect->GetComponentsInChildren<engine::ParticleSystem>(true);
    return std::all_of(systems.begin(), systems.end(), [](auto* s) { return s->loop; });
  }
  int CollapseCalls() {
    const auto names = CallNames();
    return static_cast<int>(
        std::count(names.begin(), names.end(), "FeatureManager.CoinTowerCollapse"));
  }

  Com::Zq::Utils::TimerTools* timers = nullptr;
  engine::SceneObject* effect = nullptr;
  engine::SceneObject* towerObject = nullptr;
  CoinTowerAnimation* tower = nullptr;
  std::vector<std::string> messages;
  int logReceiver = 0;
};

// Group g, slot k is child 7 * g + k, so group 3, slot 2 is child 23. One past the last group or
// slot gives null.
TEST_F(CoinTowerTest, GroupsAreSevenChildrenEachInChildOrder) {
  ASSERT_EQ(tower->CoinGroups.size(), 16u);
  for (int g = 0; g < 16; ++g) {
    ASSERT_EQ(tower->CoinGroups[g].size(), 7u) << g;
    for (int k = 0; k < 7; ++k) {
      EXPECT_EQ(tower->CoinGroups[g][k], Child(7 * g + k).instanceId()) << g << "/" << k;
      EXPECT_EQ(tower->Coin(g, k), &Child(7 * g + k));
    }
  }
  EXPECT_EQ(tower->Coin(16, 0), nullptr);
  EXPECT_EQ(tower->Coin(0, 7), nullptr);

  // The DoGene request rebuilds them from the children as they are now.
  Child(0).transform().SetAsLastSibling();
  // After the move the former child 1 stands at index 0, so the rebuild has to put it first in
  // group 0.
  tower->DoGene = true;
  Step();
  EXPECT_FALSE(tower->DoGene);
  EXPECT_EQ(tower->CoinGroups[0][0], Child(0).instanceId());
  EXPECT_EQ(tower->CoinGroups[0][0], Child(0).instanceId());
  EXPECT_NE(tower->CoinGroups[0][0], tower->CoinGroups[15][6]);
}

// Ten children give 7 + 3. The other 14 groups exist but are empty, so the group index stays valid
// up to 15 whatever the child count.
TEST_F(CoinTowerTest, ShortTowerFillsTheGroupsItHas) {
  engine::SceneObject& small = engine().CreateObject("Small");
  for (int i = 0; i < 10; ++i) engine().CreateObject("C", &small.transform());
  auto& t = small.AddComponent<CoinTowerAnimation>();
  Step();
  ASSERT_EQ(t.CoinGroups.size(), 16u);
  EXPECT_EQ(t.CoinGroups[0].size(), 7u);
  EXPECT_EQ(t.CoinGroups[1].size(), 3u);
  EXPECT_TRUE(t.CoinGroups[2].empty());
  t.DoAnimation();  // nothing to lift beyond the ten coins; no fault
  StepUntil(Now(), 2.1);
  // Slots that never had a coin produce no message; a stored coin that was destroyed later does,
  // as DestroyedCoinIsLoggedAndTheOthersStillLift shows.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "金币塔为空"), 0);
}

TEST_F(CoinTowerTest, DoVisiableSwitchesTheCoinsOnly) {
  tower->DoVisiable(true);
  for (int i = 0; i < kCoins; ++i) EXPECT_TRUE(Child(i).activeSelf()) << i;
  tower->DoVisiable(false);
  for (int i = 0; i < kCoins; ++i) EXPECT_FALSE(Child(i).activeSelf()) << i;
  EXPECT_TRUE(Child(kCoins).activeSelf());  // "Platform"
}

// The expected numbers follow from the group index g: the lift is 3 + 0.1 * g, and the 0.2 s slide
// starts 0.1 * g after the lift at 2 s. Group 1 rises 3.1 and slides from 2.1 to 2.3 s; group 15
// rises 4.5 and slides from 3.5 to 3.7 s.
TEST_F(CoinTowerTest, AnimationLiftsAtTwoSecondsAndSlidesEachGroupBackInTurn) {
  engine::SceneObject& top = *tower->Coin(15, 0);
  engine::SceneObject& low = *tower->Coin(1, 3);
  const Vector3 topHome = top.transform().position();
  const Vector3 lowHome = low.transform().position();

  const double start = Now();
  tower->DoAnimation();
  EXPECT_TRUE(effect->activeSelf());
  EXPECT_TRUE(EffectLooping());

  StepUntil(start, 1.98);
  EXPECT_EQ(top.transform().position(), topHome);
  EXPECT_FALSE(top.activeSelf());

  while (top.transform().position() == topHome && Now() - start < 2.1) Step();
  EXPECT_NEAR(Now() - start, 2.0, 0.021);  // the frame that reaches 2 s
  EXPECT_NEAR(top.transform().position().y, topHome.y + 4.5f, 1e-4);
  EXPECT_FLOAT_EQ(top.transform().position().x, topHome.x);
  EXPECT_NEAR(low.transform().position().y, lowHome.y + 3.1f, 1e-4);
  auto* body = top.GetComponent<engine::PhysicsBody>();
  // While the script moves a coin, physics must not: no gravity, a kinematic body, and a disabled
  // collider so that the coin cannot hit anything.
  EXPECT_FALSE(body->useGravity());
  EXPECT_TRUE(body->isKinematic());
  EXPECT_FALSE(top.GetComponent<engine::MeshCollider>()->enabled());
  EXPECT_FALSE(top.activeSelf());  // activated only when its slide starts

  // Group 1 waits 0.1 s, then slides for 0.2 s and is active from the start of its slide.
  StepUntil(start, 2.08);
  EXPECT_NEAR(low.transform().position().y, lowHome.y + 3.1f, 1e-4);
  EXPECT_FALSE(low.activeSelf());
  StepUntil(start, 2.2);
  EXPECT_TRUE(low.activeSelf());
  StepUntil(start, 2.32);
  EXPECT_NEAR(low.transform().position().y, lowHome.y, 1e-4);

  StepUntil(start, 3.46);
  EXPECT_NEAR(top.transform().position().y, topHome.y + 4.5f, 1e-4);
  EXPECT_FALSE(top.activeSelf());
  EXPECT_TRUE(effect->activeSelf());

  StepUntil(start, 3.6);
  EXPECT_TRUE(top.activeSelf());
  // Midway through the slide the coin must lie between both ends; the 0.01 margins keep a coin
  // resting at either end from passing.
  EXPECT_GT(top.transform().position().y, topHome.y + 0.01f);
  EXPECT_LT(top.transform().position().y, topHome.y + 4.49f);
  EXPECT_FALSE(effect->activeSelf());  // switched off at 3.5 s
  EXPECT_FALSE(EffectLooping());

  StepUntil(start, 3.74);
  EXPECT_NEAR(top.transform().position().y, topHome.y, 1e-4);
  // Neither list of the timer service may still hold an action once the last slide has ended.
  EXPECT_TRUE(timers->allLateUpdateTimeAction().empty());
  EXPECT_TRUE(timers->addCatch().empty());
}

TEST_F(CoinTowerTest, AnimationRunsOnARoutineWhileTheTimerServiceIsNotRunning) {
  engine::SceneObject& top = *tower->Coin(15, 6);
  const Vector3 home = top.transform().position();
  engine().Destroy(timers->sceneObject());  // the next lookup makes a service not started yet
  Step();
  const double start = Now();
  // The next frame serves the request, after start was taken, so the checks below leave more room
  // around 2 s and 3.7 s than those for a direct call.
  tower->DoAni = true;
  Step();
  EXPECT_FALSE(tower->DoAni);
  StepUntil(start, 1.96);
  EXPECT_EQ(top.transform().position(), home);
  StepUntil(start, 2.06);
  EXPECT_NEAR(top.transform().position().y, home.y + 4.5f, 1e-4);
  StepUntil(start, 3.8);
  EXPECT_NEAR(top.transform().position().y, home.y, 1e-4);
  EXPECT_FALSE(effect->activeSelf());
}

TEST_F(CoinTowerTest, DestroyedCoinIsLoggedAndTheOthersStillLift) {
  engine::SceneObject& gone = *tower->Coin(3, 2);
  engine::SceneObject& next = *tower->Coin(3, 3);
  const Vector3 home = next.transform().position();
  const double start = Now();
  tower->DoAnimation();
  // Destroyed during the 2 s wait, so the lift meets a stored id whose object is gone. It reports
  // that coin once and goes on with the same group, which rises 3 + 0.1 * 3 = 3.3.
  engine().Destroy(gone);
  StepUntil(start, 2.02);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "金币塔为空"), 1);
  EXPECT_NEAR(next.transform().position().y, home.y + 3.3f, 1e-4);
}

TEST_F(CoinTowerTest, CollapseFreesEveryCoinWithTheVelocityChangeTwice) {
  tower->DoVisiable(true);
  tower->CollapseBaseForce = {1.0f, 2.0f, 0.0f};
  tower->CollapseForce = {0.0f, 0.0f, -0.5f};
  effect->SetActive(true);
  Step();

  tower->DoTowerCollapse();
  EXPECT_FALSE(effect->activeSelf());
  EXPECT_FALSE(EffectLooping());
  ASSERT_EQ(CollapseCalls(), 1);
  const engine::Value towerArg = CallArg(0, 1);
  const auto* arg = towerArg.get_if<engine::SceneObject*>();
  ASSERT_NE(arg, nullptr);
  EXPECT_EQ(*arg, towerObject);

  for (int g = 0; g < 16; ++g) {
    for (int k = 0; k < 7; ++k) {
      engine::SceneObject* coin = tower->Coin(g, k);
      ASSERT_NE(coin, nullptr);
      EXPECT_EQ(coin->transform().parent(), nullptr);
      auto* body = coin->GetComponent<engine::PhysicsBody>();
      EXPECT_TRUE(body->useGravity());
      EXPECT_FALSE(body->isKinematic());
      EXPECT_TRUE(coin->GetComponent<engine::MeshCollider>()->enabled());
      // The sum of the base force and g times the group force, applied twice: group 3 gets (1, 2,
      // -1.5) * 2 = (2, 4, -3). No frame runs before the velocity is read, so gravity has not
      // changed it yet.
      const Vector3 expected = Vector3{1.0f, 2.0f, -0.5f * static_cast<float>(g)} * 2.0f;
      const Vector3 v = body->velocity();
      EXPECT_NEAR(v.x, expected.x, 1e-5) << g;
      EXPECT_NEAR(v.y, expected.y, 1e-5) << g;
      EXPECT_NEAR(v.z, expected.z, 1e-5) << g;
    }
  }
  // The coins are free as soon as the call returns, but the tower's own body, hull and platform
  // are looked up only after a frame has completed their removal.
  Step();
  EXPECT_EQ(towerObject->GetComponent<engine::PhysicsBody>(), nullptr);
  EXPECT_EQ(towerObject->GetComponent<engine::MeshCollider>(), nullptr);
  EXPECT_EQ(towerObject->transform().Find("Platform"), nullptr);
  EXPECT_EQ(towerObject->transform().childCount(), 0);
  // The coins fall under gravity now.
  EXPECT_LT(tower->Coin(0, 0)->GetComponent<engine::PhysicsBody>()->velocity().y, 4.0f);
}

// HasCollapsed holds back a second collapse from the trigger handler alone. The DoCollapse request
// goes through regardless, so the count reaches 2.
TEST_F(CoinTowerTest, WallContactCollapsesOnceButRequestsStillCollapse) {
  tower->DoVisiable(true);
  engine::SceneObject& wall = MakeBox("Wall", {50, 0, 0}, {1, 1, 1});
  ASSERT_TRUE(wall.SetTag("CoinTowerWall"));
  engine::SceneObject& other = MakeBox("Other", {60, 0, 0}, {1, 1, 1});
  Step();

  tower->OnTriggerEnter(*other.GetComponent<engine::Collider>());
  EXPECT_EQ(CollapseCalls(), 0);
  EXPECT_FALSE(tower->HasCollapsed);

  tower->OnTriggerEnter(*wall.GetComponent<engine::Collider>());
  EXPECT_EQ(CollapseCalls(), 1);
  EXPECT_TRUE(tower->HasCollapsed);
  tower->OnTriggerEnter(*wall.GetComponent<engine::Collider>());
  EXPECT_EQ(CollapseCalls(), 1);

  tower->DoCollapse = true;
  Step();
  EXPECT_FALSE(tower->DoCollapse);
  EXPECT_EQ(CollapseCalls(), 2);
}

TEST_F(CoinTowerTest, WallEnteringTheTowerTriggerCollapsesIt) {
  auto& trigger = towerObject->AddComponent<engine::BoxCollider>();
  // The box spans y from -5 to 15 around the tower at y 5 and the wall starts at y 30, so the
  // contact comes from the physics steps and not from a direct call. The loop allows 150 frames,
  // or 3 s, and stops early on the collapse.
  trigger.SetSize({20, 20, 20});
  trigger.SetIsTrigger(true);
  engine::SceneObject& wall = MakeFalling("Wall", {0, 30, 0});
  ASSERT_TRUE(wall.SetTag("CoinTowerWall"));
  for (int i = 0; i < 150 && !tower->HasCollapsed; ++i) Step();
  EXPECT_TRUE(tower->HasCollapsed);
  EXPECT_EQ(CollapseCalls(), 1);
}

TEST_F(CoinTowerTest, RequestsRunInOrderOnTheNextFrame) {
  tower->DoAni = true;
  tower->DoGene = true;
  tower->DoCollapse = true;
  EXPECT_EQ(CollapseCalls(), 0);
  Step();
  EXPECT_FALSE(tower->DoAni);
  EXPECT_FALSE(tower->DoGene);
  EXPECT_FALSE(tower->DoCollapse);
  EXPECT_EQ(CollapseCalls(), 1);
  // The collapse came last: it switched off the effect the animation had switched on.
  EXPECT_FALSE(effect->activeSelf());
  // A further frame must not repeat the collapse, since the flag was cleared when it was served.
  Step();
  EXPECT_EQ(CollapseCalls(), 1);
}

}  // namespace
}  // namespace table_testing
