// The script file search rules of the binding layer's file utility and the game's loader, which
// reads packaged and plain files and deciphers them.

#include "script/lua_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "diagnostics/crypt_util.h"
#include "platform/script/lua_file_utils.h"
#include "platform/script/script_error.h"
#include "script_host_support.h"
#include "support/case_names.h"
#include "support/test_engine.h"

namespace {

using engine::LuaFileUtils;
using engine::testing::TestEngine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A file utility over a made-up file system.
class FakeFiles : public LuaFileUtils {
 public:
  // Paths in the set stand for existing files and must be spelled exactly as the search builds
  // them, with forward slashes and the extension.
  std::set<std::string> files;

 protected:
  // The match is character for character, so a wrongly joined separator or a changed letter case
  // shows up as a missing file.
  bool FileExists(const std::string& path) const override { return files.contains(path); }
};

struct SearchPathCase {
  const char* path;
  const char* pattern;  // null: refused
};

TEST(LuaFileUtilsTest, AddSearchPathNormalisesFullPathsAndRefusesOthers) {
  const SearchPathCase cases[] = {
      {"/data/lua", "/data/lua/?.lua"},
      {"/data/lua/", "/data/lua/?.lua"},
      {"C:\\game\\lua", "C:/game/lua/?.lua"},
      {"\\\\share\\lua\\", "//share/lua/?.lua"},
      {"jar:file:///app/base.apk!/assets/lua", "jar:file:///app/base.apk!/assets/lua/?.lua"},
      {"lua", nullptr},
      {"./lua", nullptr},
      {"C:lua", nullptr},
      {"file:///data/lua", nullptr},
      {"", nullptr},
  };
  // Each case gets its own utility, so a pattern added by one case cannot satisfy or spoil the
  // list expected by the next.
  for (const SearchPathCase& c : cases) {
    LuaFileUtils files;
    if (c.pattern == nullptr) {
      // A try block is used instead of EXPECT_THROW because the message is checked as well: "lua"
      // must give "lua is not a full path". For the empty path the message starts with the space.
      try {
        files.AddSearchPath(c.path);
        ADD_FAILURE() << "accepted " << c.path;
      } catch (const engine::ScriptError& e) {
        EXPECT_EQ(std::string(e.what()), std::string(c.path) + " is not a full path");
      }
      // A refusal must leave the list as it was, not add a half-normalised pattern before
      // throwing.
      EXPECT_TRUE(files.searchPatterns().empty()) << c.path;
    } else {
      files.AddSearchPath(c.path);
      EXPECT_THAT(files.searchPatterns(), ElementsAre(c.pattern)) << c.path;
    }
  }
}

TEST(LuaFileUtilsTest, APatternIsAddedOnceAndTheOrderOfFirstAdditionStays) {
  LuaFileUtils files;
  files.AddSearchPath("/b/lua");
  files.AddSearchPath("/a/lua");
  // The trailing slash here and the backslashes in the next call both normalise to "/b/lua/?.lua",
  // which is already present. Four calls therefore leave two patterns, and "/b/lua" keeps its
  // place before "/a/lua".
  files.AddSearchPath("/b/lua/");
  files.AddSearchPath("\\b\\lua");
  EXPECT_THAT(files.searchPatterns(), ElementsAre("/b/lua/?.lua", "/a/lua/?.lua"));
}

struct FindCase {
  const char* name;
  std::optional<std::string> found;
};

TEST(LuaFileUtilsTest, FindFileSearchesThePatternsInOrder) {
  FakeFiles files;
  files.AddSearchPath("/data/lua");
  files.AddSearchPath("/content/lua");
  // a/b.lua lies under both directories so that the order of the patterns can be observed, while
  // Main.lua and only.lua each lie under one.
  files.files = {"/data/lua/Main.lua", "/data/lua/a/b.lua", "/content/lua/a/b.lua",
                 "/content/lua/only.lua"};
  const FindCase cases[] = {
      {"", std::nullopt},
      {"Main.lua", "/data/lua/Main.lua"},
      {"Main", "/data/lua/Main.lua"},
      {"a/b", "/data/lua/a/b.lua"},       // in both: the first pattern wins
      {"only", "/content/lua/only.lua"},  // only in the second
      {"missing", std::nullopt},
      // Full paths are taken as they are, with ".lua" added when missing; no search.
      {"/else/x", "/else/x.lua"},
      {"/else/x.lua", "/else/x.lua"},
      {"C:/else/x", "C:/else/x.lua"},
      {"jar:file:///app/base.apk!/assets/lua/m", "jar:file:///app/base.apk!/assets/lua/m.lua"},
  };
  for (const FindCase& c : cases) EXPECT_EQ(files.FindFile(c.name), c.found) << c.name;
}

TEST(LuaFileUtilsTest, APackagedCandidateIsTakenWithoutAnExistenceCheck) {
  FakeFiles files;
  files.AddSearchPath("/data/lua");
  files.AddSearchPath("jar:file:///app/base.apk!/assets/lua");
  files.AddSearchPath("/late/lua");
  // later.lua does exist under the third directory, so the jar path expected for "later" below
  // shows that the search ended at the packaged pattern and did not go on.
  files.files = {"/data/lua/shared.lua", "/late/lua/later.lua"};
  EXPECT_EQ(files.FindFile("shared"), "/data/lua/shared.lua");
  EXPECT_EQ(files.FindFile("pkg/only"), "jar:file:///app/base.apk!/assets/lua/pkg/only.lua");
  // Nothing after a packaged pattern is reached.
  EXPECT_EQ(files.FindFile("later"), "jar:file:///app/base.apk!/assets/lua/later.lua");
}

TEST(LuaFileUtilsTest, ChunkNamesStartAtTheSearchDirectorysOwnName) {
  LuaFileUtils files;
  files.AddSearchPath("/data/myplugins/tessel/lua");
  files.AddSearchPath("jar:file:///app/base.apk!/assets/lua");
  files.AddSearchPath("/dev/MyPlugins/Tessel/Glue/Lua");
  // The part of the path before the search directory's last component is cut off, so
  // "/data/myplugins/tessel/lua/a/b.lua" loses "/data/myplugins/tessel/". The letter case stays as
  // written, which is why the third pattern gives "Lua/x.lua".
  const std::pair<const char*, const char*> cases[] = {
      {"/data/myplugins/tessel/lua/Main.lua", "lua/Main.lua"},
      {"/data/myplugins/tessel/lua/a/b.lua", "lua/a/b.lua"},
      {"jar:file:///app/base.apk!/assets/lua/Main.lua", "lua/Main.lua"},
      {"/dev/MyPlugins/Tessel/Glue/Lua/x.lua", "Lua/x.lua"},
      // Outside every pattern: the last two components.
      {"/some/where/else/x.lua", "else/x.lua"},
      {"/x.lua", "x.lua"},
  };
  for (const auto& [path, chunk] : cases) EXPECT_EQ(files.ChunkName(path), chunk) << path;
}

struct PlatformCase {
  engine::Platform platform;
  bool deciphers;
};

// GoogleTest finds this function through the parameter's namespace and prints the platform's name
// instead of the raw bytes of the struct.
void PrintTo(const PlatformCase& c, std::ostream* os) {
  *os << engine::PlatformName(c.platform);
}

class LuaLoaderTest : public ::testing::TestWithParam<PlatformCase> {
 protected:
  void SetUp() override {
    script_testing::ConfigureCipher(*engine);
    script_testing::WriteBytes(scripts / "Enciphered.lua",
                               script_testing::Encipher("return 'deciphered'"));
    script_testing::WriteBytes(scripts / "Plain.lua",
                               {'r', 'e', 't', 'u', 'r', 'n', ' ', '1', '2', '3', '4', '5'});
    loader.AddSearchPath(scripts.string());
  }
  // Static, because it is called from the initialiser of the engine member, before the fixture is
  // fully built.
  static engine::EngineConfig Config(engine::Platform platform) {
    engine::EngineConfig config;
    config.application.platform = platform;
    return config;
  }

