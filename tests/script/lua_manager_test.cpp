// The script host: its start sequence, search paths, calls into scripts by name, scene-loaded
// hook, failure handling and close.

#include "script/lua_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/app_const.h"
#include "diagnostics/crypt_util.h"
#include "platform/core/scene.h"
#include "platform/core/scene_manager.h"
#include "platform/core/settings.h"
#include "platform/input/sdl_input.h"
#include "platform/script/looper.h"
#include "platform/script/lua_state.h"
#include "platform/script/script_error_log.h"
#include "script/util.h"
#include "script_host_support.h"
#include "support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::TestEngine;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Only the platform is changed; the rest of the config keeps its defaults, so desktop and Android
// tests differ in nothing else.
engine::EngineConfig Config(engine::Platform platform) {
  engine::EngineConfig config;
  config.application.platform = platform;
  return config;
}

// An engine with the game's host object in an active "SceneMain", AppConst and the cipher set up
// for it, and the LuaManager added (created, not started).
class LuaManagerTest : public ::testing::Test {
 protected:
  // The platform must be known here, because the engine member is built from it before SetUp runs.
  // The default lets TEST_F create the desktop fixture without arguments, and
  // LuaManagerAndroidTest passes Android instead.
  explicit LuaManagerTest(engine::Platform platform = engine::Platform::DesktopPlayer)
      : engine(Config(platform)) {}

  void SetUp() override {
    script_testing::ConfigureCipher(*engine);
    AppConst::Configure(engine::Settings::FromJson(nlohmann::json::object(), "test"), *engine);
    engine::Scene& main = engine->NewScene("SceneMain", -1, "");
    engine->SetActiveScene(main);
    host = &engine->CreateObject("GameManager");
    engine->KeepAcrossLoads(*host);
    lua = &host->AddComponent<LuaManager>();
  }

  // Desktop: the packaged content folder that every search mode includes.
  fs::path PackagedLua() { return fs::path(engine->application().contentPath()) / "lua"; }
  // The value of a Lua expression as text, through tostring; "<none>" when it cannot be read.
  std::string Eval(const std::string& expression) {
    if (lua->lua() == nullptr ||
        !lua->lua()->DoString("function __probe() return tostring(" + expression + ") end")) {
      return "<none>";
    }
    // DoString is used only for its success flag, so the value is fetched by calling the function
    // just defined.
    std::optional<engine::ValueList> result = lua->lua()->CallFunction("__probe", {});
    if (!result || result->empty() || result->front().get_if<std::string>() == nullptr) {
      return "<none>";
    }
    return *result->front().get_if<std::string>();
  }
  // Adds "Level" to the build list (a scene of one object) and loads it.
  void LoadLevel() {
    engine.dir.Write("scenes/Level.json", R"({"objects": [{"name": "Board"}]})");
    engine->scenes().SetBuildList({engine.dir.path() / "scenes/Level.json"});
    engine->scenes().LoadScene("Level");
    // One frame is run before returning, so that callers look at the outcome after the load has
    // had a frame to take effect.
    engine->Step(0.02);
  }

  TestEngine engine;
  // Declared after the engine because it is built from the engine's log, and so it is also
  // destroyed first.
  script_testing::LogCapture log{engine->log()};
  // Both pointers refer to things the engine created and are null until SetUp. Once the host is
  // destroyed neither may be used.
  engine::SceneObject* host = nullptr;
  LuaManager* lua = nullptr;
};

// Creation gives a state and its loader, already tied together, but no search patterns and no
// looper. Those belong to InitStart, so scripts cannot be found or run before it.
TEST_F(LuaManagerTest, CreatingTheManagerMakesTheStateButRunsNoScript) {
  ASSERT_NE(lua->lua(), nullptr);
  ASSERT_NE(lua->loader(), nullptr);
  EXPECT_EQ(lua->lua()->fileUtils(), lua->loader());
  EXPECT_FALSE(lua->lua()->started());
  EXPECT_TRUE(lua->loader()->searchPatterns().empty());
  EXPECT_EQ(lua->looper(), nullptr);
  EXPECT_THAT(log.lines, IsEmpty());
}

