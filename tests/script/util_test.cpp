/*
 * Checks the static helpers of Util one group at a time: hashes, dates, paths, scene objects,
 * value conversions, files and the calls into Lua. Most tests build a TestEngine of their own,
 * call a helper and compare its answer, the scene, the files in the engine's temporary folder or
 * the logged lines. State outside the engine, such as the time zone and AppConst's switches, is
 * changed under guard objects that put it back. The Lua tests at the end define a script that
 * records its calls, then read the record back through the manager.
 */
#include "script/util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/app_const.h"
#include "diagnostics/crypt_util.h"
#include "platform/core/prefs.h"
#include "platform/core/text_format.h"
#include "platform/framework/manager_registry.h"
#include "platform/render/animator.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/sprite.h"
#include "platform/render/texture.h"
#include "platform/script/lua_state.h"
#include "platform/script/script_error.h"
#include "platform/sdk/advertising_id_service.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "script/lua_manager.h"
#include "support/scoped_time_zone.h"
#include "support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::TestEngine;

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string, so a test that expects empty content must check existence separately.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The platform is part of the configuration an engine is built from, so it has to be chosen before
// the TestEngine is made.
engine::EngineConfig OnPlatform(engine::Platform platform) {
  engine::EngineConfig config;
  config.application.platform = platform;
  return config;
}

// Records the lines of an engine log.
struct LogLines {
  struct Line {
    std::string message;
    engine::LogLevel level;
  };
  // The receiver holds this object's address, so the object may not be moved or copied, and the
  // log must outlive it.
  explicit LogLines(engine::Log& log) : log_(log) {
    id_ = log.AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          lines.push_back({message, level});
        });
  }
  ~LogLines() { log_.RemoveReceiver(id_); }
  // A copy would remove the same receiver id a second time.
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;
  // Compares the whole message and the exact level; part of a message is not enough.
  bool Has(std::string_view message, engine::LogLevel level) const {
    for (const auto& line : lines) {
      if (line.message == message && line.level == level) return true;
    }
    return false;
  }
  std::vector<Line> lines;

 private:
  engine::Log& log_;
  int id_ = 0;
};

using engine::testing::ScopedTimeZone;

// Puts AppConst's switches back after a test changes them.
struct AppConstGuard {
  // The initialisers take the snapshot when the guard is made, so it must stand before the first
  // change. The switches are static and shared by all tests in the process; the destructor
  // restores them even when an ASSERT leaves the test early.
  bool debugMode = AppConst::debugMode;
  std::string server = AppConst::HTTP_SERVER_IP;
  ~AppConstGuard() {
    AppConst::debugMode = debugMode;
    AppConst::HTTP_SERVER_IP = server;
  }
};

// Reads the fields in the time zone in force at the call, so a ScopedTimeZone has to be set up
// first. A time that cannot be converted fails the test but still gives a value, so the caller can
// go on.
std::chrono::system_clock::time_point Local(engine::DateTime t) {
  const auto point = engine::FromLocalDateTime(t);
  EXPECT_TRUE(point.has_value());
  return point.value_or(std::chrono::system_clock::time_point{});
}

