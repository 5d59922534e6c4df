// The first startup task: when it extracts, how it copies the packaged files into the data
// directory one per frame on each platform (a file copy on a desktop, a "file://" read on the
// iPhone, reads from inside the application package on Android), "game.version", and failures
// that end on the error dialog whose button starts the extraction again.

#include "boot/extract_resource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "boot/game_manager.h"
#include "boot/game_startup_workflow.h"
#include "boot/staged_update.h"
#include "boot/startup_task.h"
#include "boot/version_reader.h"
#include "common/app_const.h"
#include "loading_widgets.h"
#include "platform/core/engine.h"
#include "platform/ui/button.h"
#include "script/util.h"
#include "services/sdk_util.h"
#include "support/case_names.h"
#include "support/test_engine.h"
#include "version_files.h"

namespace {

namespace fs = std::filesystem;
using engine::Platform;
using engine::testing::TestEngine;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The task after the extraction; weight 0, so the extraction's share is the whole bar.
class NextTask : public StartupTask {
 public:
  // The flag belongs to the caller and is held by reference, so it must outlive this task. Startup
  // passes its own nextStarted and drops the flow in its destructor before that member goes.
  NextTask(GameStartupWorkflow& w, bool& started) : StartupTask(w, "next", 0), started_(started) {}
  // Sets the flag and reports no finish to the workflow, so a true flag shows that the extraction
  // has handed over to the task behind it.
  void Start() override { started_ = true; }
  void Tick() override {}