// The fixture script's Calls() returns the calls it received as one comma-separated text, so a
// single comparison checks both which functions ran and their order. SceneMain was active before
// the start, yet the script still gets a scene call for it, after MainFunc.
TEST_F(LuaManagerTest, InitStartRunsMainFuncWithTheHostThenTheSceneHookThenTheLooper) {
  script_testing::InstallEnciphered(".", PackagedLua());  // Main.lua and the rest
  lua->InitStart();
  EXPECT_TRUE(lua->lua()->started());
  EXPECT_EQ(Eval("Calls()"), "MainFunc,OnLevelWasLoaded:SceneMain");
  std::optional<engine::ValueList> hostSeen = lua->CallFunction("Host", {});
  ASSERT_TRUE(hostSeen && hostSeen->size() == 1);
  // Compares with the object pointer itself, so the script must have been handed this very host
  // and not its name or a copy.
  EXPECT_EQ(hostSeen->front(), engine::Value(host));
  EXPECT_THAT(log.lines, Contains("info: OnSceneLoaded"));
  ASSERT_NE(lua->looper(), nullptr);
  EXPECT_EQ(&lua->looper()->sceneObject(), host);
  EXPECT_EQ(lua->looper()->state(), lua->lua());
  EXPECT_THAT(log.errors(), IsEmpty());

  // A later scene load reaches the script with the new scene's name.
  LoadLevel();
  // The list has grown rather than begun again, which shows that the same Lua state carries on
  // across scene loads.
  EXPECT_EQ(Eval("Calls()"), "MainFunc,OnLevelWasLoaded:SceneMain,OnLevelWasLoaded:Level");
}

// Two forms of CallFunction are used: one takes a value list and returns the results, the other
// takes a string and a number. A dot in the name steps into a table, as in "Panel.OnButtonClick".
TEST_F(LuaManagerTest, CallFunctionReachesGlobalAndTableFunctionsAndAnswersNulloptOtherwise) {
  script_testing::InstallEnciphered(".", PackagedLua());
  lua->InitStart();
  const std::string before = Eval("Calls()");

  std::optional<engine::ValueList> clicked =
      lua->CallFunction("Panel.OnButtonClick", {engine::Value("Ok"), engine::Value(2)});
  ASSERT_TRUE(clicked.has_value());
  EXPECT_THAT(*clicked, ElementsAre(engine::Value("clicked Ok")));

  // The names fail at different points: an absent global, an absent table field, a field of
  // something that is a function ("Calls.x"), a path whose first part is absent, and an empty
  // name. Each must give nullopt quietly, as the empty error list at the end confirms.
  for (const char* missing : {"Missing", "Panel.Missing", "Calls.x", "Nothing.At.All", ""}) {
    EXPECT_EQ(lua->CallFunction(missing, {engine::Value(1)}), std::nullopt) << missing;
  }
  lua->CallFunction("Panel.OnButtonClick", std::string("Back"), 3);
  lua->CallFunction("NotThere", std::string("x"), 1);
  lua->OnKeyDownEscape();
  // Exactly three entries are added to the earlier list. The calls to missing names leave no
  // trace, and the arguments arrive in order, as "Back" and 3 do in the second entry.
  EXPECT_EQ(Eval("Calls()"), before +
                                 ",Panel.OnButtonClick:Ok:2,Panel.OnButtonClick:Back:3"
                                 ",OnKeyDownEscape");
  std::optional<engine::ValueList> escapeHost = lua->CallFunction("EscapeHost", {});
  ASSERT_TRUE(escapeHost && !escapeHost->empty());
  EXPECT_EQ(escapeHost->front(), engine::Value(host));
  EXPECT_THAT(log.errors(), IsEmpty());
}

TEST_F(LuaManagerTest, EscapeOrTheBackKeyCallsOnKeyDownEscapeWithTheHostOncePerPress) {
  engine::SdlInput sdl(*engine);
  auto press = [&](SDL_Keycode key, Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    sdl.Handle(e);
    engine->Step(0.02);
  };
  press(SDLK_ESCAPE, SDL_KEYDOWN);  // before the scripts run: nothing to call
  press(SDLK_ESCAPE, SDL_KEYUP);

  script_testing::InstallEnciphered(".", PackagedLua());
  lua->InitStart();
  ASSERT_TRUE(lua->lua()->DoString(
      "escapes = {} function OnKeyDownEscape(go) escapes[#escapes + 1] = go end"));
  press(SDLK_ESCAPE, SDL_KEYDOWN);
  press(SDLK_ESCAPE, SDL_KEYDOWN);  // held (a repeat): not a second press
  press(SDLK_ESCAPE, SDL_KEYUP);
  press(SDLK_AC_BACK, SDL_KEYDOWN);  // the phone's back key
  EXPECT_EQ(Eval("#escapes"), "2");
  std::optional<engine::ValueList> first =
      lua->lua()->DoString("function __first() return escapes[1] end")
          ? lua->CallFunction("__first", {})
          : std::nullopt;
  ASSERT_TRUE(first && first->size() == 1);
  EXPECT_EQ(first->front(), engine::Value(host));
  EXPECT_THAT(log.errors(), IsEmpty());
}

