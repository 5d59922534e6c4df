#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/loading_scene_ctrl.h"
#include "common/my_game_singleton.h"
#include "common/zq_singleton.h"
#include "platform/core/class_builder.h"
#include "support/test_engine.h"

// Outside the anonymous namespace, so that its C++ name is predictable.
namespace singleton_fixture {

// A lazily made singleton that counts its initialisations.
class Lazy : public Com::Zq::Utils::Singleton<Lazy> {
 public:
  int inits = 0;
  void Init() override {
    ++inits;
    Singleton::Init();
  }
};

}  // namespace singleton_fixture

namespace {

using engine::testing::TestEngine;
using singleton_fixture::Lazy;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A game singleton that journals its hooks. The journal is set before the component awakes.
class Keeper : public MyGame::Components::Singleton<Keeper> {
 public:
  std::vector<std::string>* journal = nullptr;
  void AfterGameSetup() override { journal->push_back("AfterGameSetup"); }
  void GameSetup() override {
    journal->push_back("GameSetup");
    Singleton::GameSetup();
  }
  void SaveState() override { journal->push_back("SaveState"); }
  void GameDestroy() override {
    journal->push_back("GameDestroy");
    Singleton::GameDestroy();
  }
};

class GameSingletonTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Describe<Keeper>(engine->classes(), "Keeper", "Component"); }
  // An object "name" with a child, whose Keeper awakes with `journal`.
  Keeper& AddKeeper(const std::string& name, std::vector<std::string>& journal) {
    engine::SceneObject& object = engine->CreateObject(name);
    engine->CreateObject("Child", &object.transform());
    object.SetActive(false);
    Keeper& keeper = object.AddComponent<Keeper>();
    keeper.journal = &journal;
    object.SetActive(true);
    return keeper;
  }

  // Before the engine: its shutdown still raises the quit hook, which journals.
  std::vector<std::string> first, second;
  TestEngine engine;
};

TEST_F(GameSingletonTest, TheFirstBecomesTheKeptInstanceAndANewcomerDestroysItsWholeObject) {
  EXPECT_FALSE(Keeper::IsActive(*engine));
  Keeper& keeper = AddKeeper("First", first);
  EXPECT_EQ(Keeper::Instance(*engine), &keeper);
  EXPECT_TRUE(Keeper::IsActive(*engine));
  EXPECT_EQ(keeper.TypeName, "Keeper");
  EXPECT_EQ(keeper.sceneObject().scene(), &engine->keptScene());

  Keeper& newcomer = AddKeeper("Second", second);
  EXPECT_TRUE(newcomer.sceneObject().destroyed());
  engine->Step(0.1);
  EXPECT_EQ(engine->Find("Second"), nullptr);
  EXPECT_EQ(engine->Find("Second/Child"), nullptr);
  EXPECT_THAT(second, IsEmpty());  // no setup, no start, no save for the newcomer

  ASSERT_NE(engine->Find("First/Child"), nullptr);
  EXPECT_EQ(Keeper::Instance(*engine), &keeper);
  EXPECT_THAT(first, ElementsAre("GameSetup", "AfterGameSetup"));
}

TEST_F(GameSingletonTest, QuitAndPauseSaveAndDestroyingTheInstanceSavesThenClearsIt) {
  Keeper& keeper = AddKeeper("First", first);
  keeper.OnApplicationPause(true);
  keeper.OnApplicationQuit();
  engine->Destroy(keeper.sceneObject());
  engine->Step(0.1);
  EXPECT_THAT(first,
              ElementsAre("GameSetup", "SaveState", "SaveState", "SaveState", "GameDestroy"));
  EXPECT_EQ(Keeper::Instance(*engine), nullptr);

  // The next one to awake takes over.
  Keeper& next = AddKeeper("Next", second);
  EXPECT_EQ(Keeper::Instance(*engine), &next);
}

class LazySingletonTest : public ::testing::Test {
 protected:
  std::vector<Lazy*> All() { return engine->FindComponents<Lazy>(true); }

  TestEngine engine;
};

TEST_F(LazySingletonTest, MakesExactlyOneObjectNamedAfterTheTypeAndInitialisesItOnce) {
  ASSERT_EQ(Lazy::m_Instance(*engine), nullptr);
  Lazy* lazy = Lazy::Instance(*engine);
  ASSERT_NE(lazy, nullptr);
  EXPECT_EQ(lazy->sceneObject().name(), "singleton_fixture::Lazy");
  EXPECT_EQ(Lazy::Instance(*engine), lazy);
  EXPECT_EQ(lazy->inits, 1);
  EXPECT_TRUE(lazy->Initialized());
  EXPECT_EQ(All().size(), 1u);
}