TEST(UtilTest, Md5OfTextAndFileAgree) {
  // The published MD5 values of these two texts; they anchor the text version, which then serves
  // as the reference for the file version below.
  EXPECT_EQ(Util::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Util::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  engine::testing::TempDir dir;
  for (const std::string& text :
       {std::string(), std::string("abc"), std::string("金币推土机\n"), std::string(200000, 'x')}) {
    // The same file is written again each time, from 0 up to 200,000 bytes, so an empty file and a
    // large one are both covered.
    dir.Write("f.bin", text);
    EXPECT_EQ(Util::md5file((dir.path() / "f.bin").string()), Util::md5(text));
  }
}

TEST(UtilTest, Md5FileOfMissingFileRaises) {
  engine::testing::TempDir dir;
  try {
    Util::md5file((dir.path() / "missing.bin").string());
    // Reached only when nothing was thrown. An exception of another type is not caught here and
    // fails the test as well.
    FAIL() << "no error raised";
  } catch (const engine::ScriptError& e) {
    EXPECT_TRUE(std::string_view(e.what()).starts_with("md5file() fail, error:")) << e.what();
  }
}

TEST(UtilTest, UidAndTextTests) {
  // The uid is what follows the last underscore: the whole text when there is none, and nothing
  // when the underscore comes last.
  EXPECT_EQ(Util::Uid("a_b_c"), "c");
  EXPECT_EQ(Util::Uid("abc"), "abc");
  EXPECT_EQ(Util::Uid("abc_"), "");
  EXPECT_EQ(Util::Uid(""), "");
  EXPECT_TRUE(Util::StringStartsWith("coin_gold", "coin"));
  // A prefix longer than the text must answer false, not read past its end.
  EXPECT_FALSE(Util::StringStartsWith("coin", "coin_gold"));
  EXPECT_TRUE(Util::StringEndsWith("coin_gold", "gold"));
  EXPECT_TRUE(Util::StringContains("coin_gold", "n_g"));
  EXPECT_FALSE(Util::StringContains("coin_gold", "silver"));
}

TEST(UtilTest, FormatDateToMail) {
  // Comes before Local() below: both the current time and the mail dates are read as local times.
  ScopedTimeZone zone("UTC0");
  // Days are counted by the calendar, not in spans of 24 hours: 23:59 yesterday is only 12 hours
  // and 1 minute back, yet counts as one day. From 30 days on the answer is in months of 30 days,
  // rounded down: 45 / 30 gives 1 and 60 / 30 gives 2.
  const auto now = Local({2024, 3, 15, 12, 0, 0, 0});
  const struct {
    const char* date;
    const char* expected;
  } cases[] = {
      {"2024-03-15 08:30:00", "08:30"},  // earlier today
      {"2024-03-15 23:10:00", "23:10"},  // later today: still the same day
      {"2024-03-14 23:59:00", "1天前"},  // yesterday 23:59
      {"2024-02-15 12:00:00", "29天前"},
      {"2024-02-14 12:00:00", "1月前"},   // 30 days
      {"2024-01-30 09:00:00", "1月前"},   // 45 days
      {"2024-01-15 09:00:00", "2月前"},   // 60 days
      {"2024-03-20 10:00:00", "-5天前"},  // the future
      {"2024-03-15", ""},                 // not the full form
      {"garbage", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Util::FormatDateToMail(c.date, now), c.expected) << c.date;
  }
}

TEST(UtilTest, UnixTimeToDateUsesTheLocalEpoch) {
  {
    ScopedTimeZone zone("UTC0");
    EXPECT_EQ(Util::UnixTimeToDate(0, "yyyy"), "1970");
    // Seconds since 1970, shown as local time; under UTC0 the two are the same.
    EXPECT_EQ(Util::UnixTimeToDate(1700000000, "yyyy-MM-dd HH:mm:ss"), "2023-11-14 22:13:20");
  }
  {
    ScopedTimeZone zone("EST5");  // the epoch is 1969-12-31 19:00 there
    EXPECT_EQ(Util::UnixTimeToDate(0, "yyyy"), "1969");
    // Five hours after the epoch cancel the zone's offset of five hours, which gives local
    // midnight.
    EXPECT_EQ(Util::UnixTimeToDate(5 * 3600, "yyyy/MM/dd HH:mm:ss"), "1970/01/01 00:00:00");
    // Negative seconds are valid: one minute before 19:00.
    EXPECT_EQ(Util::UnixTimeToDate(-60, "HH:mm"), "18:59");
  }
  // A tick is 100 ns, so 10^12 seconds are 10^19 ticks, more than the 9.2 * 10^18 a signed 64-bit
  // number holds.
  EXPECT_EQ(Util::UnixTimeToDate(1'000'000'000'000, "yyyy"), "");  // ticks beyond 64 bits
  // 4 * 10^18 ticks still fit in 64 bits, but they are more than 12,000 years, so the year has to
  // be checked on its own.
  EXPECT_EQ(Util::UnixTimeToDate(400'000'000'000, "yyyy"), "");    // beyond the year 9999
}

TEST(UtilTest, ClockHelpers) {
  ScopedTimeZone zone("EST5");
  // One day and 123 ms after the epoch, so that a lost millisecond part would show.
  const auto point = std::chrono::system_clock::time_point(std::chrono::milliseconds(86'400'123));
  EXPECT_EQ(Util::GetTime(point), 86'400'123);
  // GetTime counts from the epoch in UTC, this one from the epoch in local time: 86,400,123 -
  // 18,000,000 = 68,400,123 in a zone five hours behind.
  EXPECT_DOUBLE_EQ(Util::NowMillisecond(point), 86'400'123.0 - 5 * 3'600'000.0);
  EXPECT_EQ(Util::from_ticks, 621'355'968'000'000'000);
  EXPECT_TRUE(Util::luaPaths.empty());
  const auto before = Util::GetTime();
  EXPECT_GT(before, 1'600'000'000'000);  // a clock of this century
}

struct LocationCase {
  engine::Platform platform;
  bool debugMode;
  // Relative to the engine's folders: %P persistent data path, %D data path, %U user data root.
  const char* dataPath;
  const char* contentUrl;
  const char* filePrefix;
};

// Replaces each marker wherever it stands, so "%D!/assets/" becomes the data path followed by
// "!/assets/". Each search starts again at the beginning, so a folder's path must not contain its
// own marker, or the loop would not end.
std::string Expand(std::string text, engine::Engine& e) {
  const auto& app = e.application();
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"%P", app.persistentDataPath()},
        {"%D", app.dataPath()},
        {"%U", app.userDataRoot()}}) {
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

TEST(UtilTest, StorageLocationsFollowThePlatform) {
  // The loop below writes AppConst::debugMode, which other tests read too.
  AppConstGuard guard;
  using P = engine::Platform;
  // On the desktop player debug mode moves the data path from the user data root to the streaming
  // assets. The Android row has debug mode on as well and still uses the persistent folder. The
  // content URL is the same in both desktop player rows.
  const LocationCase cases[] = {
      {P::DesktopPlayer, true, "%D/StreamingAssets/", "%D/StreamingAssets/", "file://"},
      {P::DesktopPlayer, false, "%U/myplugins/tessel/", "%D/StreamingAssets/", "file://"},
      {P::DesktopEditor, false, "%U/myplugins/tessel/", "%D/StreamingAssets/", "file://"},
      {P::Android, true, "%P/myplugins/tessel/", "jar:file://%D!/assets/", "file:///"},
      {P::IPhone, false, "%P/myplugins/tessel/", "%D/Raw/", "file://"},
  };
  for (const auto& c : cases) {
    TestEngine t(OnPlatform(c.platform));
    AppConst::debugMode = c.debugMode;
    const std::string label(engine::PlatformName(c.platform));
    EXPECT_EQ(Util::DataPath(*t), Expand(c.dataPath, *t)) << label;
    // Built with three slashes on each platform, also where GetFilePrefix answers only two.
    EXPECT_EQ(Util::DataPathURL(*t), "file:///" + Expand(c.dataPath, *t)) << label;
    EXPECT_EQ(Util::AppContentPathURL(*t), Expand(c.contentUrl, *t)) << label;
    EXPECT_EQ(Util::GetFilePrefix(*t), c.filePrefix) << label;
  }
  // The Android content URL is a packaged-content URL with three slashes.
  TestEngine android(OnPlatform(P::Android));
  EXPECT_TRUE(Util::IsPathRootedOnAndroidAssert(Util::AppContentPathURL(*android)));
}

TEST(UtilTest, Reachability) {
  TestEngine t;
  using R = engine::Reachability;
  const struct {
    R reachability;
    bool available;
    bool wifi;
  } cases[] = {{R::None, false, false}, {R::LocalNetwork, true, true}, {R::Carrier, true, false}};
  for (const auto& c : cases) {
    // Changes the same engine between the cases, so the helpers must ask for the current state on
    // each call.
    t->application().SetInternetReachability(c.reachability);
    EXPECT_EQ(Util::NetAvailable(*t), c.available);
    EXPECT_EQ(Util::IsWifi(*t), c.wifi);
  }
}

TEST(UtilTest, PathTests) {
  const struct {
    const char* path;
    bool rooted;
    bool packaged;
    const char* root;
  } cases[] = {
      {"/tmp/a.txt", true, false, "/"},
      {"relative/a.txt", false, false, ""},
      {"", false, false, ""},
      {"D:/slot.txt", true, false, "D:/"},
      {"D:\\slot.txt", true, false, "D:\\"},
      {"jar:file:///data/app/base.apk!/assets/a.txt", true, true, ""},
      {"jar:file://relative!/a", false, false, ""},
      {"file:///tmp/a", false, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Util::IsPathRooted(c.path), c.rooted) << c.path;
    EXPECT_EQ(Util::IsPathRootedOnAndroidAssert(c.path), c.packaged) << c.path;
    EXPECT_EQ(Util::GetRootDirectory(c.path), c.root) << c.path;
  }
}

TEST(UtilTest, ButtonBindingTwiceAddsTwoActions) {
  TestEngine t;
  LogLines log(t->log());
  auto& plain = t->CreateObject("Plain");
  // No object and an object without a Button both answer 0, the value that stands for no binding.
  EXPECT_EQ(Util::ButtonBindClick(*t, nullptr), 0);
  EXPECT_EQ(Util::ButtonBindClick(*t, &plain), 0);
  EXPECT_TRUE(
      log.Has("Util.ButtonBindClick: SceneObject is not a button", engine::LogLevel::Error));
  EXPECT_EQ(Util::ButtonUnbindClick(*t, &plain), 0);
  EXPECT_TRUE(
      log.Has("Util.ButtonUnbindClick: SceneObject is not a button", engine::LogLevel::Error));
  Util::RemoveButtonListener(*t, &plain);
  EXPECT_TRUE(
      log.Has("Util.RemoveButtonListener: SceneObject is not a button", engine::LogLevel::Error));

  auto& object = t->CreateObject("Ok");
  auto& button = object.AddComponent<engine::Button>();
  const int id = Util::ButtonBindClick(*t, &object);
  // The binding id is the instance id of the Button component, not of the object, and a second
  // bind answers the same one.
  EXPECT_EQ(id, button.instanceId());
  EXPECT_EQ(Util::GetButtonBindingID(&button), id);
  EXPECT_EQ(Util::GetButtonBindingID(nullptr), 0);
  EXPECT_EQ(Util::ButtonBindClick(*t, &object), id);
  // The second bind adds another action although the id is the same, so code that binds twice gets
  // two calls for each click.
  EXPECT_EQ(button.onClick.listenerCount(), 2u);
  EXPECT_TRUE(button.Click());  // no Lua manager: the actions call nothing
  // One unbind takes away both actions; binds and unbinds are not counted against each other.
  EXPECT_EQ(Util::ButtonUnbindClick(*t, &object), id);
  EXPECT_EQ(button.onClick.listenerCount(), 0u);
  Util::ButtonBindClick(*t, &object);
  // RemoveButtonListener clears the button too, but unlike the unbind its result is not looked at
  // here.
  Util::RemoveButtonListener(*t, &object);
  EXPECT_EQ(button.onClick.listenerCount(), 0u);
}

TEST(UtilTest, CallMethodWithoutLuaManagerAnswersNothing) {
  TestEngine t;
  // With no manager there is nothing to call: the answer is an empty optional, and nothing is
  // thrown.
  EXPECT_FALSE(Util::CallMethod(*t, "Panel", "OnButtonClick", {1}).has_value());
  Util::ClearMemory(*t);  // nothing to collect, nothing to fail
}

// Builds a tree with one object for each rule: A and B1 are canvases that override sorting, B is
// one that does not, A1 has a renderer beside a particle system and C a renderer alone.
TEST(UtilTest, SortingOrderSkipsCanvasesThatDoNotOverride) {
  TestEngine t;
  auto& parent = t->CreateObject("Parent");
  auto& parentCanvas = parent.AddComponent<engine::Canvas>();
  parentCanvas.overrideSorting = true;
  parentCanvas.sortingOrder = 10;
  auto& a = t->CreateObject("A", &parent.transform());
  auto& aCanvas = a.AddComponent<engine::Canvas>();
  aCanvas.overrideSorting = true;
  aCanvas.sortingOrder = 1;
  auto& a1 = t->CreateObject("A1", &a.transform());
  a1.AddComponent<engine::ParticleSystem>();
  auto& a1Renderer = a1.AddComponent<engine::MeshRenderer>();
  auto& b = t->CreateObject("B", &parent.transform());
  auto& bCanvas = b.AddComponent<engine::Canvas>();
  bCanvas.sortingOrder = 5;
  auto& b1 = t->CreateObject("B1", &b.transform());
  auto& b1Canvas = b1.AddComponent<engine::Canvas>();
  b1Canvas.overrideSorting = true;
  b1Canvas.sortingOrder = 2;
  auto& c = t->CreateObject("C", &parent.transform());
  auto& cRenderer = c.AddComponent<engine::MeshRenderer>();  // no particle system
  cRenderer.sortingOrder = 3;

  // Each call adds its 10 to what is there, so calling twice is not the same as calling once: A
  // goes from 1 to 21, A1 from 0 to 20 and B1 from 2 to 22.
  Util::SetSortingOrderRelative(&parent.transform(), 10);
  Util::SetSortingOrderRelative(&parent.transform(), 10);
  // A null transform is ignored.
  Util::SetSortingOrderRelative(nullptr, 10);
  // The object passed in keeps its own order although its canvas overrides sorting; only what lies
  // below it is shifted.
  EXPECT_EQ(parentCanvas.sortingOrder, 10);
  EXPECT_EQ(aCanvas.sortingOrder, 21);
  EXPECT_EQ(a1Renderer.sortingOrder, 20);
  // B keeps its 5, but the walk goes on through it, which is why B1 is shifted.
  EXPECT_EQ(bCanvas.sortingOrder, 5);
  EXPECT_EQ(b1Canvas.sortingOrder, 22);
  EXPECT_EQ(cRenderer.sortingOrder, 3);
}

TEST(UtilTest, ChangeLayerSkipsTheExcludedSubtrees) {
  TestEngine t;
  auto& root = t->CreateObject("Root");
  auto& a = t->CreateObject("A", &root.transform());
  auto& a1 = t->CreateObject("A1", &a.transform());
  auto& skip = t->CreateObject("Skip", &root.transform());
  auto& skipChild = t->CreateObject("S1", &skip.transform());
  auto& nestedSkip = t->CreateObject("Skip", &a.transform());
  // The name is matched at each depth, so the "Skip" under A is left out as well. A match shields
  // its whole subtree: S1 keeps layer 0 although its own name differs.
  Util::ChangeLayer(&root.transform(), 5, "Skip");
  EXPECT_EQ(root.layer(), 5);
  EXPECT_EQ(a.layer(), 5);
  EXPECT_EQ(a1.layer(), 5);
  EXPECT_EQ(skip.layer(), 0);
  EXPECT_EQ(skipChild.layer(), 0);
  EXPECT_EQ(nestedSkip.layer(), 0);
  // With no name to exclude, the change reaches S1 too.
  Util::ChangeLayer(&root.transform(), 3, "");
  EXPECT_EQ(skipChild.layer(), 3);
}

TEST(UtilTest, ObjectHelpers) {
  TestEngine t;
  auto& root = t->CreateObject("Root");
  auto& panel = t->CreateObject("Panel", &root.transform());
  auto& ok = t->CreateObject("Ok", &panel.transform());
  auto& other = t->CreateObject("Other", &root.transform());
  // The path is relative to the object and goes down one name for each slash. A missing part or a
  // null object gives null.
  EXPECT_EQ(Util::Child(&root, "Panel/Ok"), &ok);
  EXPECT_EQ(Util::Child(&root, "Panel/Missing"), nullptr);
  EXPECT_EQ(Util::Child(nullptr, "Panel"), nullptr);
  // A peer is looked up below the object's parent.
  EXPECT_EQ(Util::Peer(&panel, "Other"), &other);
  EXPECT_EQ(Util::Peer(&root, "Panel"), nullptr);  // a top-level object has no parent

  ok.AddComponent<engine::Button>();
  EXPECT_NE(Util::Get<engine::Button>(&root, "Panel/Ok"), nullptr);
  EXPECT_EQ(Util::Get<engine::Button>(&root, "Other"), nullptr);
  auto* first = Util::Add<engine::ParticleSystem>(&other);
  // Adding a type that is there already replaces the old component. The old one is marked
  // destroyed at once, but the component count is read only after a step.
  auto* second = Util::Add<engine::ParticleSystem>(&other);
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->destroyed());
  t->Step(0.02);
  EXPECT_EQ(other.GetComponents<engine::ParticleSystem>().size(), 1u);

  Util::ChangeLocalPosition(&panel, 1, 2, 3);
  Util::ChangeWorldPosition(&ok, 10, 10, 10);
  EXPECT_EQ(panel.transform().localPosition(), engine::Vector3(1, 2, 3));
  // World (10, 10, 10) less the parent's (1, 2, 3) leaves (9, 8, 7). The root still stands at the
  // origin, and nothing here is rotated or scaled.
  EXPECT_EQ(ok.transform().localPosition(), engine::Vector3(9, 8, 7));

  Util::ClearChild(*t, &root);
  EXPECT_TRUE(panel.destroyed());
  EXPECT_TRUE(other.destroyed());
  // ClearChild marks the children destroyed at once; the frame stepped here comes before the child
  // count is checked.
  t->Step(0.02);
  EXPECT_EQ(root.transform().childCount(), 0);
}

TEST(UtilTest, ValueConversions) {
  const struct {
    engine::Value value;
    int asInt;
    std::int64_t asLong;
    float asFloat;
  } cases[] = {
      {engine::Value(3.7), 4, 4, 3.7f},
      {engine::Value(2.5), 2, 2, 2.5f},
      {engine::Value(-2.5), -2, -2, -2.5f},
      {engine::Value(1.23456), 1, 1, 1.23f},
      {engine::Value(7), 7, 7, 7.0f},
      {engine::Value(std::int64_t{5'000'000'000}), 2147483647, 5'000'000'000, 5e9f},
      {engine::Value(true), 1, 1, 1.0f},
      {engine::Value("42"), 42, 42, 42.0f},
      {engine::Value("4.5"), 0, 0, 4.5f},
      {engine::Value("coin"), 0, 0, 0.0f},
      {engine::Value(), 0, 0, 0.0f},
  };
  for (const auto& c : cases) {
    const std::string label = engine::FormatValue(c.value, "");
    EXPECT_EQ(Util::Int(c.value), c.asInt) << label;
    EXPECT_EQ(Util::Long(c.value), c.asLong) << label;
    EXPECT_FLOAT_EQ(Util::Float(c.value), c.asFloat) << label;
  }
}

TEST(UtilTest, RandomStaysInItsBounds) {
  TestEngine t;
  // A fixed seed gives the same draws on each run, so the check that 3 turns up cannot fail by
  // chance now and then.
  t->Service<UtilRandom>().Seed(7);
  bool sawMin = false;
  for (int i = 0; i < 200; ++i) {
    const int n = Util::Random(*t, 3, 6);
    EXPECT_GE(n, 3);
    // The upper bound of the integer version is left out: 3 to 6 gives 3, 4 or 5.
    EXPECT_LT(n, 6);
    sawMin = sawMin || n == 3;
    // The bounds are passed the wrong way round on purpose; the float version must accept them in
    // either order, and both ends may occur.
    const float f = Util::Random(*t, 2.0f, 1.0f);
    EXPECT_GE(f, 1.0f);
    EXPECT_LE(f, 2.0f);
  }
  EXPECT_TRUE(sawMin);
  // Equal bounds give that value, although the integer range is then empty.
  EXPECT_EQ(Util::Random(*t, 5, 5), 5);
  EXPECT_EQ(Util::Random(*t, 1.5f, 1.5f), 1.5f);
}

class CipherTest : public ::testing::Test {
 protected:
  // The key has to be set before anything is enciphered. A failed ASSERT in SetUp keeps the test
  // body from running.
  void SetUp() override { ASSERT_TRUE(t->Service<CryptUtil>().Configure("k3yT3st!", "iv_Test8")); }
  TestEngine t;
};

TEST_F(CipherTest, ReadCryptedFileText) {
  const std::string text = "{\"version\":12,\"tip\":\"金币\"}";
  const std::vector<std::uint8_t> plain(text.begin(), text.end());
  const auto cipher = t->Service<CryptUtil>().Encrypt(&plain);
  ASSERT_TRUE(cipher.has_value());
  // Enciphered with the engine's own CryptUtil, the service configured in SetUp, so only the
  // reading side is under test.
  t.dir.Write("good.txt", std::string(cipher->begin(), cipher->end()));
  t.dir.Write("bad.txt", "not enciphered at all");
  t.dir.Write("empty.txt", "");
  const auto path = [&](const char* name) { return (t.dir.path() / name).string(); };
  EXPECT_EQ(Util::ReadCryptedFileText(*t, path("good.txt")), text);
  // A missing file, one that cannot be deciphered and an empty one all read as an empty string, so
  // a caller cannot tell them apart by the result.
  EXPECT_EQ(Util::ReadCryptedFileText(*t, path("missing.txt")), "");
  EXPECT_EQ(Util::ReadCryptedFileText(*t, path("bad.txt")), "");
  EXPECT_EQ(Util::ReadCryptedFileText(*t, path("empty.txt")), "");
  // The existence check cannot see inside a package, so packaged content reads as missing.
  EXPECT_EQ(Util::ReadCryptedFileText(*t, "jar:file://" + path("base.apk") + "!/assets/a.txt"), "");
}

// A wrong key whose padding happens to fit gives noise, not text: it is read as nothing and
// said as the wrong key it is, not passed on to be parsed.
TEST_F(CipherTest, ReadCryptedFileTextRefusesTextAWrongKeyDecipheredWithFittingPadding) {
  CryptUtil other;
  ASSERT_TRUE(other.Configure("wr0ngKey", "iv_Test8"));
  CryptUtil& ours = t->Service<CryptUtil>();
  // Records enciphered under another key until one deciphers under ours with a fitting padding
  // (about one in 256 does).
  std::optional<std::vector<std::uint8_t>> lucky;
  // The number changes the text on each try and with it the enciphered bytes. At one fit in about
  // 256 tries, 100,000 are far more than needed; the bound only keeps the loop from running on for
  // ever.
  for (int n = 0; n < 100000 && !lucky; ++n) {
    const std::string text = "{\"version\":" + std::to_string(n) + "}";
    const std::vector<std::uint8_t> plain(text.begin(), text.end());
    const auto cipher = other.Encrypt(&plain);
    ASSERT_TRUE(cipher.has_value());
    // A separate object with the same key as the engine's, so the search leaves the service itself
    // alone.
    CryptUtil probe;
    ASSERT_TRUE(probe.Configure("k3yT3st!", "iv_Test8"));
    probe.SetLog(&t->log());
    LogLines quiet(t->log());
    if (probe.Decrypt(&*cipher).has_value()) lucky = cipher;
  }
  ASSERT_TRUE(lucky.has_value());
  t.dir.Write("lucky.txt", std::string(lucky->begin(), lucky->end()));
  ours.SetLog(&t->log());
  // Made after the search, so it does not contain the lines logged by the failed tries. The count
  // of exactly one below depends on that.
  LogLines log(t->log());
  EXPECT_EQ(Util::ReadCryptedFileText(*t, (t.dir.path() / "lucky.txt").string()), "");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].level, engine::LogLevel::Error);
  // Both parts are looked for in the same line: what was seen, text that is not UTF-8, and what it
  // means, the wrong key.
  EXPECT_NE(log.lines[0].message.find("the deciphered text is not UTF-8"), std::string::npos)
      << log.lines[0].message;
  EXPECT_NE(log.lines[0].message.find("cannot be deciphered with the configured key"),
            std::string::npos);
  ours.SetLog(nullptr);
}

TEST(UtilTest, FileHelpers) {
  TestEngine t;
  LogLines log(t->log());
  const fs::path root = t.dir.path() / "files";
  const std::string deep = (root / "a/b/c.txt").string();

  // The folders a and b do not exist yet; writing creates them.
  Util::WriteFileText(deep, "金币 coin");
  EXPECT_EQ(ReadText(deep), "金币 coin");
  // A shorter text must replace the longer one completely; leftover bytes would show in the
  // comparison below.
  Util::WriteFileText(deep, "x");
  EXPECT_EQ(ReadText(deep), "x");
  EXPECT_TRUE(Util::IsFileExist(deep));
  EXPECT_FALSE(Util::IsFileExist((root / "a").string()));  // a folder is not a file
  // Here c.txt is a file and cannot serve as a folder, so this write must raise an error and not
  // fail silently.
  EXPECT_THROW(Util::WriteFileText((root / "a/b/c.txt/inner.txt").string(), "y"), std::exception);

  // Takes the path of a file and creates the folders above its last part.
  Util::MakeSureDirExist(*t, (root / "made/here/file.txt").string());
  EXPECT_TRUE(fs::is_directory(root / "made/here"));

  EXPECT_EQ(Util::GetFileText(*t, deep), "x");
  // A missing file reads as empty text here, while ReadFromAndroidAssert below answers no value
  // and logs a warning, so only the second tells missing from empty.
  EXPECT_EQ(Util::GetFileText(*t, (root / "none.txt").string()), "");

  const auto bytes = Util::ReadFromAndroidAssert(*t, deep);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "x");
  EXPECT_FALSE(Util::ReadFromAndroidAssert(*t, (root / "none.txt").string()).has_value());
  EXPECT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back().level, engine::LogLevel::Warning);
}