TEST_F(LuaManagerTest, LuaGCCollectsGarbage) {
  // The tables stay reachable through junk until the last statement, so they cannot be collected
  // while the loop runs and become garbage together.
  ASSERT_TRUE(lua->lua()->DoString("junk = {} for i = 1, 200000 do junk[i] = {i} end junk = nil"));
  const int before = lua->lua()->MemoryKb();
  lua->LuaGC();
  // The margin is generous: at only 16 bytes a table, 200000 tables would already make 3125 KB,
  // well above the 1000 KB demanded.
  EXPECT_LT(lua->lua()->MemoryKb(), before - 1000);
}

// The message must name the chunk as lua/Main.lua with a line of the readable script, so an error
// can be traced although the file on disk is enciphered.
TEST_F(LuaManagerTest, AnErrorInADecipheredScriptIsLoggedWithItsChunkNameAndStopsTheStart) {
  script_testing::InstallEnciphered("failing", PackagedLua());
  lua->InitStart();
  ASSERT_EQ(log.errors().size(), 1u) << ::testing::PrintToString(log.lines);
  // One error and no other line: a failed start is reported once, without follow-up messages.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "error: lua/Main.lua:4: attempt to index local 'settings' (a nil value)");
  EXPECT_THAT(log.stackTraces[0],
              AllOf(HasSubstr("stack traceback:"), HasSubstr("lua/Main.lua:4: in function")));
  // The game did not start: no scene hook, no looper; the frame goes on.
  EXPECT_EQ(Eval("levelLoaded"), "nil");
  EXPECT_EQ(lua->looper(), nullptr);
  engine->Step(0.02);
  // The frame just run did not try the start again; a failed InitStart is not repeated by itself.
  EXPECT_EQ(lua->initStartCalls(), 1);
}

struct BrokenMain {
  const char* what;
  bool enciphered;  // false: written as plain text, which does not decipher
};