 private:
  bool& started_;
};

// Binary mode keeps CR LF as stored, which the comparison of the copied manifest relies on. A file
// that cannot be opened gives an empty string, so comparing with non-empty content also proves
// that the file exists.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole content and creates the missing parent folders. The temporary stream is
// closed at the end of its statement, so the file is complete before the next line of a test runs.
void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The version "1.0.0" is what the extraction compares "game.version" with. A test that writes
// "0.9.0" there therefore sets up an application update, and "1.0.0" read back afterwards shows
// that the version was recorded.
engine::EngineConfig ConfigFor(Platform platform) {
  engine::EngineConfig config;
  config.application.platform = platform;
  config.application.version = "1.0.0";
  return config;
}

const char* NameOf(Platform platform) {
  switch (platform) {
    case Platform::Android:
      return "android";
    case Platform::IPhone:
      return "iphone";
    default:
      return "desktop";
  }
}

// An engine on one platform with a GameManager (its own flow dropped), the loading scene, the
// error dialog and a flow of ExtractResource followed by NextTask.
class Startup {
 public:
  // The order matters: the scene, the dialog and the manager must exist before the flow is built
  // on the manager, and the log receiver is added before the tasks so that their lines are caught.
  // The flow is built but not started, which leaves a test time to prepare files and switches
  // before it calls StartFlow.
  explicit Startup(Platform platform) : platform_(platform), engine(ConfigFor(platform)) {
    boot_testing::ConfigureCipher(*engine);
    ctrl = &boot_testing::MakeLoadingScene(*engine);
    tip = &boot_testing::MakeTipWindow(*engine);
    gm = &engine->CreateObject("GameManager").AddComponent<GameManager>();
    gm->workflow.reset();
    gm->StartFromLoadingScene = true;
    VersionReader::Forget();  // the manager's own flow has read the versions already
    engine->log().SetEnabled(true);
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          lines.push_back(message);
          // The help desk's start on phones marks itself with an error-level line.
          if (level == engine::LogLevel::Error && message != SdkUtil::kHelpDeskMarker) {
            errors.push_back(message);
          }
        });
    flow = std::make_unique<GameStartupWorkflow>(*gm);
    flow->AddTask(std::make_unique<ExtractResource>(*flow));
    flow->AddTask(std::make_unique<NextTask>(*flow, nextStarted));
  }
  // The flow goes first because its second task refers to nextStarted, which is declared after it
  // and would otherwise be destroyed before it. The versions that VersionReader keeps outlive the
  // engine, so they are forgotten here too, or the next Startup in the same process would meet
  // them.
  ~Startup() {
    flow.reset();
    VersionReader::Forget();
  }

  fs::path DataPath() { return Util::DataPath(*engine); }

  // Puts packaged files where this platform keeps them: below the content folder on a desktop
  // and the iPhone, inside the application package's "assets/" on Android.
  void Package(const std::map<std::string, std::string>& files) {
    // On Android this path is the application package itself, a file, while elsewhere it is a
    // folder that the content folder lies in. That is why only its parent is created below for
    // Android.
    const std::string& appData = engine->application().dataPath();
    if (platform_ != Platform::Android) {
      const fs::path root = appData + (platform_ == Platform::IPhone ? "/Raw" : "/StreamingAssets");
      for (const auto& [name, content] : files) WriteText(root / name, content);
      return;
    }
    fs::create_directories(fs::path(appData).parent_path());
    int error = 0;
    // ZIP_TRUNCATE starts an empty archive on each call, so a second Package call on Android must
    // list every file again. On the other platforms a second call adds to the files already there
    // and overwrites those of the same name.
    zip_t* archive = zip_open(appData.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : files) {
      // With the last argument 0, libzip neither copies nor frees the buffer, and it reads the
      // bytes only in zip_close. The content must stay alive until then, which holds because the
      // loop refers to strings inside the caller's map.
      zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
      ASSERT_NE(source, nullptr);
      ASSERT_GE(zip_file_add(archive, ("assets/" + name).c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
  }

  // One frame; notes the bar's value whenever it changed.
  void Step() {
    // The engine runs its frame before the flow ticks, so the task sees what this frame brought.
    // The bar is read after both, which gives at most one entry per frame.
    engine->Step(0.02);
    flow->Tick();
    if (progress.empty() || progress.back() != ctrl->m_Percentage) {
      progress.push_back(ctrl->m_Percentage);
    }
  }
  // Steps until `done` holds, at most `frames` frames.
  bool StepUntil(const std::function<bool()>& done, int frames = 200) {
    // The condition is asked before each frame and once more after the loop, so it may run again
    // after it has already held, and a condition with side effects must bear that. If it holds at
    // the start, no frame is run. The default of 200 frames is 4 seconds of engine time.
    for (int i = 0; i < frames && !done(); ++i) Step();
    return done();
  }
  bool DialogShown() const { return tip->sceneObject().activeSelf(); }

  // Declared before the engine: the log receiver writes here until the engine is gone.
  std::vector<std::string> lines;
  // The error-level part of `lines`, without the help desk's marker, so that a test can demand an
  // empty list on phones as well as on the desktop.
  std::vector<std::string> errors;

 private:
  Platform platform_;

 public:
  TestEngine engine;
  LoadingSceneCtrl* ctrl = nullptr;
  TipWindow* tip = nullptr;
  GameManager* gm = nullptr;
  std::unique_ptr<GameStartupWorkflow> flow;
  bool nextStarted = false;
  // The bar's values in order, without equal neighbours. A value that lasts for several frames
  // appears once, so a test can compare the whole sequence without knowing how many frames each
  // step took.
  std::vector<float> progress;
};

class ExtractResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The debug mode is global and decides both where the data directory lies and whether
    // extraction happens. It is saved here and put back in TearDown, which also runs after a
    // failed assertion, so one test does not change the next.
    savedDebugMode_ = AppConst::debugMode;
    AppConst::debugMode = false;
  }
  void TearDown() override { AppConst::debugMode = savedDebugMode_; }

 private:
  bool savedDebugMode_ = true;
};

// ---- The decision ----

struct DecisionCase {
  const char* name;
  std::optional<std::string>
      gameVersion;              // "game.version" in the data directory ("<dir>": a folder)
  std::optional<int> stored;    // the data directory's "lua/main_version.txt"
  std::optional<int> packaged;  // the packaged "main_version.txt"
  bool debugMode;
  bool fromLoadingScene;
  bool extracts;
};

void PrintTo(const DecisionCase& c, std::ostream* os) {
  *os << c.name;
}