TEST(UtilTest, ReplaceFile) {
  TestEngine t;
  LogLines log(t->log());
  const auto path = [&](const char* name) { return (t.dir.path() / name).string(); };
  t.dir.Write("src.txt", "new");
  t.dir.Write("dst.txt", "old");
  // Works as a move: the target is overwritten and the source is gone afterwards.
  Util::ReplaceFile(*t, path("src.txt"), path("dst.txt"));
  EXPECT_EQ(ReadText(path("dst.txt")), "new");
  EXPECT_FALSE(fs::exists(path("src.txt")));

  t.dir.Write("src2.txt", "moved");
  // The target need not exist.
  Util::ReplaceFile(*t, path("src2.txt"), path("fresh.txt"));
  EXPECT_EQ(ReadText(path("fresh.txt")), "moved");
  EXPECT_TRUE(log.lines.empty());

  // A missing source is logged as an error and not thrown, so a caller does not learn of it from
  // the call.
  Util::ReplaceFile(*t, path("absent.txt"), path("fresh.txt"));
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back().level, engine::LogLevel::Error);
}

TEST(UtilTest, GetAllFiles) {
  engine::testing::TempDir dir;
  EXPECT_TRUE(Util::GetAllFiles((dir.path() / "missing").string()).empty());
  EXPECT_TRUE(Util::GetAllFiles("").empty());
  // Written out of order on purpose: the result must be sorted by name and not follow the order of
  // creation.
  dir.Write("b.txt", "b");
  dir.Write("a.txt", "a");
  dir.Write("sub/c.txt", "c");
  const std::string folder = dir.path().string();
  // Files directly in the folder only: sub/c.txt is not listed, and neither is the folder sub.
  EXPECT_EQ(Util::GetAllFiles(folder),
            (std::vector<std::string>{folder + "/a.txt", folder + "/b.txt"}));
}

