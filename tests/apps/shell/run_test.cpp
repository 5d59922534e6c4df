/*
 * Runs the whole shell in this process and checks what a user would see of it. A test writes a
 * content folder under a temporary directory, fills an Options, passes it to shell::Run with
 * string streams, and compares the exit code, both streams and often the player log in the data
 * root. The fixture's RunWith fills in defaults for a short headless run; tests about windows and
 * pictures call shell::Run themselves. Bad settings, scenes and folders are covered by tables of
 * cases, most of which pin the message as well as the code. The last test covers the search for
 * the built-in content folder.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>

#include "apps/shell/content.h"
#include "apps/shell/content_dir.h"
#include "apps/shell/data_root.h"
#include "apps/shell/player_log.h"
#include "apps/shell/shell.h"
#include "support/test_engine.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::WriteContent;
using testing::WriteFile;

struct RunOutput {
  int code;
  std::string out;
  std::string err;
};

class RunTest : public ::testing::Test {
 protected:
  // Must stay the first member: the initialisers of content and dataRoot below read tmp.path(),
  // and members are initialised in the order of their declaration. Neither subfolder is created
  // here, so a test can also run with no content at all.
  engine::testing::TempDir tmp;
  fs::path content = tmp.path() / "content";
  fs::path dataRoot = tmp.path() / "data";

  // Takes the options by value, so the defaults set here never reach the caller's object. The fast
  // and headless switches are forced on whatever the test chose, which is why tests that need a
  // window attempt cannot go through this helper.
  RunOutput RunWith(Options options) {
    if (options.dataRoot.empty()) options.dataRoot = dataRoot;
    options.fast = true;
    options.headless = true;
    // Gives the run an end when the test set none: 30 frames. A limit set by the test, in frames
    // or in seconds, is left as it is.
    if (!options.frames && !options.seconds) options.frames = 30;
    std::ostringstream out, err;
    const int code = shell::Run(options, out, err);
    return {code, out.str(), err.str()};
  }
  Options InContent() {
    Options options;
    options.contentDir = content;
    return options;
  }
};

TEST_F(RunTest, RunsTheFirstSceneAndSummarises) {
  // The settings fragment carries its own trailing comma because it is spliced into a JSON object
  // ahead of further keys. The secret-looking value is there to be searched for in the log below.
  WriteContent(content, R"("targetFrameRate": 30, "apiKey": "s3cret-value",)");
  Options options = InContent();
  options.seconds = 2.0;
  // Leaves the game time as the only limit. RunWith adds no frame count once seconds is set.
  options.frames.reset();
  // The override must win over the file: 2.00 s at 20 frames a second makes the 40 frames expected
  // below, while the file's rate of 30 would give 60.
  options.overrides = {"targetFrameRate=20"};
  const RunOutput run = RunWith(options);
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, "pusher-shell: 40 frames, 2.00 s of game time, scene 'Start'\n");
  EXPECT_EQ(run.err, "");

  const std::string log = testing::ReadFile(PlayerLogPath(dataRoot));
  // The log is read from the data root after Run has returned. The same start line must not show
  // up on the error stream, which was checked to be empty.
  EXPECT_THAT(log,
              HasSubstr("[info] [shell] pusher-shell 1.0.0 starting: content " + content.string()));
  EXPECT_THAT(log, HasSubstr("pusher-shell: 40 frames"));
  EXPECT_THAT(log, Not(HasSubstr("s3cret-value")));  // settings are never logged
}

// The console and the script watch are debugging doors of desktop-editor runs; a player never
// opens them.
TEST_F(RunTest, TheConsoleAndTheWatchAreRefusedOutsideTheDesktopEditor) {
  WriteContent(content, "");
  // One switch per pass, so each refusal is tied to its own message and neither can hide the
  // other.
  for (const bool console : {true, false}) {
    SCOPED_TRACE(console ? "--console" : "--watch");
    Options options = InContent();
    options.platform = engine::Platform::DesktopPlayer;
    if (console) {
      // Zero still counts as asking for the console: the refusal is expected for it just the same.
      options.console = 0;
    } else {
      options.watch = true;
    }
    const RunOutput run = RunWith(options);
    EXPECT_EQ(run.code, kExitBadCommandLine);
    EXPECT_THAT(run.err,
                HasSubstr(console ? "--console: the Lua console opens only in "
                                    "desktop-editor runs"
                                  : "--watch: reloading scripts needs the desktop-editor"));
  }
  // The same two switches together on the desktop editor run normally, which shows that the
  // platform alone decides the refusal.
  Options options = InContent();
  options.platform = engine::Platform::DesktopEditor;
  options.console = 0;
  options.watch = true;
  const RunOutput run = RunWith(options);
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_THAT(run.out, HasSubstr("console: attach with pusher-shell --attach "));
}

// Both runs share one data root, so the second finds the log of the first. A log that was appended
// to would hold "starting" twice, and the second find would hit.
TEST_F(RunTest, ThePlayerLogTellsAboutTheLastRunOnly) {
  WriteContent(content);
  ASSERT_EQ(RunWith(InContent()).code, kExitOk);
  ASSERT_EQ(RunWith(InContent()).code, kExitOk);
  const std::string log = testing::ReadFile(PlayerLogPath(dataRoot));
  const auto first = log.find("starting");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("starting", first + 1), std::string::npos) << log;
}

TEST_F(RunTest, TheLogSwitchSilencesThePlayerLog) {
  WriteContent(content, R"("log": {"enabled": false},)");
  // Switching the log off must not affect the run itself, which still ends with kExitOk.
  ASSERT_EQ(RunWith(InContent()).code, kExitOk);
  EXPECT_EQ(testing::ReadFile(PlayerLogPath(dataRoot)), "");
}

TEST_F(RunTest, AnUnusableDataRootIsRefusedAtStartWithItsCause) {
  WriteContent(content);
  const fs::path file = tmp.path() / "a-file";
  WriteFile(file, "a file where a folder should be");
  // Two ways for a root to be unusable: the path itself is a file, or a parent of it is one, so
  // the folder cannot be created. The second message names both the wanted root and the file in
  // the way.
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {file, file.string() + ": the data root is not a folder"},
      {file / "data", (file / "data").string() + ": cannot create the data root: " + file.string() +
                          " is a file, not a folder"},
  };
  for (const auto& [root, message] : cases) {
    Options options = InContent();
    // Not empty, so RunWith keeps it instead of putting in the fixture's folder.
    options.dataRoot = root;
    const RunOutput run = RunWith(options);
    EXPECT_EQ(run.code, kExitBadContent) << root;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "pusher-shell: " + message + "\n");
  }
}

TEST_F(RunTest, ASecondShellOnTheSameDataRootIsRefusedNamingTheHolder) {
  WriteContent(content);
  {
    // Another shell (here: this process through another open of the lock file) holds the root.
    const DataRootLock holder(dataRoot);
    // Has to run while holder is in scope; the lock is given up at the end of the block.
    const RunOutput run = RunWith(InContent());
    EXPECT_EQ(run.code, kExitBadContent);
    EXPECT_EQ(run.out, "");
    // The process named is this one, since the holder lives in the test itself.
    EXPECT_EQ(run.err, fmt::format("pusher-shell: {}: the data root is in use by another "
                                   "pusher-shell (process {}); wait for it to end or use another "
                                   "--data-root\n",
                                   dataRoot.string(), ::getpid()));
  }
  // Released with its holder.
  EXPECT_EQ(RunWith(InContent()).code, kExitOk);
  // Checks a second release: the run just above took the lock on this root too and must have let
  // go of it when it returned.
  EXPECT_NO_THROW(DataRootLock{dataRoot});
}

// Each row breaks one setting and pins the whole error output. A value from the file is reported
// under the path of settings.json, a value from an override under "--set" and the key that was
// assigned.
TEST_F(RunTest, EverySettingIsCheckedAtStartNamingWhereTheValueCameFrom) {
  struct Case {
    std::string settings;
    std::vector<std::string> overrides;
    // "@" stands for the settings file.
    std::string message;
  };
  // Shared by three rows: a number below the range, one above it, and a value of the wrong type
  // all get the same text.
  const std::string workers =
      "--set threadManager.workers: key 'threadManager.workers' must be a whole number of worker "
      "threads from 1 to 16";
  // When an override assigns a whole object, the prefix names the assigned key and the message the
  // nested one: "--set physics" with 'physics.gravity'. The 1e39 in that row fits a double but is
  // beyond the largest float, about 3.4e38. The unquoted ssl is not valid JSON, yet it reaches the
  // check of allowed values instead of failing to parse.
  const Case cases[] = {
      {"", {"threadManager.workers=0"}, workers},
      {"", {"threadManager.workers=100"}, workers},
      {"", {R"(threadManager.workers="lots")"}, workers},
      {"",
       {R"(physics.gravity=[0,"x"])"},
       "--set physics.gravity: key 'physics.gravity' must be a list of 3 numbers [x, y, z]"},
      {"",
       {R"(physics={"gravity": [0, 1e39, 0]})"},
       "--set physics: key 'physics.gravity' must be a list of 3 numbers [x, y, z]"},
      {"",
       {"http.connectTimeoutSeconds=-1"},
       "--set http.connectTimeoutSeconds: key 'http.connectTimeoutSeconds' must be a number of "
       "seconds above 0"},
      {R"("http": {"stallTimeoutSeconds": 0},)",
       {},
       "@: key 'http.stallTimeoutSeconds' must be a number of seconds above 0"},
      {"",
       {"text.font=12"},
       "--set text.font: key 'text.font' must be the path of a font file (a string)"},
      {R"("http": {"maxRedirects": 2.5},)",
       {},
       "@: key 'http.maxRedirects' must be a whole number of 0 or more"},
      {R"("physics": {"contactPoolSize": 10},)",
       {},
       "@: key 'physics.contactPoolSize' must be a whole number from 64 to 1048576"},
      {R"("physics": {"splitImpulseErp": 2},)",
       {},
       "@: key 'physics.splitImpulseErp' must be a number above 0 and at most 1"},
      {R"("physics": {"tightPairBounds": "yes"},)",
       {},
       "@: key 'physics.tightPairBounds' must be true or false"},
      {"", {"table=3"}, "--set table: key 'table' must be an object"},
      {"",
       {"socket.maxFrameLength=70000"},
       "--set socket.maxFrameLength: key 'socket.maxFrameLength' must be a whole number from 2 "
       "to 65535"},
      {R"("console": {"maxEntries": 0},)",
       {},
       "@: key 'console.maxEntries' must be a whole number from 1 to 1000000"},
      {"",
       {"mail.tls=ssl"},
       R"(--set mail.tls: key 'mail.tls' must be "auto", "implicit" or "starttls")"},
      {"",
       {"mail.port=99999"},
       "--set mail.port: key 'mail.port' must be a port number from 0 to 65535 (0: the default)"},
      // Keys the shell checked before name the override now too.
      {R"("screen": {"width": 720},)",
       {"screen.width=0"},
       "--set screen.width: key 'screen.width' must be a width of 1 pixel and above"},
      {"",
       {"server.testUrl=ftp://test.example/"},
       "--set server.testUrl: key 'server.testUrl' must be an http:// or https:// base URL ending "
       "with '/'"},
  };
  for (const Case& c : cases) {
    // Writes the settings anew for each row, so no fragment carries over to the next one.
    WriteContent(content, c.settings);
    Options options = InContent();
    options.overrides = c.overrides;
    const RunOutput run = RunWith(options);
    std::string message = c.message;
    // Only a leading "@" is a placeholder here. The path is known only at run time, because the
    // content folder lies in a temporary directory.
    if (message.starts_with('@')) message.replace(0, 1, (content / "settings.json").string());
    // A bad override ends with the same code as a bad settings file, not with kExitBadCommandLine.
    EXPECT_EQ(run.code, kExitBadContent) << message;
    EXPECT_EQ(run.err, "pusher-shell: " + message + "\n");
  }
}

TEST_F(RunTest, UnusableCipherSettingsAreReportedWithTheirReason) {
  // Both values are valid here, 8 characters each, so every failure below comes from the override
  // alone.
  WriteContent(content, R"("cipher": {"key": "k3y!Pu5h", "iv": "iv-0d7Zq"},)");
  // The first value is too short with 5 characters, the second too long with 9. The third assigns
  // the whole object, which replaces the one in the file instead of merging with it, so the iv
  // from the file is gone and the pair is incomplete.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cipher.key=short", "--set cipher.key: key 'cipher.key' must be exactly 8 ASCII characters"},
      {"cipher.iv=iv-0d7Zq-",
       "--set cipher.iv: key 'cipher.iv' must be exactly 8 ASCII characters"},
      {R"(cipher={"key": "k3y!Pu5h"})",
       "--set cipher: settings 'cipher.key' and 'cipher.iv' must both be set"},
  };
  for (const auto& [assignment, message] : cases) {
    Options options = InContent();
    options.overrides = {assignment};
    const RunOutput run = RunWith(options);
    EXPECT_EQ(run.code, kExitBadContent) << assignment;
    EXPECT_EQ(run.err, "pusher-shell: " + message + "\n");
  }
}

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
 public:
  // A null value removes the variable for the lifetime of the object. Only the pointer to the name
  // is kept, so the name must outlive the object; string literals do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the variable is changed, because the pointer from getenv may no longer be
    // valid after setenv or unsetenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A variable that did not exist before is removed again, not left behind as an empty string.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly after someone else had set it.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  // Empty means the variable was not set, which is different from being set to an empty string.
  std::optional<std::string> old_;
};

// A display that cannot be reached (no server listens on it) gives no window: the shell says
// so once and runs headless; with --headless it does not try.
TEST_F(RunTest, UnderADisplayThatCannotBeOpenedSaysSoOnceAndRunsHeadless) {
  WriteContent(content);
  // Wayland and a forced SDL driver are taken out of the environment, so DISPLAY alone decides
  // whether a window can be tried.
  const ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  const ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  // The cast gives both elements the type const char*; with a bare nullptr the element type of the
  // list could not be deduced. The null stands for an unset DISPLAY.
  for (const char* display : {":987", static_cast<const char*>(nullptr)}) {
    const ScopedEnv x("DISPLAY", display);
    for (const bool headless : {false, true}) {
      Options options = InContent();
      options.headless = headless;
      // Calls shell::Run directly, as RunWith would turn headless on and the window would never be
      // tried.
      std::ostringstream out, err;
      options.dataRoot = dataRoot;
      options.fast = true;
      options.frames = 2;
      ASSERT_EQ(shell::Run(options, out, err), kExitOk) << err.str();
      const std::string log = testing::ReadFile(PlayerLogPath(dataRoot));
      const bool said = log.find("no window") != std::string::npos;
      // Of the four combinations only one may warn: DISPLAY set to ":987" without headless. With
      // no display announced, running headless is the normal course and stays silent.
      EXPECT_EQ(said, display != nullptr && !headless)
          << "DISPLAY=" << (display ? display : "(unset)") << " headless=" << headless;
      EXPECT_EQ(err.str().find("no window") != std::string::npos, said) << err.str();
      // The first and the last match are the same position when the text occurs once. Both are
      // npos when it is absent, so the check holds for the silent combinations too.
      EXPECT_EQ(log.find("no window"), log.rfind("no window")) << "said once";
    }
  }
  // --window asks for one with no display announced: refused the same way.
  const ScopedEnv x("DISPLAY", nullptr);
  Options options = InContent();
  // Asking for a window explicitly turns the silent case of the loop, DISPLAY unset, into a
  // warning. The run still goes on and ends with kExitOk after its 2 frames.
  options.window = true;
  options.dataRoot = dataRoot;
  options.fast = true;
  options.frames = 2;
  std::ostringstream out, err;
  ASSERT_EQ(shell::Run(options, out, err), kExitOk) << err.str();
  EXPECT_THAT(err.str(), ::testing::HasSubstr("warning: no window ("));
  EXPECT_THAT(out.str(), ::testing::HasSubstr("pusher-shell: 2 frames"));
}

// --screenshot draws offscreen with no display and writes the last frame; a folder that does
// not exist is refused before the run.
TEST_F(RunTest, ScreenshotWritesThePictureOfTheLastFrame) {
  WriteContent(content);
  const ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  const ScopedEnv x("DISPLAY", nullptr);
  // Selects SDL's offscreen video driver, so drawing needs neither an X nor a Wayland server.
  const ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
  Options options = InContent();
  options.headless = true;
  options.dataRoot = dataRoot;
  options.fast = true;
  options.frames = 3;
  options.screenshot = tmp.path() / "shot.png";
  std::ostringstream out, err;
  ASSERT_EQ(shell::Run(options, out, err), kExitOk) << err.str();
  const std::string png = testing::ReadFile(options.screenshot);
  // A PNG file starts with an 8-byte signature whose bytes 1 to 3 are the letters "PNG", so a
  // longer file must follow before the text is compared.
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");

  // Reuses the options that just worked and changes only the folder, so the refusal can have no
  // other cause. It counts as a command line error, not as bad content.
  options.screenshot = tmp.path() / "missing" / "shot.png";
  // Fresh streams keep the output of the first run out of the second check.
  std::ostringstream out2, err2;
  EXPECT_EQ(shell::Run(options, out2, err2), kExitBadCommandLine);
  EXPECT_THAT(err2.str(), ::testing::HasSubstr("does not exist"));
}

// One row of the table of broken content. The name becomes part of the test's name, so it may hold
// only letters and digits and must be unique in the table.
struct ContentCase {
  std::string name;
  // Writes the content folder (or leaves it out).
  std::function<void(const fs::path& content)> write;
  std::vector<std::string> overrides;
  // Parts of the message; "@" stands for the content folder.
  std::vector<std::string> message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its reports
// instead of a dump of the object's bytes.
void PrintTo(const ContentCase& c, std::ostream* os) {
  *os << c.name;
}

// RunTest is already a ::testing::Test, so the parameter is added through the interface class;
// TestWithParam would bring in a second Test base.
class ContentErrors : public RunTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(ContentErrors, ExitWithCodeTwoNamingTheFile) {
  GetParam().write(content);
  Options options = InContent();
  options.overrides = GetParam().overrides;
  const RunOutput run = RunWith(options);
  EXPECT_EQ(run.code, kExitBadContent);
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, ::testing::StartsWith("pusher-shell: "));
  // Copied on purpose: the placeholder is replaced in the copy, as the parameter itself is const.
  for (std::string part : GetParam().message) {
    // Replaces the first "@" wherever it stands. Each part is searched for on its own, so a case
    // need not pin the wording between the parts.
    if (const auto at = part.find('@'); at != std::string::npos) {
      part.replace(at, 1, content.string());
    }
    EXPECT_THAT(run.err, HasSubstr(part));
  }
}

// Writes nothing, so the content path does not exist when the shell starts.
void NoContent(const fs::path&) {}

INSTANTIATE_TEST_SUITE_P(
    Table, ContentErrors,
    ::testing::Values(
        ContentCase{"MissingFolder", NoContent, {}, {"@: content folder not found"}},
        ContentCase{"FileInsteadOfFolder",
                    [](const fs::path& c) { WriteFile(c, "x"); },
                    {},
                    {"@: content path is not a folder"}},
        ContentCase{"MissingSettings",
                    [](const fs::path& c) { fs::create_directories(c); },
                    {},
                    {"@/settings.json: cannot open settings file"}},
        ContentCase{"MalformedSettings",
                    [](const fs::path& c) {
                      WriteFile(c / "settings.json", "{\n  \"scenes\": [\"a.json\",]\n}");
                    },
                    {},
                    {"@/settings.json:2:23: "}},
        ContentCase{"NoScenes",
                    [](const fs::path& c) { WriteFile(c / "settings.json", "{}"); },
                    {},
                    {"@/settings.json: key 'scenes' must list at least one scene file"}},
        ContentCase{"MissingSceneFile",
                    [](const fs::path& c) {
                      // Valid content is written first and the scene then removed, so
                      // settings.json still lists a file that is gone.
                      WriteContent(c);
                      fs::remove(c / "scenes" / "Start.json");
                    },
                    {},
                    {"@/settings.json: scene file 'scenes/Start.json' not found"}},
        ContentCase{"SceneOutsideTheContent",
                    [](const fs::path& c) { WriteContent(c); },
                    {R"(scenes=["../elsewhere/Start.json"])"},
                    {"scene '../elsewhere/Start.json' must be a path inside the content folder"}},
        ContentCase{"AbsoluteScenePath",
                    [](const fs::path& c) { WriteContent(c); },
                    {R"(scenes=["/etc/hostname"])"},
                    {"scene '/etc/hostname' must be a path inside the content folder"}},
        ContentCase{"OverrideThroughAValue",
                    [](const fs::path& c) { WriteContent(c, R"("screen": 3,)"); },
                    {"screen.width=5"},
                    {"cannot set 'screen.width': key 'screen' is not an object"}},
        ContentCase{"WrongSettingType",
                    [](const fs::path& c) { WriteContent(c, R"("platform": "console",)"); },
                    {},
                    {"@/settings.json: key 'platform'"}},
        ContentCase{"BadServerUrl",
                    [](const fs::path& c) {
                      // The rule that the override table checks with "--set", here with the value
                      // in the file, so the message must name settings.json instead.
                      WriteContent(c, R"("server": {"testUrl": "ftp://test.example/"},)");
                    },
                    {},
                    {"@/settings.json: key 'server.testUrl' must be an http:// or https:// base "
                     "URL"}},
        ContentCase{"SceneSyntaxError",
                    [](const fs::path& c) {
                      WriteContent(c);
                      // The value is missing in the second line of the scene; only the line number
                      // is pinned, not the column.
                      WriteFile(c / "scenes" / "Start.json", "{\"objects\": [\n  {\"name\": }\n]}");
                    },
                    {},
                    {"Start.json:2:"}},
        ContentCase{"SceneWithABadComponent",
                    [](const fs::path& c) {
                      WriteContent(c);
                      // The bad component sits on a child object, so the message has to give the
                      // path through the parents, "Board/Pusher", along with the unknown type.
                      WriteFile(c / "scenes" / "Start.json",
                                R"({"objects": [{"name": "Board", "children": [
                                  {"name": "Pusher", "components": [{"type": "NoSuchThing"}]}
                                ]}]})");
                    },
                    {},
                    {"Start.json", "Board/Pusher", "NoSuchThing"}},
        // A tree this deep crashed the copy of the settings the shell hands its services, and
        // a number beyond a double ended in "internal error".
        ContentCase{"SettingsNestedTooDeep",
                    [](const fs::path& c) {
                      // The brackets are balanced, 75000 each way, so the text is well-formed JSON
                      // and only the depth limit can refuse it.
                      WriteContent(c, "\"deep\": " + std::string(75000, '[') +
                                          std::string(75000, ']') + ",");
                    },
                    {},
                    {"@/settings.json:1:", "nested deeper than 512 levels"}},
        ContentCase{"SettingsNumberBeyondDouble",
                    [](const fs::path& c) { WriteContent(c, R"("gravity": 1e999,)"); },
                    {},
                    {"@/settings.json: number overflow parsing '1e999'"}},
        ContentCase{"SceneNumberBeyondDouble",
                    [](const fs::path& c) {
                      WriteContent(c);
                      // 1e999 is far beyond the largest double, about 1.8e308. The scene file must
                      // report it just as the settings file does in the case above.
                      WriteFile(c / "scenes" / "Start.json",
                                R"({"objects": [{"name": "Board", "position": [1e999, 0, 0]}]})");
                    },
                    {},
                    {"Start.json: number overflow parsing '1e999'"}}),
    [](const auto& info) { return info.param.name; });

TEST(FindBuiltInContent, LooksBesideTheBinaryThenInTheInstalledTree) {
  engine::testing::TempDir tmp;
  const fs::path bin = tmp.path() / "bin";
  fs::create_directories(bin);
  // Neither candidate folder exists yet, so there is no answer. An empty binary folder gives none
  // either.
  EXPECT_EQ(FindBuiltInContent(bin), std::nullopt);
  EXPECT_EQ(FindBuiltInContent(""), std::nullopt);

  // Seen from the binary's folder this is ../share/pusher-shell/content, the layout of an
  // installed tree.
  const fs::path installed = tmp.path() / "share" / "pusher-shell" / "content";
  fs::create_directories(installed);
  EXPECT_EQ(FindBuiltInContent(bin), installed);

  // Created while the installed folder still exists, so this last check proves the order: the
  // folder beside the binary wins when both are there.
  fs::create_directories(bin / "content");
  EXPECT_EQ(FindBuiltInContent(bin), bin / "content");
}

}  // namespace
}  // namespace shell