// Extraction needs debug mode off, a start from the loading scene, and either a changed
// application version or stored resources older than the packaged ones. Stored 2 against packaged
// 3 extracts, while 3 or 5 against 3 does not. A missing record does not count as older: the first
// row has no stored version against a packaged 3 and is skipped.
const DecisionCase kDecisions[] = {
    {"a first installation with equal versions", std::nullopt, std::nullopt, 3, false, true, false},
    {"a first installation without any record", std::nullopt, std::nullopt, std::nullopt, false,
     true, false},
    {"stored resources older than the packaged ones", "1.0.0", 2, 3, false, true, true},
    {"stored resources as new as the packaged ones", "1.0.0", 3, 3, false, true, false},
    {"stored resources newer than the packaged ones", "1.0.0", 5, 3, false, true, false},
    {"an application update with equal versions", "0.9.0", 3, 3, false, true, true},
    {"an application update in debug mode", "0.9.0", 3, 3, true, true, false},
    {"an application update outside the loading scene", "0.9.0", 3, 3, false, false, false},
    {"an unreadable game.version", "<dir>", 3, 3, false, true, true},
};

class Decision : public ExtractResourceTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(Decision, ExtractsOnlyAfterAnApplicationUpdateOrForOlderStoredResources) {
  const DecisionCase& c = GetParam();
  Startup s(Platform::DesktopPlayer);
  // Must be set before the data directory is asked for below, because in debug mode that path is
  // the packaged content. Asked earlier, it would put the prepared files where the task does not
  // look.
  AppConst::debugMode = c.debugMode;
  s.gm->StartFromLoadingScene = c.fromLoadingScene;
  const fs::path data = s.DataPath();
  if (c.gameVersion == "<dir>") {
    fs::create_directories(data / "game.version" / "inside");
  } else if (c.gameVersion) {
    WriteText(data / "game.version", *c.gameVersion);
  }
  if (c.stored) WriteText(data / "lua/main_version.txt", boot_testing::Record(*c.stored));
  // A witness for both outcomes: a skipped extraction must leave this file in place, and a
  // finished one must have removed it.
  WriteText(data / "download/earlier.zip", "an earlier download");
  std::map<std::string, std::string> files = {{"files.txt", "lua/Main.lua|0|7\n"},
                                              {"lua/Main.lua", "print()"}};
  if (c.packaged) files["main_version.txt"] = boot_testing::Record(*c.packaged);
  s.Package(files);

  s.flow->StartFlow();
  if (!c.extracts) {
    EXPECT_TRUE(s.nextStarted) << "a skipped extraction ends inside Start";
    EXPECT_TRUE(fs::exists(data / "download/earlier.zip"));
    // (In debug mode the data directory is the packaged content itself.)
    if (!c.debugMode) {
      EXPECT_FALSE(fs::exists(data / "lua/Main.lua"));
    }
    EXPECT_THAT(s.lines, Contains(HasSubstr(">>>跳过:母包解压")));
    return;
  }
  // A real extraction is spread over frames, so StartFlow must return with the next task still
  // waiting. Only a skipped one hands over inside the call.
  EXPECT_FALSE(s.nextStarted);
  ASSERT_TRUE(s.StepUntil([&] { return s.nextStarted; }));
  EXPECT_FALSE(fs::exists(data / "download/earlier.zip")) << "earlier downloads are removed";
  EXPECT_EQ(ReadText(data / "lua/Main.lua"), "print()");
  EXPECT_EQ(ReadText(data / "game.version"), "1.0.0");
  EXPECT_THAT(s.lines, Contains(">>>完成:母包解压"));
}

INSTANTIATE_TEST_SUITE_P(Versions, Decision, ::testing::ValuesIn(kDecisions),
                         engine::testing::PrintedCaseName());