TEST(UtilTest, StringLengthInUtf16Units) {
  const struct {
    const char* text;
    int length;
  } cases[] = {
      {"", 0},
      {"coin", 4},
      {"金币", 2},
      {"\xF0\x9F\x98\x80", 2},      // U+1F600, outside the BMP: a surrogate pair
      {"a\xF0\x9F\x92\xB0z金", 5},  // a, U+1F4B0 (2 units), z, 金
      {"\xFF", 1},                  // a malformed byte reads as one replacement character
  };
  // Bytes, characters and units all differ: the two Chinese characters are 6 bytes but 2 units,
  // and the mixed text is 1 + 2 + 1 + 1 = 5.
  for (const auto& c : cases) EXPECT_EQ(Util::GetStringLength(c.text), c.length) << c.text;
}

TEST(UtilTest, GameNetSelectsTheServer) {
  TestEngine t;
  // The end of the test writes AppConst::HTTP_SERVER_IP, which is static.
  AppConstGuard guard;
  EXPECT_EQ(Util::GetGameNet(*t), AppConst::HTTP_SERVER_IP_RELEASE(*t));  // "production" by default
  const struct {
    const char* net;
    const std::string& server;
  } cases[] = {
      {"internal", AppConst::HTTP_SERVER_IP_RELEASE(*t)},
      {"external", AppConst::HTTP_SERVER_IP_TEST(*t)},
      {"production", AppConst::HTTP_SERVER_IP_RELEASE(*t)},
      {"anything", AppConst::HTTP_SERVER_IP_RELEASE(*t)},
  };
  // If both addresses were the same, the loop below could not tell which one was chosen.
  ASSERT_NE(AppConst::HTTP_SERVER_IP_TEST(*t), AppConst::HTTP_SERVER_IP_RELEASE(*t));
  for (const auto& c : cases) {
    // The name is stored in the preferences as given and judged only when it is read: "external"
    // selects the test server, and an unknown name falls back to the release server.
    Util::SetGameNet(*t, c.net);
    EXPECT_EQ(t->prefs().GetString("GameNet"), c.net);
    EXPECT_EQ(Util::GetGameNet(*t), c.server) << c.net;
  }
  // Development mode is derived from the address in use: the release address means off, while the
  // test address and even a cleared one mean on.
  AppConst::HTTP_SERVER_IP = AppConst::HTTP_SERVER_IP_RELEASE(*t);
  EXPECT_FALSE(Util::GetDevMode(*t));
  AppConst::HTTP_SERVER_IP = AppConst::HTTP_SERVER_IP_TEST(*t);
  EXPECT_TRUE(Util::GetDevMode(*t));
  AppConst::HTTP_SERVER_IP.clear();
  EXPECT_TRUE(Util::GetDevMode(*t));
}

