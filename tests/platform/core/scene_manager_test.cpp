/*
 * Runs SceneManager on JSON scene files, stepping the engine's frames by hand to see what takes
 * effect when. LoadScene returns with the new scene already live and awake, whereas LoadSceneAsync
 * returns a shared operation whose progress changes as frames are stepped. The fixture keeps two
 * records: probes write their hooks into the journal, and a loaded handler appends each scene name
 * and mode to loads. Tests compare these lists in order, so an extra, missing or early call fails
 * them.
 */
#include "platform/core/scene_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/class_builder.h"
#include "platform/core/engine.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::ThrowsMessage;

// Notes "<label>.Awake" and "<label>.OnDestroy" in the test's journal.
class Probe : public Component {
 public:
  std::string label;
  // Set from a "ref" entry in the JSON, so a test can check which object a reference ended up
  // pointing at.
  Probe* partner = nullptr;
  std::vector<std::string>* journal = nullptr;
  void Awake() override { Note("Awake"); }
  void OnDestroy() override { Note("OnDestroy"); }

 private:
  void Note(const char* hook) {
    // A probe without a journal stays silent instead of failing, because the pointer is null until
    // someone sets it.
    if (journal != nullptr) journal->push_back(label + "." + hook);
  }
};

// Fixture("Main") gives scenes/Main.json under the test data directory; the stem "Main" is then
// the name the scene is loaded by.
std::filesystem::path Fixture(const char* name) {
  return std::filesystem::path(PUSHER_TEST_DATA) / "scenes" / (std::string(name) + ".json");
}

class SceneManagerTest : public ::testing::Test {
 protected:
  SceneManagerTest() {
    // The factory hands every probe the journal, so that scene files can create them.
    ClassInfo& info = engine->classes().Add("Probe", typeid(Probe), "Component");
    // The journal is assigned after AddComponent returns. That is early enough for loaded files,
    // whose objects are built detached and awake only once the whole tree goes live, by which time
    // the label has been read too.
    info.create = [this](SceneObject& object) -> Component& {
      Probe& probe = object.AddComponent<Probe>();
      probe.journal = &journal;
      return probe;
    };
    // The strings are the keys that scene files use for these members; a key that is not described
    // here would be rejected as an unknown field.
    ClassBuilder<Probe>(info).Field("label", &Probe::label).Field("partner", &Probe::partner);
    // Position in this list is the build index: Main is 0, Level 1, Extra 2 and Broken 3. Tests
    // rely on this order.
    scenes().SetBuildList({Fixture("Main"), Fixture("Level"), Fixture("Extra"), Fixture("Broken")});
    scenes().AddLoadedHandler(
        [this](Scene& scene, LoadSceneMode mode) { loads.emplace_back(scene.name(), mode); });
  }

  SceneManager& scenes() { return engine->scenes(); }

  std::vector<std::string> journal;  // outlives the engine: OnDestroy writes into it
  // Declared before the engine like the journal, because the loaded handler captures this and
  // appends here; members are destroyed in reverse order.
  std::vector<std::pair<std::string, LoadSceneMode>> loads;
  TestEngine engine;
};

TEST_F(SceneManagerTest, BuildListNamesScenesByFileStem) {
  EXPECT_EQ(scenes().sceneCountInBuildSettings(), 4);
  EXPECT_EQ(scenes().BuildIndexOf("Main"), 0);
  EXPECT_EQ(scenes().BuildIndexOf("Level"), 1);
  EXPECT_EQ(scenes().BuildIndexOf("Level.json"), -1);
  EXPECT_EQ(scenes().BuildIndexOf("Nope"), -1);

  // Taken before the bad requests, to show that they are refused before any object is created.
  const std::size_t objects = engine->objectCount();
  EXPECT_THAT([&] { scenes().LoadScene("Nope"); },
              ThrowsMessage<SceneLoadError>(HasSubstr("no scene named 'Nope' in the build list")));
  // Four entries have indices 0 to 3, so 4 is the first one past the end.
  EXPECT_THAT([&] { scenes().LoadScene(4); },
              ThrowsMessage<SceneLoadError>(HasSubstr("no scene with build index 4")));
  // A name outside the build list throws from the call itself, even for an async load. A listed
  // file that turns out to be bad reports through the operation instead.
  EXPECT_THAT([&] { scenes().LoadSceneAsync("Nope"); },
              ThrowsMessage<SceneLoadError>(HasSubstr("no scene named 'Nope' in the build list")));
  EXPECT_EQ(engine->objectCount(), objects);
  EXPECT_EQ(scenes().activeSceneName(), "Untitled");
  EXPECT_THAT(loads, IsEmpty());
}