TEST_F(ExtractResourceTest, LogsBothResourceVersions) {
  Startup s(Platform::DesktopPlayer);
  s.Package({{"main_version.txt", boot_testing::Record(4)}});
  s.flow->StartFlow();
  // The data directory holds no record here, yet its version is logged as 4, the packaged one.
  // This is the same rule that lets a first installation count as up to date.
  EXPECT_THAT(s.lines, Contains("虚拟目录资源版本号：4 包内资源版本号：4"));
}

// ---- The extraction ----

TEST_F(ExtractResourceTest, AnEmptyManifestFinishesAtOnceWithAFullBarAndANewVersionFile) {
  Startup s(Platform::DesktopPlayer);
  // An older version forces the extraction. Without this file the start would count as a first
  // installation and be skipped, and the next task would start without any of the steps checked
  // below.
  WriteText(s.DataPath() / "game.version", "0.9.0");
  s.Package({{"files.txt", ""}});
  s.flow->StartFlow();
  // The manifest's fetch and the 0.1 s wait are the only frames it takes.
  ASSERT_TRUE(s.StepUntil([&] { return s.nextStarted; }, 10));
  EXPECT_EQ(s.progress.back(), 1.0f);
  EXPECT_EQ(ReadText(s.DataPath() / "game.version"), "1.0.0");
  EXPECT_FALSE(fs::exists(s.DataPath() / "game.version.temp"));
  EXPECT_THAT(s.lines, Contains("解压完成"));
  EXPECT_THAT(s.lines, Contains("保存当前版本信息：1.0.0"));
  EXPECT_THAT(s.lines, Contains("版本文件置位完成"));
  EXPECT_TRUE(s.errors.empty());
}

struct ManifestCase {
  const char* name;
  std::string manifest;
  std::vector<std::string> files;  // relative paths that must arrive, in order
};

void PrintTo(const ManifestCase& c, std::ostream* os) {
  *os << c.name;
}

// The path is the text before the first bar, and the rest of the line is not checked against the
// file. The first row gives sizes 5 and 2, while the test packages "content of lua/Main.lua" and
// "content of bundles/ui.ab", and both files must still arrive.
const ManifestCase kManifests[] = {
    {"lines with a digest and a size",
     "lua/Main.lua|5d41402abc4b2a76b9719d911017c592|5\nbundles/ui.ab|00|2\n",
     {"lua/Main.lua", "bundles/ui.ab"}},
    {"a line without a bar is the whole path",
     "lua/Main.lua\nlua/data/levels.txt\n",
     {"lua/Main.lua", "lua/data/levels.txt"}},
    {"lines ending in CR LF and blank lines",
     "lua/Main.lua|x|1\r\n\r\n\nbundles/ui.ab|y|2\r\n",
     {"lua/Main.lua", "bundles/ui.ab"}},
    {"no newline after the last line", "a.txt|1|1\nb/c/d.txt", {"a.txt", "b/c/d.txt"}},
    {"four files", "a.txt\nb.txt\nc.txt\nd.txt\n", {"a.txt", "b.txt", "c.txt", "d.txt"}},
};

class Manifest : public ExtractResourceTest,
                 public ::testing::WithParamInterface<std::tuple<Platform, ManifestCase>> {};

