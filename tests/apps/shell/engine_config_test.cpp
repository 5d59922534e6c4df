/*
 * Checks how the shell turns settings JSON into the values the engine starts with, and that bad
 * values are refused by key. Each test parses a literal into engine::Settings and hands it to one
 * or more of three readers: MakeEngineConfig, which also takes the command-line options,
 * ReadRuntimeSettings and ReadAudioOutputOptions. Runtime settings take a second step,
 * ApplyRuntimeSettings, which needs a live engine. The table at the end runs bad values through
 * the three readers in turn and compares the error text.
 */
#include "apps/shell/engine_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/shell/audio_output.h"
#include "platform/input/ui_event_system.h"
#include "platform/ui/canvas.h"
#include "support/case_names.h"
#include "support/test_engine.h"

namespace shell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// The second argument names the source in error messages, which is why the first row of the table
// can expect "settings.json: key ...". Malformed JSON throws nlohmann's own exception, not a
// SettingsError.
engine::Settings Parse(std::string_view json) {
  return engine::Settings::FromJson(nlohmann::json::parse(json), "settings.json");
}

TEST(MakeEngineConfig, ReadsTheSettingsWithTheirOverrides) {
  engine::Settings settings = Parse(R"({
    "applicationVersion": "2.3.4", "platform": "iphone", "internetReachability": "carrier",
    "tags": ["Coin", "Pusher"], "layers": {"8": "Coin", "31": "Last"}})");
  settings.Override("internetReachability=none");
  // An override replaces a list whole instead of adding to it: "Coin" and "Pusher" are gone and
  // only "Prize" remains below.
  settings.Override("tags=[\"Prize\"]");
  Options options;
  options.contentDir = "/games/pusher";
  options.dataRoot = "/data/root";

  const engine::EngineConfig config = MakeEngineConfig(settings, options);
  EXPECT_EQ(config.application.version, "2.3.4");
  EXPECT_EQ(config.application.platform, engine::Platform::IPhone);
  EXPECT_EQ(config.application.reachability, engine::Reachability::None);
  EXPECT_EQ(config.application.contentDir, "/games/pusher");
  EXPECT_EQ(config.application.dataRoot, "/data/root");
  EXPECT_TRUE(config.application.recordUrls);
  EXPECT_THAT(config.tags, ElementsAre("Prize"));
  // JSON object keys are strings, so "8" and "31" have to come out as the numbers 8 and 31. 31 is
  // the highest layer accepted; the table has 32 refused.
  EXPECT_THAT(config.layers, ElementsAre(Pair(8, "Coin"), Pair(31, "Last")));
}

TEST(MakeEngineConfig, DefaultsAndTheCommandLinePlatform) {
  const engine::Settings settings = Parse("{}");
  const engine::EngineConfig defaults = MakeEngineConfig(settings, Options{});
  EXPECT_EQ(defaults.application.platform, engine::Platform::DesktopPlayer);
  EXPECT_EQ(defaults.application.reachability, engine::Reachability::LocalNetwork);
  EXPECT_EQ(defaults.application.dataRoot, engine::DefaultUserDataRoot());
  EXPECT_TRUE(defaults.tags.empty());
  EXPECT_TRUE(defaults.layers.empty());

  // --platform wins, even over a settings value that would be refused.
  Options options;
  // With the platform set here, "console" must not throw. The table feeds the same value with
  // default options, and there it is refused.
  options.platform = engine::Platform::Android;
  const engine::EngineConfig chosen =
      MakeEngineConfig(Parse(R"({"platform": "console"})"), options);
  EXPECT_EQ(chosen.application.platform, engine::Platform::Android);
}

TEST(RuntimeSettings, AreReadAndAppliedToTheEngine) {
  engine::Settings settings = Parse(R"({"targetFrameRate": 30, "screen": {"width": 720},
                                        "log": {"enabled": true}})");
  // A dotted key reaches into nested objects: this one replaces the true in the JSON,
  // screen.height joins the width of 720 already there, and the input and ui keys name objects the
  // JSON lacks.
  settings.Override("log.enabled=false");
  settings.Override("screen.height=1280");
  settings.Override("input.dragThreshold=16");
  settings.Override("input.dragThresholdScalesWithDpi=true");
  settings.Override("ui.designWidth=360");
  settings.Override("ui.designHeight=640");
  const RuntimeSettings runtime = ReadRuntimeSettings(settings);
  EXPECT_EQ(runtime.targetFrameRate, 30);
  EXPECT_EQ(runtime.screenWidth, 720);
  EXPECT_EQ(runtime.screenHeight, 1280);
  EXPECT_FALSE(runtime.logEnabled);

  engine::testing::TestEngine engine;
  ApplyRuntimeSettings(*engine, runtime);
  EXPECT_EQ(engine->time().targetFrameRate(), 30);
  EXPECT_EQ(engine->screen().width(), 720);
  EXPECT_EQ(engine->screen().height(), 1280);
  EXPECT_FALSE(engine->log().enabled());
  // Looked up after applying, so a null here means that ApplyRuntimeSettings left the engine
  // without the service.
  const auto* ui = engine->FindService<engine::UiEventSystem>();
  ASSERT_NE(ui, nullptr);  // the pointer events run from the first frame on
  EXPECT_FLOAT_EQ(ui->dragThreshold, 16);
  EXPECT_TRUE(ui->scaleDragThresholdWithDpi);
  const auto* design = engine->FindService<engine::CanvasDesignSize>();
  ASSERT_NE(design, nullptr);
  EXPECT_EQ(design->width, 360);
  EXPECT_EQ(design->height, 640);

  const RuntimeSettings defaults = ReadRuntimeSettings(Parse("{}"));
  EXPECT_EQ(defaults.targetFrameRate, 60);
  EXPECT_EQ(defaults.screenWidth, 1080);
  EXPECT_EQ(defaults.screenHeight, 1920);
  EXPECT_TRUE(defaults.logEnabled);
  EXPECT_FLOAT_EQ(defaults.dragThreshold, 10);
  EXPECT_FALSE(defaults.dragThresholdScalesWithDpi);
  EXPECT_EQ(defaults.uiDesignWidth, 0);
  // -1 is the one negative rate shown to be accepted; the table has 0 and -2 refused.
  EXPECT_EQ(ReadRuntimeSettings(Parse(R"({"targetFrameRate": -1})")).targetFrameRate, -1);
}