TEST_F(SceneManagerTest, SingleLoadMakesTheSceneActiveLiveAndAwake) {
  Scene& main = scenes().LoadScene("Main");

  EXPECT_EQ(scenes().activeSceneName(), "Main");
  EXPECT_EQ(&engine->activeScene(), &main);
  EXPECT_EQ(main.buildIndex(), 0);
  EXPECT_EQ(main.path(), Fixture("Main").generic_string());
  ASSERT_EQ(engine->loadedScenes().size(), 1u);  // "Untitled" was unloaded
  // Canvas awakes before its descendant Ok, so a parent's hook runs ahead of those below it.
  EXPECT_THAT(journal, ElementsAre("Canvas.Awake", "Ok.Awake", "Keeper.Awake", "Loose.Awake"));
  EXPECT_THAT(loads, ElementsAre(Pair("Main", LoadSceneMode::Single)));

  SceneObject* ok = engine->Find("Canvas/Panel/Ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->tag(), "MainCamera");
  EXPECT_EQ(engine->Find("Canvas")->layer(), 5);
  // The reference in Canvas points to the Probe on Ok in the same loaded tree.
  EXPECT_EQ(engine->Find("Canvas")->GetComponent<Probe>()->partner, ok->GetComponent<Probe>());
  EXPECT_EQ(main.rootCount(), 2);  // Canvas and Loose; Keeper moved to the kept scene
  EXPECT_EQ(engine->Find("Keeper")->scene(), &engine->keptScene());
}

TEST_F(SceneManagerTest, AdditiveLoadKeepsTheActiveScene) {
  scenes().LoadScene("Main");
  Scene& extra = scenes().LoadScene("Extra", LoadSceneMode::Additive);

  EXPECT_EQ(scenes().activeSceneName(), "Main");
  EXPECT_EQ(engine->loadedScenes().size(), 2u);
  EXPECT_EQ(engine->Find("Extra")->scene(), &extra);
  EXPECT_NE(engine->Find("Loose"), nullptr);
  EXPECT_THAT(loads, ElementsAre(Pair("Main", LoadSceneMode::Single),
                                 Pair("Extra", LoadSceneMode::Additive)));
}

TEST_F(SceneManagerTest, SingleLoadInAFrameKeepsKeptObjectsAndDestroysTheRestAtFrameEnd) {
  scenes().LoadScene("Main");
  SceneObject& manual = engine->CreateObject("Manual");
  // Manual is kept by this call, while Keeper was already moved to the kept scene when Main
  // loaded. Both must survive the next load.
  engine->KeepAcrossLoads(manual);
  const int manualId = manual.instanceId();
  const int keeperId = engine->Find("Keeper")->instanceId();
  // Drops the Awake entries from loading Main, so the list below holds just what the stepped frame
  // produced.
  journal.clear();

  bool loaded = false;
  // The load runs from inside a frame. The flag limits it to one load, however often the phase
  // comes round.
  engine->AddHook(FramePhase::Completions, [&] {
    if (loaded) return;
    loaded = true;
    scenes().LoadScene("Level");
    journal.push_back("loaded");
  });
  // The "draw" entry places the destruction within the frame: the OnDestroy calls come after
  // "loaded" but before the Draw phase.
  engine->AddHook(FramePhase::Draw, [&] { journal.push_back("draw"); });
  engine->Step(0.02);

  // The old scene's objects are only marked during the frame and destroyed at its end.
  EXPECT_THAT(journal, ElementsAre("Board.Awake", "loaded", "Canvas.OnDestroy", "Ok.OnDestroy",
                                   "Loose.OnDestroy", "draw"));
  EXPECT_EQ(scenes().activeSceneName(), "Level");
  EXPECT_EQ(engine->Find("Canvas"), nullptr);
  EXPECT_EQ(engine->ObjectById(manualId), &manual);
  EXPECT_NE(engine->ObjectById(keeperId), nullptr);
  EXPECT_FALSE(manual.destroyed());
}

TEST_F(SceneManagerTest, AsyncLoadAllowedFromTheStartActivatesOnTheNextFrame) {
  std::shared_ptr<SceneLoadOperation> op = scenes().LoadSceneAsync("Level");
  // Nothing is read inside the call: progress stays 0 and there is no scene until a frame runs.
  EXPECT_EQ(op->progress(), 0.0f);
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(op->scene(), nullptr);

  engine->Step(0.02);
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(op->progress(), 1.0f);
  ASSERT_NE(op->scene(), nullptr);
  EXPECT_EQ(op->scene()->name(), "Level");
  EXPECT_EQ(scenes().activeSceneName(), "Level");
  EXPECT_THAT(journal, ElementsAre("Board.Awake"));

  // A further frame must not activate the scene again, so loads still has a single entry.
  engine->Step(0.02);
  EXPECT_THAT(loads, ElementsAre(Pair("Level", LoadSceneMode::Single)));
  EXPECT_TRUE(op->error().empty());
}

TEST_F(SceneManagerTest, AsyncLoadStartedInAFrameIsFirstProcessedInTheNextOne) {
  std::shared_ptr<SceneLoadOperation> op;
  // The hook would run in both frames; the null check keeps the second from replacing the
  // operation under test.
  engine->AddHook(FramePhase::Input, [&] {
    if (!op) op = scenes().LoadSceneAsync("Extra", LoadSceneMode::Additive);
  });
  engine->Step(0.02);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->progress(), 0.0f);
  EXPECT_EQ(engine->Find("Extra"), nullptr);

  engine->Step(0.02);
  EXPECT_TRUE(op->isDone());
  EXPECT_NE(engine->Find("Extra"), nullptr);
  EXPECT_EQ(scenes().activeSceneName(), "Untitled");  // additive
  EXPECT_THAT(loads, ElementsAre(Pair("Extra", LoadSceneMode::Additive)));
}