TEST_P(Manifest, CopiesEachListedFileOnePerFrame) {
  const auto& [platform, c] = GetParam();
  Startup s(platform);
  WriteText(s.DataPath() / "game.version", "0.9.0");
  std::map<std::string, std::string> files = {{"files.txt", c.manifest}};
  for (const std::string& file : c.files) files[file] = "content of " + file;
  files["not/listed.txt"] = "stays in the package";
  s.Package(files);

  s.flow->StartFlow();
  // The number of listed files present after each frame: staged next to the data directory
  // until the last one is there, then in the data directory.
  const fs::path staged = StagedUpdate(s.DataPath()).newTree();
  // The distinct counts seen, in order. The condition first runs before any frame, so the list
  // opens with 0, and two files must give 0, 1, 2. A jump from 0 to 2 would mean that two files
  // came in one frame.
  std::vector<std::size_t> arrived;
  ASSERT_TRUE(s.StepUntil([&] {
    std::size_t present = 0;
    for (const std::string& file : c.files) {
      // A file counts once, whether it is still staged or already moved. Without looking in both
      // places the count would stay at 0 during the copying and then jump to the full number.
      present += fs::exists(s.DataPath() / file) || fs::exists(staged / file) ? 1 : 0;
    }
    if (arrived.empty() || arrived.back() != present) arrived.push_back(present);
    return s.nextStarted;
  }));
  std::vector<std::size_t> oneByOne;
  for (std::size_t i = 0; i <= c.files.size(); ++i) oneByOne.push_back(i);
  EXPECT_EQ(arrived, oneByOne) << "more than one file arrived in a frame";
  for (const std::string& file : c.files) {
    EXPECT_EQ(ReadText(s.DataPath() / file), "content of " + file) << file;
  }
  EXPECT_FALSE(fs::exists(s.DataPath() / "not/listed.txt"));
  EXPECT_EQ(ReadText(s.DataPath() / "files.txt"), c.manifest);
  // index x 100 / count before each file, then 100 (the bar shows a share of 1).
  std::vector<float> expected;
  const int count = static_cast<int>(c.files.size());
  // Integer division gives the percentage before each file: four files give 0, 25, 50 and 75, two
  // files give 0 and 50. The closing 1.0 follows when everything is in place. The number of
  // entries must match too, so an extra or a missing step of the bar fails the test.
  for (int i = 0; i < count; ++i) expected.push_back(static_cast<float>(i * 100 / count) / 100.0f);
  expected.push_back(1.0f);
  ASSERT_EQ(s.progress.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(s.progress[i], expected[i], 1e-5) << "step " << i;
  }
  // The message is evaluated only when the check fails, and then the list has a first entry, so
  // front() is not called on an empty list.
  EXPECT_TRUE(s.errors.empty()) << s.errors.front();
}

// GoogleTest accepts only letters, digits and underscores in these names, so every other character
// becomes an underscore, as in "desktop_four_files". The platform in front keeps the names of the
// same case apart, because duplicates are refused.
std::string ManifestName(const ::testing::TestParamInfo<std::tuple<Platform, ManifestCase>>& i) {
  std::string name = std::string(NameOf(std::get<0>(i.param))) + "_" + std::get<1>(i.param).name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Lines, Manifest,
                         ::testing::Combine(::testing::Values(Platform::DesktopPlayer,
                                                              Platform::IPhone, Platform::Android),
                                            ::testing::ValuesIn(kManifests)),
                         ManifestName);

// ---- Failures ----