TEST_F(LazySingletonTest, FindsAnInactiveOneBeforeMakingOne) {
  engine::SceneObject& holder = engine->CreateObject("Holder");
  holder.SetActive(false);
  Lazy& placed = holder.AddComponent<Lazy>();  // not awoken: its object is inactive
  EXPECT_EQ(Lazy::Instance(*engine), &placed);
  EXPECT_EQ(placed.inits, 1);
  EXPECT_EQ(All().size(), 1u);
  // Awaking later changes nothing.
  holder.SetActive(true);
  EXPECT_EQ(placed.inits, 1);
}

TEST_F(LazySingletonTest, DestroyingAnyOneClearsTheInstanceAndTheNextReadFindsOrMakesOneAgain) {
  Lazy* original = Lazy::Instance(*engine);
  Lazy& duplicate = engine->CreateObject("Duplicate").AddComponent<Lazy>();
  EXPECT_EQ(duplicate.inits, 0);  // an instance already existed when it awoke

  engine->Destroy(duplicate);
  engine->Step(0.1);
  EXPECT_EQ(Lazy::m_Instance(*engine), nullptr);
  EXPECT_EQ(Lazy::Instance(*engine), original);  // found again, not initialised again
  EXPECT_EQ(original->inits, 1);

  engine->Destroy(original->sceneObject());
  engine->Step(0.1);
  EXPECT_EQ(Lazy::m_Instance(*engine), nullptr);
  Lazy* made = Lazy::Instance(*engine);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->inits, 1);
  EXPECT_EQ(All(), std::vector<Lazy*>{made});
}

TEST_F(LazySingletonTest, AnInstanceFreedWithoutAwakingDoesNotLinger) {
  engine::SceneObject& holder = engine->CreateObject("Holder");
  holder.SetActive(false);
  holder.AddComponent<Lazy>();
  ASSERT_NE(Lazy::Instance(*engine), nullptr);
  engine->Destroy(holder);  // never awoke, so no OnDestroy
  engine->Step(0.1);
  EXPECT_EQ(Lazy::m_Instance(*engine), nullptr);
}

// Each engine keeps its own instances: two live engines in one process never answer with each
// other's component, and one engine's destruction leaves the other's instance alone.
TEST(SingletonsPerEngineTest, TwoLiveEnginesKeepTheirOwnInstances) {
  std::vector<std::string> journalA, journalB;
  auto a = std::make_unique<TestEngine>();
  TestEngine b;
  for (TestEngine* e : {a.get(), &b})
    engine::Describe<Keeper>((*e)->classes(), "Keeper", "Component");

  auto addKeeper = [](engine::Engine& e, std::vector<std::string>& journal) -> Keeper& {
    engine::SceneObject& object = e.CreateObject("Keeper");
    object.SetActive(false);
    Keeper& keeper = object.AddComponent<Keeper>();
    keeper.journal = &journal;
    object.SetActive(true);
    return keeper;
  };
  Keeper& keeperA = addKeeper(**a, journalA);
  EXPECT_EQ(Keeper::Instance(*b), nullptr);
  Keeper& keeperB = addKeeper(*b, journalB);
  EXPECT_FALSE(keeperB.destroyed());  // not a duplicate of the other engine's instance
  EXPECT_EQ(Keeper::Instance(**a), &keeperA);
  EXPECT_EQ(Keeper::Instance(*b), &keeperB);

  Lazy* lazyA = Lazy::Instance(**a);
  Lazy* lazyB = Lazy::Instance(*b);
  ASSERT_NE(lazyA, nullptr);
  ASSERT_NE(lazyB, nullptr);
  EXPECT_NE(lazyA, lazyB);
  EXPECT_EQ(&lazyA->engine(), &**a);
  EXPECT_EQ(&lazyB->engine(), &*b);
  EXPECT_EQ(b->FindComponents<Lazy>(true), std::vector<Lazy*>{lazyB});

  engine::SceneObject& ctrlObject = (*a)->CreateObject("Loading");
  ctrlObject.SetActive(false);
  auto& ctrl = ctrlObject.AddComponent<LoadingSceneCtrl>();
  engine::InstanceSlot<LoadingSceneCtrl>::Set(**a, &ctrl);
  EXPECT_EQ(LoadingSceneCtrl::Instance(**a), &ctrl);
  EXPECT_EQ(LoadingSceneCtrl::Instance(*b), nullptr);

  // Destroying one engine's instance, and then that engine, leaves the other one's in place.
  (*a)->Destroy(lazyA->sceneObject());
  (*a)->Step(0.1);
  EXPECT_EQ(Lazy::m_Instance(**a), nullptr);
  EXPECT_EQ(Lazy::m_Instance(*b), lazyB);
  a.reset();
  EXPECT_EQ(Keeper::Instance(*b), &keeperB);
  EXPECT_EQ(Lazy::Instance(*b), lazyB);
  EXPECT_EQ(lazyB->inits, 1);
}

}  // namespace