TEST_F(SceneManagerTest, HeldLoadWaitsAtNinetyPercentAndHoldsBackLaterLoads) {
  std::shared_ptr<SceneLoadOperation> held =
      scenes().LoadSceneAsync("Extra", LoadSceneMode::Additive);
  // Activation is allowed by default, so it has to be switched off before the first Step, or that
  // frame would already activate the scene.
  held->SetAllowSceneActivation(false);
  std::shared_ptr<SceneLoadOperation> later =
      scenes().LoadSceneAsync("Level", LoadSceneMode::Additive);

  // Several frames show that 0.9 is a resting point: the file has been read, and only activation
  // is outstanding.
  for (int frame = 0; frame < 3; ++frame) {
    engine->Step(0.02);
    EXPECT_FLOAT_EQ(held->progress(), 0.9f);
    EXPECT_FALSE(held->isDone());
    EXPECT_FLOAT_EQ(later->progress(), 0.9f);  // read, but not activated before `held`
    EXPECT_FALSE(later->isDone());
  }
  EXPECT_EQ(engine->Find("Extra"), nullptr);
  EXPECT_EQ(engine->Find("Board"), nullptr);
  EXPECT_THAT(journal, IsEmpty());

  held->SetAllowSceneActivation(true);
  EXPECT_FALSE(held->isDone());  // activation happens in the frame, not in the call
  engine->Step(0.02);
  EXPECT_TRUE(held->isDone());
  EXPECT_TRUE(later->isDone());
  EXPECT_EQ(held->progress(), 1.0f);
  // Both activate in the same frame, in the order they were requested, although only the first had
  // been held.
  EXPECT_THAT(journal, ElementsAre("Extra.Awake", "Board.Awake"));
  EXPECT_THAT(loads, ElementsAre(Pair("Extra", LoadSceneMode::Additive),
                                 Pair("Level", LoadSceneMode::Additive)));
}