struct FailureCase {
  const char* name;
  std::map<std::string, std::string> packaged;  // what the package holds at first
  // Must hold the complete package and not just the missing file, since on Android the archive is
  // written anew.
  std::map<std::string, std::string> repaired;  // what it holds when the retry is pressed
  const char* why;                              // part of the logged reason
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

const FailureCase kFailures[] = {
    {"a listed file missing from the package",
     {{"files.txt", "lua/a.lua\nlua/b.lua\n"}, {"lua/a.lua", "a"}},
     {{"files.txt", "lua/a.lua\nlua/b.lua\n"}, {"lua/a.lua", "a"}, {"lua/b.lua", "b"}},
     "lua/b.lua"},
    {"no manifest in the package",
     {{"lua/a.lua", "a"}},
     {{"files.txt", "lua/a.lua\n"}, {"lua/a.lua", "a"}},
     "files.txt"},
};

class Failure : public ExtractResourceTest,
                public ::testing::WithParamInterface<std::tuple<Platform, FailureCase>> {};

TEST_P(Failure, StopsOnTheErrorDialogWhoseButtonStartsTheExtractionAgain) {
  const auto& [platform, c] = GetParam();
  Startup s(platform);
  WriteText(s.DataPath() / "game.version", "0.9.0");
  s.Package(c.packaged);
  s.flow->StartFlow();
  ASSERT_TRUE(s.StepUntil([&] { return s.DialogShown(); }));
  // Twenty more frames after the dialog appears would show a flow that went on by itself instead
  // of waiting for the button.
  for (int i = 0; i < 20; ++i) s.Step();
  EXPECT_FALSE(s.nextStarted);
  EXPECT_THAT(s.errors, Contains(HasSubstr(c.why)));
  EXPECT_THAT(s.errors,
              Contains(std::string(">>>出错:母包解压 ") + ExtractResource::kExtractError));
  for (const auto& [name, content] : c.repaired) {
    // Files found only in the repaired package are the ones whose fetch failed, "lua/b.lua" in one
    // case and "files.txt" in the other. No trace of them, such as an empty file, may be in the
    // data directory.
    if (c.packaged.count(name) == 0) {
      EXPECT_FALSE(fs::exists(s.DataPath() / name)) << name << " was written although it failed";
    }
  }
  // The data directory is not touched by a failed extraction.
  EXPECT_EQ(ReadText(s.DataPath() / "game.version"), "0.9.0");

  s.Package(c.repaired);
  // The version file still says "0.9.0" at this point, and the same task runs again against the
  // repaired package. It must fetch everything afresh, including the manifest that may have been
  // missing the first time.
  ASSERT_TRUE(s.tip->okButton()->Click());
  ASSERT_TRUE(s.StepUntil([&] { return s.nextStarted; }));
  for (const auto& [name, content] : c.repaired) {
    EXPECT_EQ(ReadText(s.DataPath() / name), content) << name;
  }
  EXPECT_EQ(ReadText(s.DataPath() / "game.version"), "1.0.0");
}

std::string FailureName(const ::testing::TestParamInfo<std::tuple<Platform, FailureCase>>& i) {
  std::string name = std::string(NameOf(std::get<0>(i.param))) + "_" + std::get<1>(i.param).name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fetches, Failure,
                         ::testing::Combine(::testing::Values(Platform::DesktopPlayer,
                                                              Platform::IPhone, Platform::Android),
                                            ::testing::ValuesIn(kFailures)),
                         FailureName);

// Paths that climb out of the data directory, directly or from a subfolder, absolute paths, and
// one that names a folder instead of a file. The backslash and drive forms must be refused
// whatever system the test runs on.
const char* const kEscapingLines[] = {
    "../escape.txt|0|1",   "lua/../../escape.txt", "..\\escape.txt",
    "/tmp/escape.txt|0|1", "C:/escape.txt",        "lua/",
};

class EscapingLine : public ExtractResourceTest,
                     public ::testing::WithParamInterface<const char*> {};

TEST_P(EscapingLine, IsRefusedWithTheErrorDialog) {
  Startup s(Platform::DesktopPlayer);
  WriteText(s.DataPath() / "game.version", "0.9.0");
  const std::string line = GetParam();
  s.Package({{"files.txt", "lua/a.lua\n" + line + "\n"}, {"lua/a.lua", "a"}});
  // This is where "../escape.txt" leads from the content folder, so the source of such a copy
  // really exists. The error must then come from refusing the name and not from a file that could
  // not be found.
  WriteText(s.engine->application().dataPath() + "/escape.txt", "packaged next to the content");
  s.flow->StartFlow();
  ASSERT_TRUE(s.StepUntil([&] { return s.DialogShown(); }));
  EXPECT_FALSE(s.nextStarted);
  // The reason quotes only the path: "../escape.txt|0|1" is cut at the bar to "../escape.txt". A
  // line without a bar gives npos, and substr then keeps all of it.
  EXPECT_THAT(s.errors, Contains(HasSubstr("files.txt names '" + line.substr(0, line.find('|')))));
  EXPECT_FALSE(fs::exists(s.DataPath().parent_path().parent_path() / "escape.txt"));
  EXPECT_EQ(ReadText(s.DataPath() / "game.version"), "0.9.0");  // not touched
}

INSTANTIATE_TEST_SUITE_P(Manifest, EscapingLine, ::testing::ValuesIn(kEscapingLines),
                         engine::testing::PrintedCaseName());

// ---- A full disk ----

// Every regular file below `root` with its content.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    // Folders are left out, so two snapshots are equal even if an empty folder was added or
    // removed. The keys are relative with forward slashes, which lets snapshots be compared by map
    // equality.
    if (item.is_regular_file()) {
      files[fs::relative(item.path(), root).generic_string()] = ReadText(item.path());
    }
  }
  return files;
}