TEST_F(LuaManagerTest, AMissingOrUndecipherableMainLuaIsLoggedAndTheGameDoesNotStart) {
  for (const BrokenMain c : {BrokenMain{"missing", true}, BrokenMain{"plain text", false}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(PackagedLua());
    if (!c.enciphered) {
      engine.dir.Write("content/StreamingAssets/lua/Main.lua",
                       "function MainFunc() started = true end -- not enciphered");
    }
    log.Clear();
    lua->InitStart();
    EXPECT_THAT(log.errors(),
                Contains(HasSubstr("cannot open Main.lua: No such file or directory")));
    EXPECT_EQ(log.errors().size(), c.enciphered ? 1u : 2u);  // plus the cipher's reason
    EXPECT_EQ(Eval("started"), "nil");
    EXPECT_EQ(lua->looper(), nullptr);
    // Past the second in which the same script error is counted rather than logged again.
    engine->Step(engine::ScriptErrorLog::kInterval);
  }
}

TEST_F(LuaManagerTest, AMainLuaWithoutMainFuncIsReportedAndTheGameDoesNotStart) {
  script_testing::WriteBytes(PackagedLua() / "Main.lua",
                             script_testing::Encipher("function OnLevelWasLoaded() hit = 1 end"));
  lua->InitStart();
  EXPECT_THAT(log.errors(), ElementsAre("error: Main.lua defines no global function MainFunc"));
  // The script does define the scene hook, which would set hit to 1. It stays nil, so a start
  // without MainFunc stops before the hook is called.
  EXPECT_EQ(Eval("hit"), "nil");
  EXPECT_EQ(lua->looper(), nullptr);
}

TEST_F(LuaManagerTest, AfterCloseCallsAnswerNulloptAndNothingIsLogged) {
  script_testing::InstallEnciphered(".", PackagedLua());
  lua->InitStart();
  engine::LuaLooper* looper = lua->looper();
  ASSERT_NE(looper, nullptr);
  // The start itself logs lines, so they are dropped here to let the last check demand complete
  // silence.
  log.Clear();

  lua->Close();
  EXPECT_TRUE(lua->closed());
  EXPECT_EQ(lua->lua(), nullptr);
  EXPECT_EQ(lua->loader(), nullptr);
  // Must be read before the next Step: the looper component still exists here, already cut off
  // from the state, but after a frame it can no longer be found.
  EXPECT_EQ(looper->state(), nullptr);
  EXPECT_EQ(lua->CallFunction("Calls", {}), std::nullopt);
  lua->CallFunction("Panel.OnButtonClick", std::string("x"), 1);
  lua->OnKeyDownEscape();
  lua->LuaGC();
  EXPECT_FALSE(lua->DoFile("Main.lua"));
  // A second Close has to be harmless and silent, like the other calls made on the closed manager.
  lua->Close();
  engine->Step(0.02);
  EXPECT_EQ(engine->FindComponent<engine::LuaLooper>(true), nullptr);
  // The scene hook went with the state.
  LoadLevel();
  EXPECT_THAT(log.lines, IsEmpty());
}

TEST_F(LuaManagerTest, ADestroyedManagerNoLongerHearsSceneLoads) {
  script_testing::InstallEnciphered(".", PackagedLua());
  lua->InitStart();
  engine->Destroy(*host);
  // The frame lets the destruction finish. The log is cleared only afterwards, so the final check
  // concerns the scene load alone.
  engine->Step(0.02);
  log.Clear();
  LoadLevel();
  EXPECT_THAT(log.lines, IsEmpty());
}

TEST_F(LuaManagerTest, TheBuiltInGamesMainLuaStartsAndHearsSceneLoads) {
  // Reads the script the game ships rather than a fixture, so a change to it can fail this test.
  // Binary mode keeps its bytes as they are before they are enciphered.
  std::ifstream in(fs::path(PUSHER_TEST_DATA) / "../../content/lua/Main.lua", std::ios::binary);
  ASSERT_TRUE(in) << "content/lua/Main.lua";
  script_testing::WriteBytes(
      PackagedLua() / "Main.lua",
      script_testing::Encipher(std::string(std::istreambuf_iterator<char>(in), {})));
  // The table module Main.lua requires needs the whole shell (its scene, components and
  // managers); here a module of the same shape stands in for it.
  script_testing::WriteBytes(
      PackagedLua() / "PusherTable.lua",
      script_testing::Encipher(
          "PusherTable = {Start = function(host) print('table started on ' .. tostring(host)) end}"
          "\nreturn PusherTable\n"));
  lua->InitStart();
  EXPECT_THAT(log.errors(), IsEmpty());
  EXPECT_THAT(log.lines, Contains(HasSubstr("info: Main.lua: MainFunc started on ")));
  EXPECT_THAT(log.lines, Contains(HasSubstr("info: table started on SceneObject 'GameManager'")));
  EXPECT_THAT(log.lines, Contains("info: Main.lua: scene SceneMain loaded"));
  EXPECT_NE(lua->looper(), nullptr);
}

TEST_F(LuaManagerTest, DebugModeSearchesTheFrameworkFoldersThenThePackagedContent) {
  ASSERT_TRUE(AppConst::DebugMode(*engine));
  lua->InitStart();  // no Main.lua: fails after the paths are set
  const std::string data = engine->application().dataPath();
  EXPECT_THAT(
      lua->loader()->searchPatterns(),
      ElementsAre(data + "/MyPlugins/Tessel/Lua/?.lua", data + "/MyPlugins/Tessel/Glue/Lua/?.lua",
                  engine->application().contentPath() + "/lua/?.lua"));
}

// Runs the same setup on an Android engine, where scripts come from a writable data directory and
// from inside the application package.
class LuaManagerAndroidTest : public LuaManagerTest {
 protected:
  LuaManagerAndroidTest() : LuaManagerTest(engine::Platform::Android) {}

  // The data directory and the application package (a ZIP) from tests/fixtures/lua/android.
  void InstallAndroidScripts() {
    script_testing::InstallEnciphered("android/data", fs::path(Util::DataPath(*engine)) / "lua");
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries;
    for (const auto& [relative, text] : script_testing::FixtureTree("android/packaged")) {
      // The entry prefix has to match the "!/assets/lua/?.lua" part of the package search pattern,
      // or the loader would not find the scripts.
      entries.emplace_back("assets/lua/" + relative, script_testing::Encipher(text));
    }
    // On Android dataPath() names the package file itself, which is why the ZIP is written to that
    // very path.
    script_testing::MakePackage(engine->application().dataPath(), entries);
  }
};

TEST_F(LuaManagerAndroidTest, SearchesTheDataDirectoryFirstThenThePackage) {
  ASSERT_FALSE(AppConst::DebugMode(*engine));
  InstallAndroidScripts();
  lua->InitStart();
  EXPECT_THAT(
      lua->loader()->searchPatterns(),
      ElementsAre(engine->application().persistentDataPath() + "/myplugins/tessel/lua/?.lua",
                  "jar:file://" + engine->application().dataPath() + "!/assets/lua/?.lua"));
  // Main.lua is only in the package; "shared" is in both and comes from the data directory;
  // require("pkg.only") found "pkg/only" inside the package.
  EXPECT_EQ(Eval("Loaded()"), "data directory,package only");
  EXPECT_THAT(log.errors(), IsEmpty());
  EXPECT_NE(lua->looper(), nullptr);
}

}  // namespace