TEST(UtilTest, DeveloperSettingsFilesRoundTrip) {
  TestEngine t;
  LogLines log(t->log());
  const fs::path root = t->application().userDataRoot();

  // A file that does not exist yet gives no value and an error line; it is not created by reading.
  EXPECT_FALSE(Util::ReadLocalSettingTXT(*t).has_value());
  EXPECT_TRUE(log.Has("D盘slot.txt不存在，使用默认值10007", engine::LogLevel::Error));
  Util::ModifyLocalSettingTXT(*t, "10008");
  EXPECT_TRUE(log.Has("下次将从 10008 机台启动", engine::LogLevel::Info));
  // The whole file is replaced by a JSON object with this single entry, and reading answers the
  // raw text without parsing it.
  EXPECT_EQ(ReadText(root / "slot.txt"), "{\"machine_id\":\"10008\"}");
  EXPECT_EQ(Util::ReadLocalSettingTXT(*t), "{\"machine_id\":\"10008\"}");

  EXPECT_FALSE(Util::ReadLocalOpenId(*t).has_value());
  EXPECT_TRUE(log.Has("D盘openid.txt不存在", engine::LogLevel::Error));
  Util::ModifyLocalOpenId(*t, "player \"7\"");
  EXPECT_TRUE(log.Has("设置默认账号为 player \"7\"", engine::LogLevel::Info));
  // Quotes in the name are escaped on writing, so the file stays valid JSON.
  EXPECT_EQ(Util::ReadLocalOpenId(*t), "{\"open_id\":\"player \\\"7\\\"\"}");
}