TEST(AudioOutputSettings, DefaultToSdlAt48kHzAndCanBeSilenced) {
  const engine::AudioOutputOptions defaults = ReadAudioOutputOptions(Parse("{}"));
  EXPECT_EQ(defaults.backend, engine::AudioOutputOptions::Backend::Sdl);
  EXPECT_EQ(defaults.frequency, 48000);
  EXPECT_EQ(defaults.bufferFrames, 512);
  const engine::AudioOutputOptions none = ReadAudioOutputOptions(
      Parse(R"({"audio": {"output": "none", "frequency": 44100, "bufferFrames": 256}})"));
  EXPECT_EQ(none.backend, engine::AudioOutputOptions::Backend::Null);
  EXPECT_EQ(none.frequency, 44100);
  EXPECT_EQ(none.bufferFrames, 256);
}

// One row of the table: the settings to parse, and a part of the error text they must lead to.
struct BadSetting {
  std::string json;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadSetting. Without it a case would be printed as raw bytes.
void PrintTo(const BadSetting& c, std::ostream* os) {
  *os << c.json;
}

class BadSettings : public ::testing::TestWithParam<BadSetting> {};

TEST_P(BadSettings, AreRefusedNamingTheKey) {
  // Outside the try block, since each row must be valid JSON; the refusal has to come from a
  // reader.
  const engine::Settings settings = Parse(GetParam().json);
  try {
    // The first reader to throw ends the sequence, so a row should hold a single fault. A bad
    // audio value, for example, is reached only after the first two readers have accepted the
    // settings.
    MakeEngineConfig(settings, Options{});
    ReadRuntimeSettings(settings);
    ReadAudioOutputOptions(settings);
    // Reached only when all three readers accepted the row.
    ADD_FAILURE() << "accepted " << GetParam().json;
  } catch (const engine::SettingsError& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
  }
}

// Rows with a second key or a near-miss value aim at one rule each. Layer 5 is within range yet
// refused with other words than 32, and designWidth -1 comes with a valid height so that the error
// is about the width and not about a missing side.
INSTANTIATE_TEST_SUITE_P(
    Table, BadSettings,
    ::testing::Values(
        BadSetting{R"({"applicationVersion": 3})", "settings.json: key 'applicationVersion'"},
        BadSetting{R"({"platform": "console"})", "key 'platform' must be desktop-player"},
        BadSetting{R"({"internetReachability": "wifi"})", "key 'internetReachability'"},
        BadSetting{R"({"tags": "Coin"})", "key 'tags' must be a list of strings"},
        BadSetting{R"({"layers": ["Coin"]})", "key 'layers' must be an object"},
        BadSetting{R"({"layers": {"eight": "Coin"}})", "key 'layers.eight' must be a layer"},
        BadSetting{R"({"layers": {"32": "Coin"}})", "key 'layers.32' must be a layer"},
        BadSetting{R"({"layers": {"5": "Menu"}})", "key 'layers.5' must be another layer"},
        BadSetting{R"({"layers": {"8": 8}})", "key 'layers.8' must be a string"},
        BadSetting{R"({"targetFrameRate": 0})", "key 'targetFrameRate'"},
        BadSetting{R"({"targetFrameRate": -2})", "key 'targetFrameRate'"},
        BadSetting{R"({"targetFrameRate": 2.5})", "key 'targetFrameRate' must be an integer"},
        BadSetting{R"({"screen": 5})", "key 'screen' must be an object"},
        BadSetting{R"({"screen": {"width": 0}})", "key 'screen.width'"},
        BadSetting{R"({"log": {"enabled": "yes"}})", "key 'log.enabled' must be true or false"},
        BadSetting{R"({"audio": "sdl"})", "key 'audio' must be an object"},
        BadSetting{R"({"audio": {"output": "alsa"}})", "key 'audio.output' must be \"sdl\" or"},
        BadSetting{R"({"audio": {"frequency": 4000}})", "key 'audio.frequency' must be a whole"},
        BadSetting{R"({"audio": {"bufferFrames": 512.5}})", "key 'audio.bufferFrames'"},
        BadSetting{R"({"input": {"dragThreshold": -1}})",
                   "key 'input.dragThreshold' must be a distance of 0 to 1000 pixels"},
        BadSetting{R"({"input": {"dragThreshold": "far"}})", "key 'input.dragThreshold'"},
        BadSetting{R"({"ui": {"designWidth": -1, "designHeight": 640}})", "key 'ui.designWidth'"},
        BadSetting{R"({"ui": {"designWidth": 360}})",
                   "key 'ui.designHeight' must be set together with the other side"}),
    engine::testing::PrintedCaseName());

}  // namespace
}  // namespace shell