// A first run without faults records the name of every step that can fail. Then a new Startup is
// made for each step and only that step reports a full disk, so a step added to the extraction
// later is covered without a change here.
TEST_F(ExtractResourceTest, AFullDiskAtAnyStepShowsTheSpaceDialogAndLeavesTheDataDirectory) {
  const std::map<std::string, std::string> packaged = {
      {"files.txt", "lua/a.lua\nlua/b.lua\nbundles/c.ab\n"},
      {"lua/a.lua", "a"},
      {"lua/b.lua", "b"},
      {"bundles/c.ab", std::string(5000, 'c')}};
  // Every run must begin from the same files, or the step numbers of a later run would not match
  // the recorded names. The old "lua/a.lua" shows whether a failed run has overwritten something
  // that was there before.
  const auto prepare = [&](Startup& s) {
    WriteText(s.DataPath() / "game.version", "0.9.0");
    WriteText(s.DataPath() / "lua/a.lua", "old a");
    WriteText(s.DataPath() / "download/earlier.zip", "an earlier download");
    s.Package(packaged);
  };
  const auto task = [](Startup& s) {
    // The extraction is at the front only until it finishes, so the hook has to be set before
    // StartFlow.
    return dynamic_cast<ExtractResource*>(s.flow->tasks.front().get());
  };
  // The steps of a whole extraction.
  std::vector<std::string> steps;
  {
    Startup s(Platform::DesktopPlayer);
    prepare(s);
    // The task calls this hook before its steps with their names. Returning 0 lets the step go on,
    // and an errno value makes it fail with that error.
    task(s)->Fault = [&](const char* step) {
      steps.emplace_back(step);
      return 0;
    };
    s.flow->StartFlow();
    ASSERT_TRUE(s.StepUntil([&] { return s.nextStarted; }));
  }
  // Guards the loop below: if the hook were hardly called, the loop would pass while testing next
  // to nothing.
  ASSERT_GT(steps.size(), 8u);
  for (std::size_t point = 1; point <= steps.size(); ++point) {
    const std::string where = "at step " + std::to_string(point) + " (" + steps[point - 1] + ")";
    Startup s(Platform::DesktopPlayer);
    prepare(s);
    const auto before = Snapshot(s.DataPath());
    std::size_t calls = 0;
    // Counts from 1 like `point`. For point 3, calls one and two return 0, the third returns
    // ENOSPC and all later ones return 0 again, so a retry in the same run meets no further fault.
    task(s)->Fault = [&](const char*) { return ++calls == point ? ENOSPC : 0; };
    s.flow->StartFlow();
    ASSERT_TRUE(s.StepUntil([&] { return s.DialogShown() || s.nextStarted; })) << where;
    // Checked before the two outcomes part, because the staged files must be gone after a failure
    // as well as after a finished extraction.
    EXPECT_FALSE(fs::exists(StagedUpdate(s.DataPath()).staging())) << where;
    // By this step the new files are already in place, so a failure here must not bring up the
    // dialog or hold back the next task.
    if (steps[point - 1] == "cleanup") {  // after the commit: nothing left to fail
      EXPECT_TRUE(s.nextStarted) << where;
      continue;
    }
    ASSERT_TRUE(s.DialogShown()) << where;
    EXPECT_EQ(s.tip->windowText()->text, ExtractResource::kNoSpaceError) << where;
    EXPECT_TRUE(Snapshot(s.DataPath()) == before) << where << ": the data directory changed";
    // One retry in the middle of the sequence is enough to show recovery; with 10 steps it would
    // be at point 5. The other points stop after the check that nothing changed.
    if (point == steps.size() / 2) {
      // Space freed, the retry extracts.
      ASSERT_TRUE(s.tip->okButton()->Click());
      ASSERT_TRUE(s.StepUntil([&] { return s.nextStarted; })) << where;
      EXPECT_EQ(ReadText(s.DataPath() / "lua/a.lua"), "a");
      EXPECT_EQ(ReadText(s.DataPath() / "game.version"), "1.0.0");
      EXPECT_FALSE(fs::exists(s.DataPath() / "download/earlier.zip"));
    }
  }
  RecordProperty("interruption_points", static_cast<int>(steps.size()));
}