TEST(UtilTest, CheckRuntimeFileInTheEditor) {
  TestEngine player;
  // Outside the editor the check passes at once, although no folder has been prepared.
  EXPECT_EQ(Util::CheckRuntimeFile(*player), 0);

  TestEngine t(OnPlatform(engine::Platform::DesktopEditor));
  const fs::path data = t->application().dataPath();
  // The two checks run in a fixed order: -1 as long as the content folder lacks files.txt, then -2
  // as long as the folder of generated files is missing or empty, then 0. The test adds one piece
  // at a time to pass through each state.
  EXPECT_EQ(Util::CheckRuntimeFile(*t), -1);  // no content folder
  fs::create_directories(data / "StreamingAssets");
  EXPECT_EQ(Util::CheckRuntimeFile(*t), -1);  // empty
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before the next check.
  std::ofstream(data / "StreamingAssets/other.txt") << "x";
  EXPECT_EQ(Util::CheckRuntimeFile(*t), -1);  // no files.txt
  std::ofstream(data / "StreamingAssets/files.txt") << "x";
  EXPECT_EQ(Util::CheckRuntimeFile(*t), -2);
  const fs::path generated = data / AppConst::AppName / "Glue/Source/Generate";
  fs::create_directories(generated);
  EXPECT_EQ(Util::CheckRuntimeFile(*t), -2);  // empty
  std::ofstream(generated / "Wrap.txt") << "x";
  EXPECT_EQ(Util::CheckRuntimeFile(*t), 0);
}

