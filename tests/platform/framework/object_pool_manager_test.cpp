#include "platform/framework/object_pool_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/class_builder.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

using ::testing::HasSubstr;

// Gives the tests two things to look at on a copy: value shows which template state was copied,
// and awakes tells a copy that was merely made from one that has been activated.
class Token : public Component {
 public:
  int value = 0;
  int awakes = 0;
  void Awake() override { ++awakes; }
};

class ObjectPoolManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Describe<Token>(engine->classes(), "Token", "Component").Field("value", &Token::value);
    // Everything above Info counts as a problem, so a test can demand silence on success and
    // exactly one message for a refused call.
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, LogLevel level) {
          if (level != LogLevel::Info) problems.push_back(message);
        });
    coin = engine->CreateTemplate("Coin");
    coin->AddComponent<Token>().value = 5;
    // The child shows that a copy carries the whole hierarchy below the template, not just the
    // root object and its components.
    engine->CreateObject("Rim", &coin->transform());
  }
  // Also points host at the new object, which the parent and child count checks read. A second
  // call in one test would move host to another manager.
  ObjectPoolManager& Make() {
    host = &engine->CreateObject("GameManager");
    return host->AddComponent<ObjectPoolManager>();
  }

  // Members are destroyed in reverse order, so the engine has to stay declared before the template
  // that it created.
  TestEngine engine;
  std::unique_ptr<SceneObject> coin;
  SceneObject* host = nullptr;
  std::vector<std::string> problems;
};

TEST_F(ObjectPoolManagerTest, CreatePoolPremakesInactiveCopiesUnderTheManager) {
  ObjectPoolManager& pools = Make();
  ASSERT_TRUE(pools.CreatePool("coins", *coin, 3));
  EXPECT_TRUE(pools.HasPool("coins"));
  EXPECT_EQ(pools.available("coins"), 3);
  ASSERT_EQ(host->transform().childCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SceneObject& copy = host->transform().GetChild(i)->sceneObject();
    EXPECT_EQ(copy.name(), "Coin");
    EXPECT_TRUE(copy.live());
    EXPECT_FALSE(copy.activeSelf());
    ASSERT_NE(copy.GetComponent<Token>(), nullptr);
    EXPECT_EQ(copy.GetComponent<Token>()->value, 5);
    EXPECT_EQ(copy.GetComponent<Token>()->awakes, 0);  // not awoken until handed out
    EXPECT_NE(copy.transform().Find("Rim"), nullptr);
  }
  EXPECT_TRUE(coin->activeSelf());  // the caller's template is left alone
  EXPECT_TRUE(problems.empty());
}

TEST_F(ObjectPoolManagerTest, GetHandsOutActiveCopiesAndMakesMoreWhenEmpty) {
  ObjectPoolManager& pools = Make();
  // One premade copy lets the two calls to Get take different paths: the first empties the pool,
  // the second finds nothing idle and must make a copy.
  ASSERT_TRUE(pools.CreatePool("coins", *coin, 1));
  SceneObject* first = pools.Get("coins");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->activeInHierarchy());
  EXPECT_EQ(first->GetComponent<Token>()->awakes, 1);
  EXPECT_EQ(pools.available("coins"), 0);

  SceneObject* second = pools.Get("coins");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->activeInHierarchy());
  // Copies that were handed out stay under the manager until the caller moves them, so the count
  // is one premade plus one made on demand.
  EXPECT_EQ(host->transform().childCount(), 2);

  EXPECT_EQ(pools.Get("nope"), nullptr);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_THAT(problems[0], HasSubstr("nope"));
}

TEST_F(ObjectPoolManagerTest, ReleasedCopiesGoBackUnderTheManagerAndAreReused) {
  ObjectPoolManager& pools = Make();
  ASSERT_TRUE(pools.CreatePool("coins", *coin, 1));
  SceneObject& table = engine->CreateObject("Table");
  SceneObject* copy = pools.Get("coins");
  ASSERT_NE(copy, nullptr);
  // Moving the copy away first gives the parent check below its meaning; otherwise it would hold
  // even if Release never touched the parent.
  ASSERT_TRUE(copy->transform().SetParent(&table.transform()));

  EXPECT_TRUE(pools.Release("coins", *copy));
  EXPECT_FALSE(copy->activeSelf());
  EXPECT_EQ(copy->transform().parent(), &host->transform());
  EXPECT_EQ(pools.available("coins"), 1);

  EXPECT_EQ(pools.Get("coins"), copy);
  EXPECT_EQ(copy->GetComponent<Token>()->awakes, 1);  // reused, not remade
  EXPECT_TRUE(problems.empty());
}

