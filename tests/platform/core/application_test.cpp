/*
 * The application object is tested here as the source of platform facts: paths, device id,
 * reachability, and requests to quit or open a URL. Each fixture test works in its own temporary
 * folder and gathers the log's error and info lines, which serve as evidence beside the return
 * values. Tests that depend on environment variables change them through a scoped guard that puts
 * the old values back. The opener tests go further and place a script first on PATH, to see what a
 * launched process really receives.
 */
#include "platform/core/application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// Sets or clears an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before Apply runs, because the pointer from getenv may not survive a
    // later setenv.
    if (const char* old = std::getenv(name)) old_ = old;
    Apply(value);
  }
  // A variable that was not set before is removed again, as `old_` is then empty. Nested guards
  // for one name unwind correctly because locals are destroyed in reverse order.
  ~ScopedEnv() { Apply(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // No value removes the variable, while an empty string sets it to empty; the data-root test
  // needs both states.
  void Apply(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> old_;
};

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ApplicationTest : public ::testing::Test {
 protected:
  // The random suffix keeps test runs out of each other's folders. The log receiver captures
  // `this`, so the log must not be used after the fixture is gone.
  ApplicationTest()
      : dir_(fs::temp_directory_path() / ("app-test-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(dir_);
    log_.AddReceiver([this](const std::string& message, const std::string&, LogLevel level) {
      if (level == LogLevel::Error) errors_.push_back(message);
      if (level == LogLevel::Info) infos_.push_back(message);
    });
  }
  ~ApplicationTest() override {
    // The error_code overload keeps a failed clean-up from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Both roots lie inside the temporary folder, and only their paths are set; neither folder is
  // created here.
  ApplicationConfig Config(Platform platform = Platform::DesktopPlayer) const {
    ApplicationConfig config;
    config.contentDir = dir_ / "content";
    config.dataRoot = dir_ / "data";
    config.platform = platform;
    return config;
  }

  fs::path dir_;
  Log log_;
  std::vector<std::string> errors_;
  std::vector<std::string> infos_;
};

TEST(PlatformTest, NamesParseBackAndMobileIsKnown) {
  struct Case {
    Platform platform;
    std::string_view name;
    bool mobile;
  };
  const std::vector<Case> cases = {{Platform::DesktopPlayer, "desktop-player", false},
                                   {Platform::DesktopEditor, "desktop-editor", false},
                                   {Platform::Android, "android", true},
                                   {Platform::IPhone, "iphone", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(PlatformName(c.platform), c.name);
    EXPECT_EQ(ParsePlatform(c.name), c.platform);
    EXPECT_EQ(IsMobile(c.platform), c.mobile);
  }
  // Parsing is exact: "Android" fails on its capital letter and "desktop" is only part of a name.
  for (const std::string_view bad : {"", "Android", "ios", "desktop"}) {
    EXPECT_EQ(ParsePlatform(bad), std::nullopt) << bad;
  }
}

TEST(ReachabilityTest, NamesParseBack) {
  const std::vector<std::pair<Reachability, std::string_view>> cases = {
      {Reachability::None, "none"},
      {Reachability::LocalNetwork, "local-network"},
      {Reachability::Carrier, "carrier"}};
  for (const auto& [reachability, name] : cases) {
    EXPECT_EQ(ReachabilityName(reachability), name);
    EXPECT_EQ(ParseReachability(name), reachability);
  }
  EXPECT_EQ(ParseReachability("wifi"), std::nullopt);
}

TEST(DefaultUserDataRootTest, FollowsXdgThenHome) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    fs::path expected;
  };
  // XDG_DATA_HOME counts only when it is an absolute path; unset, empty and relative values all
  // fall through to HOME. With neither variable the temporary folder is used.
  const std::vector<Case> cases = {
      {"/xdg/data", "/home/ann", "/xdg/data/pusher-shell"},
      {std::nullopt, "/home/ann", "/home/ann/.local/share/pusher-shell"},
      {"", "/home/ann", "/home/ann/.local/share/pusher-shell"},
      {"relative/data", "/home/ann", "/home/ann/.local/share/pusher-shell"},
      {std::nullopt, std::nullopt, fs::temp_directory_path() / "pusher-shell"},
  };
  for (const auto& c : cases) {
    // Both guards live for one iteration, so each case starts from the real environment.
    const ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    const ScopedEnv home("HOME", c.home);
    EXPECT_EQ(DefaultUserDataRoot(), c.expected) << c.xdg.value_or("(unset)");
  }
}

TEST_F(ApplicationTest, PathsFollowThePlatformLayout) {
  const std::string content = (dir_ / "content").generic_string();
  const std::string data = (dir_ / "data").generic_string();
  struct Case {
    Platform platform;
    std::string dataPath;
    std::string contentPath;
  };
  // Android is the odd one out: its data path is the package file itself, and its content path is
  // a jar URL pointing inside that package.
  const std::vector<Case> cases = {
      {Platform::DesktopPlayer, content, content + "/StreamingAssets"},
      {Platform::DesktopEditor, content, content + "/StreamingAssets"},
      {Platform::IPhone, content, content + "/Raw"},
      {Platform::Android, content + "/base.apk", "jar:file://" + content + "/base.apk!/assets"},
  };
  for (const auto& c : cases) {
    ApplicationConfig config = Config(c.platform);
    config.contentDir = dir_ / "content" / "";  // a trailing slash is dropped
    const Application app(config, log_);
    EXPECT_EQ(app.dataPath(), c.dataPath) << PlatformName(c.platform);
    EXPECT_EQ(app.contentPath(), c.contentPath) << PlatformName(c.platform);
    EXPECT_EQ(app.persistentDataPath(), data + "/persistent");
    EXPECT_EQ(app.userDataRoot(), data);
  }
  // The loop only builds applications and reads their paths, so constructing one is enough to
  // create this folder.
  EXPECT_TRUE(fs::is_directory(dir_ / "data" / "persistent"));
  EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ApplicationTest, RelativeContentDirBecomesAbsolute) {
  ApplicationConfig config = Config();
  // The expected path has no "games/.." left in it, so the directory is normalised as well as made
  // absolute.
  config.contentDir = "games/../pusher";
  const Application app(config, log_);
  EXPECT_EQ(app.dataPath(), (fs::current_path() / "pusher").generic_string());
}

TEST_F(ApplicationTest, ReportsTheConfiguredFactsAndRecordsRequests) {
  ApplicationConfig config = Config(Platform::DesktopEditor);
  config.version = "2.3.4";
  config.reachability = Reachability::Carrier;
  Application app(config, log_);

  EXPECT_EQ(app.version(), "2.3.4");
  EXPECT_EQ(app.platform(), Platform::DesktopEditor);
  EXPECT_TRUE(app.isEditor());
  EXPECT_FALSE(app.isMobilePlatform());
  EXPECT_EQ(app.internetReachability(), Reachability::Carrier);
  app.SetInternetReachability(Reachability::None);
  EXPECT_EQ(app.internetReachability(), Reachability::None);

  EXPECT_FALSE(app.neverSleep());
  app.SetNeverSleep(true);
  EXPECT_TRUE(app.neverSleep());

  EXPECT_FALSE(app.quitRequested());
  app.Quit();
  EXPECT_TRUE(app.quitRequested());
}

TEST_F(ApplicationTest, DeviceIdIsStablePerDataRoot) {
  std::string first;
  {
    // The inner scope ends the first application before the next one starts, so the id has to
    // outlast the object.
    const Application app(Config(), log_);
    first = app.deviceUniqueIdentifier();
    EXPECT_THAT(first, MatchesRegex("[0-9a-f]{32}"));
    // Equal addresses show that repeated calls return the same string rather than a fresh copy.
    EXPECT_EQ(&app.deviceUniqueIdentifier(), &app.deviceUniqueIdentifier());
  }
  const Application again(Config(), log_);
  EXPECT_EQ(again.deviceUniqueIdentifier(), first);

  ApplicationConfig otherConfig = Config();
  // A new data root gives a new id, so the id cannot depend on the machine alone.
  otherConfig.dataRoot = dir_ / "other";
  const Application other(otherConfig, log_);
  EXPECT_NE(other.deviceUniqueIdentifier(), first);
  EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ApplicationTest, MalformedDeviceIdFileIsReplaced) {
  const fs::path file = dir_ / "data" / "persistent" / "device-id";
  // The third value has the right length but upper-case digits, and the last has 33 digits, one
  // too many.
  for (const std::string stored :
       {"", "not-an-id", "ABCDEF0123456789ABCDEF0123456789", "0123456789abcdef0123456789abcdef0"}) {
    // On the first pass no application has made the folder yet, and the stream would not create
    // it.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << stored;
    const Application app(Config(), log_);
    const std::string id = app.deviceUniqueIdentifier();
    EXPECT_THAT(id, MatchesRegex("[0-9a-f]{32}")) << stored;
    // The file must hold the id just returned plus a newline, so the replacement was saved and not
    // merely used in memory.
    EXPECT_EQ(ReadFile(file), id + "\n") << stored;
  }
}

TEST_F(ApplicationTest, RecordedUrlsAreKeptAndLogged) {
  Application app(Config(), log_);
  app.OpenURL("https://example.com/a?b=c d");
  app.OpenURL("mailto:ann@example.com");
  EXPECT_THAT(app.openedUrls(),
              ElementsAre("https://example.com/a?b=c d", "mailto:ann@example.com"));
  // One info line for each URL also means that starting the application logs none.
  ASSERT_EQ(infos_.size(), 2u);
  EXPECT_THAT(infos_[0], HasSubstr("https://example.com/a?b=c d"));
}

TEST_F(ApplicationTest, BadUrlsAreRefused) {
  for (const bool record : {true, false}) {
    ApplicationConfig config = Config();
    config.recordUrls = record;
    Application app(config, log_);
    // Cleared after construction, so the count below covers only the refused URLs.
    errors_.clear();
    const std::vector<std::string> bad = {
        "", "http://a\nb", std::string("http://a\0b", 10), "http://a\x7f", "\thttp://a", "--help"};
    for (const auto& url : bad) app.OpenURL(url);
    EXPECT_THAT(app.openedUrls(), IsEmpty());
    EXPECT_EQ(errors_.size(), bad.size());
  }
}

class OpenerTest : public ApplicationTest {
 protected:
  // The base class has already set `dir_`, and `bin_` is declared before `path_`, which uses it.
  // OldPath runs before the guard changes PATH, so the old folders stay reachable behind `bin_`,
  // and the script can still find `mv`.
  OpenerTest() : bin_(dir_ / "bin"), path_("PATH", bin_.string() + ":" + OldPath()) {
    fs::create_directories(bin_);
  }

  static std::string OldPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/bin:/bin";
  }

  // A stand-in opener that writes its argument count and arguments, one per line, to `out`.
  void InstallFakeOpener(const fs::path& out) {
    // The script writes to a ".tmp" name and renames it when done, so once `out` exists it is
    // complete. printf repeats its format for each argument, giving one line apiece. The path is
    // put in single quotes, so it must not contain one.
    const fs::path script = bin_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "printf '%s\\n' \"$#\" \"$@\" > '" << out.string() << ".tmp'\n"
                          << "mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
    // Without the execute permission the script could not be started by name.
    fs::permissions(script, fs::perms::owner_all);
  }

  fs::path bin_;
  ScopedEnv path_;
};

TEST_F(OpenerTest, UrlReachesTheOpenerAsOneUnexpandedArgument) {
  const fs::path out = dir_ / "args.txt";
  InstallFakeOpener(out);
  ApplicationConfig config = Config();
  // With recording off the URL goes to the opener process instead of the `openedUrls` list.
  config.recordUrls = false;
  const fs::path marker = dir_ / "expanded";
  // The URL mixes spaces, quotes and shell syntax. If a shell read it as a command, the `touch`
  // would create the marker file or the text would arrive altered or split.
  const std::string url =
      "https://example.com/x?q=a b&c='d' \"e\"; touch " + marker.string() + " $(id) `id` *";
  {
    Application app(config, log_);
    app.OpenURL(url);
    EXPECT_THAT(app.openedUrls(), IsEmpty());

    // The opener runs as a separate process; wait a bounded time for its output.
    for (int i = 0; i < 1000 && !fs::exists(out); ++i) {
      // The limit is 1000 waits of 10 ms, about 10 seconds; after that the comparison below fails
      // on an empty file.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The leading "1" is the argument count, which proves that the spaces did not split the URL.
  EXPECT_EQ(ReadFile(out), "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(OpenerTest, MissingOpenerIsAnErrorLine) {
  // PATH now holds only `bin_`, which is empty because no fake opener was installed, so an opener
  // on the host cannot be found either.
  const ScopedEnv emptyPath("PATH", bin_.string());
  ApplicationConfig config = Config();
  config.recordUrls = false;
  Application app(config, log_);
  app.OpenURL("https://example.com");
  // The check follows the call directly, so the failure to start must be logged before OpenURL
  // returns.
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_THAT(errors_[0], HasSubstr("xdg-open"));
}

}  // namespace
}  // namespace engine