TEST_F(SceneManagerTest, AsyncLoadOfABrokenFileEndsWithTheErrorLogged) {
  std::vector<std::string> errors;
  engine->log().AddReceiver([&](const std::string& message, const std::string&, LogLevel level) {
    if (level == LogLevel::Error) errors.push_back(message);
  });
  const std::size_t objects = engine->objectCount();
  // "Broken" is in the build list, so the call succeeds. The failure arrives during the Step,
  // through op->error() and one logged error.
  std::shared_ptr<SceneLoadOperation> op = scenes().LoadSceneAsync("Broken");
  engine->Step(0.02);

  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(op->scene(), nullptr);
  // Done does not imply complete: a failed operation ends with progress below 1, so callers need
  // to look at scene() or error().
  EXPECT_LT(op->progress(), 1.0f);
  EXPECT_THAT(op->error(), HasSubstr("Broken.json: object 'Board', component #0: unknown "
                                     "component type 'NoSuchType'"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("NoSuchType"));
  EXPECT_EQ(engine->objectCount(), objects);
  EXPECT_EQ(scenes().activeSceneName(), "Untitled");
  EXPECT_THAT(loads, IsEmpty());
}

TEST_F(SceneManagerTest, PendingLoadEndsWithAnErrorWhenTheEngineShutsDown) {
  std::shared_ptr<SceneLoadOperation> op = scenes().LoadSceneAsync("Main");
  op->SetAllowSceneActivation(false);
  engine->Step(0.02);
  ASSERT_FLOAT_EQ(op->progress(), 0.9f);

  // Destroys the engine inside the TestEngine wrapper. From here on scenes() must not be used, but
  // op is shared and can still be read.
  engine.engine.reset();
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(op->scene(), nullptr);
  EXPECT_THAT(op->error(), HasSubstr("shut down"));
  EXPECT_THAT(journal, IsEmpty());  // the read objects never went live
}

TEST_F(SceneManagerTest, TemplateTreeCopiesAreLiveAndAwake) {
  // Reference paths include the root's own name, hence "Coin/Rim" and not "Rim".
  std::unique_ptr<SceneObject> coin = scenes().ReadTemplate(
      R"({"name": "Coin",
          "components": [{"type": "Probe", "label": "Coin", "partner": {"ref": "Coin/Rim"}}],
          "children": [{"name": "Rim", "components": [{"type": "Probe", "label": "Rim"}]}]})",
      "templates/Coin.json");
  EXPECT_FALSE(coin->live());
  EXPECT_THAT(journal, IsEmpty());

  // Instantiating copies the whole tree and redirects references inside it: the copy's partner is
  // the copy's own Rim, not the template's.
  SceneObject& copy = engine->Instantiate(*coin);
  EXPECT_TRUE(copy.live());
  EXPECT_TRUE(copy.activeInHierarchy());
  EXPECT_THAT(journal, ElementsAre("Coin.Awake", "Rim.Awake"));
  Probe* rim = copy.transform().Find("Rim")->sceneObject().GetComponent<Probe>();
  EXPECT_EQ(copy.GetComponent<Probe>()->partner, rim);
  EXPECT_NE(rim, coin->transform().Find("Rim")->sceneObject().GetComponent<Probe>());
}

}  // namespace
}  // namespace engine::testing