  // The order of these members matters: the script folder, the loader and the log capture are all
  // made from the engine, and they are destroyed before it in reverse order.
  TestEngine engine{Config(GetParam().platform)};
  std::filesystem::path scripts = engine.dir.path() / "scripts" / "lua";
  LuaLoader loader{*engine};
  script_testing::LogCapture log{engine->log()};
};

// The marker keeps a file that was not read apart from one that was read and is empty, and it
// makes a failed comparison readable.
std::string Text(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<nothing>";
}

TEST_P(LuaLoaderTest, DeciphersOnEveryPlatformButTheEditor) {
  if (GetParam().deciphers) {
    EXPECT_EQ(Text(loader.ReadFile("Enciphered")), "return 'deciphered'");
    // Plain bytes do not decipher (12 bytes are no whole cipher block): treated as missing.
    EXPECT_EQ(Text(loader.ReadFile("Plain")), "<nothing>");
    // Of the two reads so far only the plain file adds an error. "Missing" is read after this
    // check, so it cannot affect the count.
    EXPECT_EQ(log.errors().size(), 1u);  // the cipher's reason
  } else {
    // In the editor the bytes come back exactly as stored, so a plain script is usable there.
    EXPECT_EQ(Text(loader.ReadFile("Plain.lua")), "return 12345");
    EXPECT_TRUE(log.errors().empty());
  }
  EXPECT_EQ(Text(loader.ReadFile("Missing")), "<nothing>");
  // Nothing names the key or the IV.
  for (const std::string& line : log.lines) {
    // On the deciphering platforms the captured lines include the cipher's error for the plain
    // file, which is where key material could slip into the text.
    EXPECT_THAT(line, ::testing::Not(HasSubstr(script_testing::kTestKey)));
    EXPECT_THAT(line, ::testing::Not(HasSubstr(script_testing::kTestIv)));
  }
}

INSTANTIATE_TEST_SUITE_P(Platforms, LuaLoaderTest,
                         ::testing::Values(PlatformCase{engine::Platform::DesktopPlayer, true},
                                           PlatformCase{engine::Platform::Android, true},
                                           PlatformCase{engine::Platform::IPhone, true},
                                           PlatformCase{engine::Platform::DesktopEditor, false}),
                         engine::testing::PrintedCaseName());

TEST(LuaLoaderPackageTest, ReadsAPackagedScriptThatNoFileSystemCheckSees) {
  engine::EngineConfig config;
  config.application.platform = engine::Platform::Android;
  TestEngine engine(config);
  script_testing::ConfigureCipher(*engine);
  const std::string package = engine->application().dataPath();  // <content>/base.apk
  script_testing::MakePackage(package,
                              {{"assets/lua/pkg/only.lua", script_testing::Encipher("return 7")}});
  LuaLoader loader(*engine);
  loader.AddSearchPath("jar:file://" + package + "!/assets/lua");
  EXPECT_EQ(Text(loader.ReadFile("pkg/only")), "return 7");
  // A packaged candidate is chosen without an existence check, so a missing entry is noticed when
  // the package is read and must end as no bytes.
  EXPECT_EQ(Text(loader.ReadFile("pkg/missing")), "<nothing>");
}

}  // namespace