// ---- The version file ----

struct ChangedCase {
  const char* name;
  std::optional<std::string> gameVersion;  // nullopt: missing; "<dir>": a folder in its place
  bool changed;
  const char* logLine;
};

void PrintTo(const ChangedCase& c, std::ostream* os) {
  *os << c.name;
}

// The comparison is exact, so "1.0.0" with a newline after it counts as another version. A missing
// file means a first installation and no change, but one that exists and cannot be read counts as
// changed, which leads to an extraction.
const ChangedCase kChanged[] = {
    {"a first installation", std::nullopt, false, "本地没有版本信息文件，为首次安装"},
    {"the same application", "1.0.0", false, "被覆盖apk大版本: 1.0.0"},
    {"another application version", "0.9.0", true, "被覆盖apk大版本: 0.9.0"},
    {"a version with a newline after it", "1.0.0\n", true, "被覆盖apk大版本: 1.0.0\n"},
    {"an unreadable file", "<dir>", true, "读取被覆盖apk大版本文件出错"},
};

class Changed : public ExtractResourceTest, public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(Changed, ComparesTheStoredApplicationVersion) {
  const ChangedCase& c = GetParam();
  Startup s(Platform::DesktopPlayer);
  const fs::path file = ExtractResource::GetVersionFilePath(*s.engine);
  EXPECT_EQ(file, s.DataPath() / "game.version");
  if (c.gameVersion == "<dir>") {
    fs::create_directories(file / "inside");
  } else if (c.gameVersion) {
    WriteText(file, *c.gameVersion);
  }
  EXPECT_EQ(ExtractResource::CheckIfMainVersionChanged(*s.engine), c.changed);
  EXPECT_THAT(s.lines, Contains("当前apk大版本: 1.0.0"));
  EXPECT_THAT(s.lines, Contains(c.logLine));
}

INSTANTIATE_TEST_SUITE_P(GameVersion, Changed, ::testing::ValuesIn(kChanged),
                         engine::testing::PrintedCaseName());

TEST_F(ExtractResourceTest, SavingTheVersionReplacesTheFileThroughATemporaryName) {
  Startup s(Platform::DesktopPlayer);
  const fs::path file = ExtractResource::GetVersionFilePath(*s.engine);
  // The old text is longer than the new one on purpose. Writing over it in place without
  // truncating would leave "1.0.0 and a longer old text", which the check below would catch.
  WriteText(file, "0.9.0 and a longer old text");
  ASSERT_TRUE(ExtractResource::SaveCurrentApplicationVersion(*s.engine));
  EXPECT_EQ(ReadText(file), "1.0.0");
  EXPECT_FALSE(fs::exists(file.string() + ".temp"));
  EXPECT_THAT(s.lines, Contains("保存当前版本信息：1.0.0"));
}

TEST_F(ExtractResourceTest, SavingTheVersionReportsAFileThatCannotBeReplaced) {
  Startup s(Platform::DesktopPlayer);
  const fs::path file = ExtractResource::GetVersionFilePath(*s.engine);
  fs::create_directories(file / "inside");  // a folder that is not empty stands in the way
  EXPECT_FALSE(ExtractResource::SaveCurrentApplicationVersion(*s.engine));
  EXPECT_TRUE(fs::is_directory(file / "inside"));
  // The failed rename must also clean up its temporary file, and the folder in the way keeps its
  // content.
  EXPECT_FALSE(fs::exists(file.string() + ".temp"));
  EXPECT_THAT(s.errors, Contains(HasSubstr("cannot rename")));
}

}  // namespace