TEST(UtilTest, SmallEngineWrappers) {
  TestEngine t;
  LogLines log(t->log());
  auto& object = t->CreateObject("Anim");
  auto& animator = object.AddComponent<engine::Animator>();
  auto clip = std::make_shared<engine::AnimationClip>();
  clip->SetName("Win");
  clip->length = 1.5f;
  animator.clips.push_back(clip);
  EXPECT_FLOAT_EQ(Util::GetClipLength(&animator, "Win"), 1.5f);
  // An unknown clip name and a null animator both give length 0, which a caller cannot tell from
  // an empty clip.
  EXPECT_FLOAT_EQ(Util::GetClipLength(&animator, "Lose"), 0.0f);
  EXPECT_FLOAT_EQ(Util::GetClipLength(nullptr, "Win"), 0.0f);

  auto texture = std::make_shared<engine::Texture>();
  texture->SetName("photo");
  texture->width = 128;
  texture->height = 64;
  // The sprite takes the texture's name and covers its full size, with the pivot in the corner at
  // (0, 0) and not in the centre.
  const auto sprite = Util::Texture2Sprite(texture);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->name(), "photo");
  EXPECT_EQ(sprite->rect, engine::Rect(0, 0, 128, 64));
  EXPECT_EQ(sprite->pivot, engine::Vector2(0, 0));
  EXPECT_EQ(Util::Texture2Sprite(nullptr), nullptr);

  Util::Log(*t, "plain");
  // The braces must come out as they are: a message is logged as plain text and not used as a
  // format.
  Util::LogWarning(*t, "careful {}");
  Util::LogError(*t, "broken");
  Util::Shock(*t);
  EXPECT_TRUE(log.Has("plain", engine::LogLevel::Info));
  EXPECT_TRUE(log.Has("careful {}", engine::LogLevel::Warning));
  EXPECT_TRUE(log.Has("broken", engine::LogLevel::Error));
  EXPECT_THROW(Util::CrashTest(), engine::ScriptError);
  EXPECT_TRUE(Util::CheckEnvironment());

  EXPECT_FALSE(t->application().quitRequested());
  // Only sets a request on the application, so the test goes on running. Its line is logged as an
  // error although nothing failed.
  Util::QuitApplication(*t);
  EXPECT_TRUE(log.Has("退出游戏", engine::LogLevel::Error));
  EXPECT_TRUE(t->application().quitRequested());
}