TEST_F(ObjectPoolManagerTest, ReleaseRefusesObjectsThatAreNotLiveCopiesOfThatPool) {
  ObjectPoolManager& pools = Make();
  // A size of 0 is valid: these pools start empty and make each copy when Get asks for it.
  ASSERT_TRUE(pools.CreatePool("coins", *coin, 0));
  ASSERT_TRUE(pools.CreatePool("gems", *coin, 0));
  SceneObject& stranger = engine->CreateObject("Stranger");
  SceneObject* gem = pools.Get("gems");
  SceneObject* held = pools.Get("coins");
  SceneObject* destroyed = pools.Get("coins");
  ASSERT_TRUE(gem && held && destroyed);
  // No frame is stepped between this and the loop below, so Release is handed an object that is
  // destroyed but still referred to by the test.
  engine->Destroy(*destroyed);
  // The one valid release. It turns held into the "already released" case and accounts for the
  // single idle copy expected at the end.
  ASSERT_TRUE(pools.Release("coins", *held));

  struct Case {
    const char* what;
    const char* pool;
    SceneObject* object;
  };
  for (const Case& c :
       {Case{"foreign object", "coins", &stranger}, Case{"other pool's copy", "coins", gem},
        Case{"already released", "coins", held}, Case{"destroyed copy", "coins", destroyed},
        Case{"unknown pool", "nope", held}}) {
    SCOPED_TRACE(c.what);
    problems.clear();
    EXPECT_FALSE(pools.Release(c.pool, *c.object));
    EXPECT_EQ(problems.size(), 1u);
  }
  EXPECT_TRUE(stranger.activeSelf());
  EXPECT_TRUE(gem->activeSelf());
  // Still 1 after five refusals: neither the second release of held nor the foreign objects added
  // an entry.
  EXPECT_EQ(pools.available("coins"), 1);
}

TEST_F(ObjectPoolManagerTest, DestroyedCopiesLeaveThePool) {
  ObjectPoolManager& pools = Make();
  ASSERT_TRUE(pools.CreatePool("coins", *coin, 2));
  SceneObject& idle = host->transform().GetChild(0)->sceneObject();
  // The idle count must drop from 2 to 1 at once, before a frame has run, so that Get can't hand
  // out a destroyed copy. The step afterwards must not subtract it again.
  engine->Destroy(idle);
  EXPECT_EQ(pools.available("coins"), 1);
  engine->Step(0.0);
  EXPECT_EQ(pools.available("coins"), 1);
  SceneObject* got = pools.Get("coins");
  ASSERT_NE(got, nullptr);
  EXPECT_NE(got, &idle);
  EXPECT_EQ(pools.available("coins"), 0);
}

TEST_F(ObjectPoolManagerTest, PoolsKeepTheirOwnTemplate) {
  ObjectPoolManager& pools = Make();
  ASSERT_TRUE(pools.CreatePool("coins", *coin, 0));
  // The pool is empty, so its copy is made after both this change and the loss of the template.
  // Reading 5 rather than 9 proves that CreatePool took its own copy of the source.
  coin->GetComponent<Token>()->value = 9;
  coin.reset();
  SceneObject* made = pools.Get("coins");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetComponent<Token>()->value, 5);
}

TEST_F(ObjectPoolManagerTest, DestroyPoolDestroysPooledCopiesAndLeavesHandedOutOnes) {
  ObjectPoolManager& pools = Make();
  ASSERT_TRUE(pools.CreatePool("coins", *coin, 2));
  SceneObject* out = pools.Get("coins");
  ASSERT_NE(out, nullptr);
  pools.DestroyPool("coins");
  pools.DestroyPool("coins");  // unknown now: nothing happens
  engine->Step(0.0);
  EXPECT_FALSE(pools.HasPool("coins"));
  EXPECT_EQ(pools.available("coins"), 0);
  // Two copies were made and one was handed out; the idle one is destroyed with its pool, which
  // leaves one child after the frame.
  EXPECT_EQ(host->transform().childCount(), 1);
  EXPECT_FALSE(out->destroyed());
  EXPECT_FALSE(pools.Release("coins", *out));
}

TEST_F(ObjectPoolManagerTest, BadPoolsAreRefused) {
  ObjectPoolManager& pools = Make();
  ASSERT_TRUE(pools.CreatePool("coins", *coin, 0));
  SceneObject& gone = engine->CreateObject("Gone");
  engine->Destroy(gone);
  struct Case {
    const char* name;
    const SceneObject* source;
    int size;
    const char* error;
  };
  // Each row breaks one rule and keeps the other arguments valid, so the expected text can come
  // only from that rule. The two size rows lie just outside the range, at -1 and one past the
  // maximum.
  for (const Case& c :
       {Case{"", coin.get(), 1, "empty name"}, Case{"coins", coin.get(), 1, "already exists"},
        Case{"a", coin.get(), -1, "not between 0 and"},
        Case{"b", coin.get(), ObjectPoolManager::kMaximumInitialSize + 1, "not between 0 and"},
        Case{"c", &gone, 1, "destroyed"}}) {
    SCOPED_TRACE(c.error);
    problems.clear();
    EXPECT_FALSE(pools.CreatePool(c.name, *c.source, c.size));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(problems[0], HasSubstr(c.error));
  }
  EXPECT_EQ(host->transform().childCount(), 0);
}

}  // namespace
}  // namespace engine::testing