// --- With a Lua state: the script side of the callbacks. ---

class UtilLuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t->CreateObject(std::string(engine::ManagerRegistry::kHostName));
    manager = t->Service<engine::ManagerRegistry>().AddManager<LuaManager>("LuaManager");
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->lua(), nullptr);
    // Each call of record stores its arguments as one entry, and call(i, j) reads argument j of
    // call i, both counted from 1. Panel puts "click" in front, so the id of a click is argument
    // 2.
    ASSERT_TRUE(manager->lua()->DoString(R"(
      calls = {}
      function record(...) calls[#calls + 1] = {...} end
      function callCount() return #calls end
      function call(i, j) return calls[i][j] end
      Panel = {}
      function Panel.OnButtonClick(id) record("click", id) end
    )"));
  }
  int CallCount() {
    const auto result = manager->CallFunction("callCount", {});
    // -1 marks a call that failed, so it cannot be taken for "no calls yet".
    if (!result || result->empty()) return -1;
    return Util::Int(result->front());
  }
  engine::Value Call(int i, int j) {
    const auto result = manager->CallFunction("call", {i, j});
    // A failed call gives an empty value. Util::Int turns that into 0, so tests check the number
    // of calls first.
    return result && !result->empty() ? result->front() : engine::Value();
  }

  TestEngine t;
  LuaManager* manager = nullptr;
};

TEST_F(UtilLuaTest, OneClickCallsPanelOnceForEachBinding) {
  auto& object = t->CreateObject("Ok");
  auto& button = object.AddComponent<engine::Button>();
  const int id = Util::ButtonBindClick(*t, &object);
  Util::ButtonBindClick(*t, &object);
  EXPECT_EQ(CallCount(), 0);
  button.Click();
  // One click, two bindings, two calls, both with the same id: the script cannot tell which
  // binding called it.
  ASSERT_EQ(CallCount(), 2);
  EXPECT_EQ(Util::Int(Call(1, 2)), id);
  EXPECT_EQ(Util::Int(Call(2, 2)), id);
  // The manager and the table exist here, only the function does not; the answer is the same empty
  // optional as without a manager.
  EXPECT_FALSE(Util::CallMethod(*t, "Panel", "Missing", {}).has_value());
  Util::ClearMemory(*t);
}

TEST_F(UtilLuaTest, SliderAndScrollCallbacks) {
  auto& object = t->CreateObject("Widgets");
  auto& slider = object.AddComponent<engine::Slider>();
  auto& scroll = object.AddComponent<engine::ScrollRect>();
  const engine::ScriptFunction record = manager->lua()->GetFunction("record");
  ASSERT_TRUE(record.valid());

  Util::AddSliderChangeCallBack(&slider, record);
  // Setting the value from code notifies the listeners just as a drag would, and the call reaches
  // Lua before SetValue returns.
  slider.SetValue(0.5f);
  ASSERT_EQ(CallCount(), 1);
  EXPECT_DOUBLE_EQ(Util::Float(Call(1, 1)), 0.5);

  Util::AddScrollRectChangeCallBack(&scroll, record);
  scroll.onValueChanged.Invoke(engine::Vector2(0.25f, 1.0f));
  ASSERT_EQ(CallCount(), 2);
  // The position arrives in Lua and comes back as one vector value, not as two numbers.
  EXPECT_EQ(Call(2, 1), engine::Value(engine::Vector2(0.25f, 1.0f)));

  // The function is fetched again, so removal must not depend on passing the very handle that was
  // added.
  Util::RemoveScrollRectChangeCallBack(&scroll, manager->lua()->GetFunction("record"));
  EXPECT_EQ(scroll.onValueChanged.listenerCount(), 0u);
  // Nobody listens any more, so the number of calls stays at 2.
  scroll.onValueChanged.Invoke(engine::Vector2(0.5f, 0.5f));
  EXPECT_EQ(CallCount(), 2);
}

class FixedAdvertisingId : public engine::AdvertisingIdService {
 public:
  // Keeps the callback without answering, so the test decides when the answer arrives and can
  // count the open requests.
  void RequestAdvertisingId(Callback callback) override { pending.push_back(std::move(callback)); }
  std::vector<Callback> pending;
};

TEST_F(UtilLuaTest, RequestIdfaOnTheDesktopAnswersTheDeviceId) {
  Util::RequestIDFA(*t, manager->lua()->GetFunction("record"));
  // On the desktop the answer comes within the call itself, with no frame stepped in between.
  ASSERT_EQ(CallCount(), 1);
  EXPECT_EQ(Call(1, 1), engine::Value(t->application().deviceUniqueIdentifier()));
}

TEST(UtilLuaMobileTest, RequestIdfaOnAPhoneAsksTheService) {
  // Built without the fixture above, because that one creates its engine with the default
  // platform.
  TestEngine t(OnPlatform(engine::Platform::Android));
  auto service = std::make_shared<FixedAdvertisingId>();
  // Put in place before the request, so that the request finds this service and its callback lands
  // in pending.
  t->SetService<engine::AdvertisingIdService>(service);
  t->CreateObject(std::string(engine::ManagerRegistry::kHostName));
  auto* manager = t->Service<engine::ManagerRegistry>().AddManager<LuaManager>("LuaManager");
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->lua()->DoString("got = {} function answer(id) got[#got + 1] = id end"));
  Util::RequestIDFA(*t, manager->lua()->GetFunction("answer"));
  ASSERT_EQ(service->pending.size(), 1u);
  // Plays the service's late answer. The script's function takes the id alone and must have been
  // called exactly once.
  service->pending.front()({"ad-id-1", true, ""});
  ASSERT_TRUE(manager->lua()->DoString("assert(#got == 1 and got[1] == 'ad-id-1')"));
}

}  // namespace
