// The real pusher-pack program: content, bundles, update (its printed MD5 and devserver
// fragment), verify and the exit codes, with the key and IV kept out of everything it prints.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "apps/pack/pack.h"
#include "support/case_names.h"
#include "support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

// SetUp writes both values into settings.json and ExpectNoSecrets searches the tool's output for
// them, so a value changed in one of the two places alone would make the search meaningless.
constexpr const char* kKey = "Bk4Ny8Wq";
constexpr const char* kIv = "Bi2Vz6Ct";

// The status stays -1 when the program could not be started or did not exit normally. No test
// expects -1, so such a run fails on its status.
struct Outcome {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Runs the real program through the shell and waits for it. The shell splits the arguments at
// spaces, so a path with a space or a shell character in it would arrive broken. popen captures
// standard output alone, which is why 2>&1 joins the error stream to it.
Outcome Pack(const std::string& arguments) {
  Outcome run;
  const std::string command = std::string(PUSHER_PACK_BINARY) + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  // Reads to the end of the stream before pclose, so a long output cannot block the program on a
  // full pipe. The buffer has no terminating zero, hence the append by count.
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.output.append(buffer.data(), n);
  const int raw = ::pclose(pipe);
  // WEXITSTATUS has a meaning only after a normal exit, so that is tested first.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

class PackBinaryTest : public ::testing::Test {
 protected:
  // Leaves the whole option, "--settings" and its path, in the settings member, so a test adds the
  // cipher to a command by appending one string.
  void SetUp() override {
    dir.Write("settings.json",
              std::string(R"({"cipher": {"key": ")") + kKey + R"(", "iv": ")" + kIv + R"("}})");
    settings = "--settings " + (dir.path() / "settings.json").string();
  }
  std::string P(const std::string& relative) const { return (dir.path() / relative).string(); }
  // Looks at the one run it is given, so a test calls it for the run whose output matters. The
  // checks are EXPECTs and let the test go on.
  void ExpectNoSecrets(const Outcome& run) const {
    EXPECT_THAT(run.output, Not(HasSubstr(kKey)));
    EXPECT_THAT(run.output, Not(HasSubstr(kIv)));
  }

  TempDir dir;
  std::string settings;
};

// Follows a release through: two content folders, the update package between them, then verify on
// the newer one. Of the source files only lua/Main.lua differs between v1 and v2.
TEST_F(PackBinaryTest, UpdateThenVerify) {
  dir.Write("v1/lua/Main.lua", "return 1");
  dir.Write("v1/bundles/a.ab", "a");
  dir.Write("v2/lua/Main.lua", "return 2");
  dir.Write("v2/bundles/a.ab", "a");
  Outcome run = Pack("content " + P("v1") + " " + P("old") + " --version 1 " + settings);
  ASSERT_EQ(run.status, 0) << run.output;
  run = Pack("content " + P("v2") + " " + P("new") + " --version 2 " + settings);
  ASSERT_EQ(run.status, 0) << run.output;

  run = Pack("update " + P("old") + " " + P("new") + " " + P("res_2.zip") + " " + settings);
  ASSERT_EQ(run.status, 0) << run.output;
  // The MD5 is taken again from the file on disk, so the printed value is compared with what was
  // really written. It is asserted before it is dereferenced.
  const std::optional<std::string> md5 = pack::Md5File(dir.path() / "res_2.zip");
  ASSERT_TRUE(md5);
  EXPECT_THAT(run.output, HasSubstr("md5: " + *md5 + "\n"));
  EXPECT_THAT(run.output, HasSubstr("files: 2\n"));
  EXPECT_THAT(run.output, HasSubstr(R"("package": "packages/res_2.zip")"));
  EXPECT_THAT(run.output, HasSubstr(R"("version": 2)"));
  ExpectNoSecrets(run);

  run = Pack("verify " + P("new") + " " + settings);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("ok"));

  // Both faults are made after a passing verify. The changed bundle no longer matches its line in
  // files.txt, the first one there, and the added script was never enciphered. Verify has to
  // report both and not stop at the first.
  dir.Write("new/bundles/a.ab", "changed");
  dir.Write("new/lua/Bad.lua", "not enciphered");
  run = Pack("verify " + P("new") + " " + settings);
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.output, HasSubstr("verify: files.txt:1: bundles/a.ab has the MD5"));
  EXPECT_THAT(run.output, HasSubstr("verify: lua/Bad.lua: does not decipher"));
  ExpectNoSecrets(run);
}

// No --settings is passed to content, so the cipher has to come from the source folder. Verify
// then runs with the fixture's settings, which hold the same key and IV, and passes only if
// content used them.
TEST_F(PackBinaryTest, ContentReadsTheSourcesSettingsAndDoesNotShipThem) {
  dir.Write("src/settings.json",
            std::string(R"({"cipher": {"key": ")") + kKey + R"(", "iv": ")" + kIv + R"("}})");
  dir.Write("src/lua/Main.lua", "return 1");
  const Outcome run = Pack("content " + P("src") + " " + P("out") + " --version 5");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(fs::exists(dir.path() / "out/settings.json"));
  EXPECT_EQ(Pack("verify " + P("out") + " " + settings).status, 0);
}

TEST_F(PackBinaryTest, BundlesAloneAndInsideContentThenVerify) {
  dir.Write("bundles/common/bundle.json", "{}");
  dir.Write("bundles/common/Game.mixer.json", R"({"groups": {"name": "Master"}})");
  dir.Write("bundles/ui/hall/bundle.json", R"({"dependencies": ["common.bundle"]})");
  dir.Write("bundles/ui/hall/Hall.json",
            R"({"name": "Hall", "components": [{"type": "RectTransform"}]})");
  Outcome run = Pack("bundles " + P("bundles") + " " + P("packed"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("2 bundles and the manifest bundle StreamingAssets"));
  for (const char* path : {"common.bundle", "ui/hall.bundle", "StreamingAssets"})
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "packed" / path)) << path;

  dir.Write("src/lua/Main.lua", "return 1");
  // --bundles takes the bundle sources, not the folder packed above.
  run = Pack("content " + P("src") + " " + P("out") + " --version 1 --bundles " + P("bundles") +
             " " + settings);
  ASSERT_EQ(run.status, 0) << run.output;
  std::ifstream listing(dir.path() / "out/files.txt");
  const std::string files((std::istreambuf_iterator<char>(listing)),
                          std::istreambuf_iterator<char>());
  // The leading line break pins the name to the start of a line. StreamingAssets is matched
  // without one because it sorts before the lowercase names and so stands on the first line.
  EXPECT_THAT(files, HasSubstr("\nui/hall.bundle|"));
  EXPECT_THAT(files, HasSubstr("StreamingAssets|"));
  run = Pack("verify " + P("out") + " " + settings);
  EXPECT_EQ(run.status, 0) << run.output;

  dir.Write("out/common.bundle", "not a bundle");
  run = Pack("verify " + P("out") + " " + settings);
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.output, HasSubstr("verify: common.bundle: does not open"));

  // The template has lost its name. The error must give the path of the source file, and the
  // output folder must not even be created.
  dir.Write("bundles/ui/hall/Hall.json", R"({"components": []})");
  run = Pack("bundles " + P("bundles") + " " + P("packed2"));
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.output,
              HasSubstr("bundles: " + P("bundles/ui/hall/Hall.json") + ": does not load"));
  EXPECT_FALSE(fs::exists(dir.path() / "packed2"));
  ExpectNoSecrets(run);
}

// The arguments may also hold {F}, an existing plain file, and {D}, the temporary folder. The
// output is a part of the expected text, not the whole of it.
struct UsageCase {
  const char* name;
  std::string arguments;  // "{S}" stands for the settings option
  int status;
  const char* output;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// raw bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

// Exit codes: 1 for the command line, 2 for the input, the settings and the work.
const UsageCase kUsage[] = {
    {"no command", "", 1, "A subcommand is required"},
    {"a word that is no command", "cipher {F} {F}.out", 1,
     "cipher is not a subcommand; the subcommands are init, content, bundles, update, encrypt, "
     "decrypt, verify"},
    {"content without its version", "content a b {S}", 1, "--version is required"},
    {"a resource version below 1", "content {D} {D}.out --version -1 {S}", 1,
     "--version: the resource version must be 1 or more, not -1"},
    {"a resource version of 0", "content {D} {D}.out --version 0 {S}", 1, "must be 1 or more"},
    {"bundles without an output", "bundles a", 1, "OUT is required"},
    {"the program's version", "--version", 0, "pusher-pack " PUSHER_VERSION "\n"},
    {"the settings' default in the help", "content --help", 0,
     "cipher.key and cipher.iv (default: SRC/settings.json)"},
    {"content from a missing folder", "content /nonexistent/src {D}.out --version 1", 2,
     "content: SRC /nonexistent/src: no such folder"},
    {"content from a file", "content {F} {D}.out --version 1 {S}", 2, "plain.txt: not a folder"},
    {"bundles from a missing folder", "bundles /nonexistent/src {F}.out", 2,
     "SRC /nonexistent/src: no such folder"},
    {"settings without a cipher", "verify {D} --settings /nonexistent/settings.json", 2,
     "cannot open settings file"},
    {"a missing folder to verify", "verify /nonexistent/dir {S}", 2,
     "DIR /nonexistent/dir: no such folder"},
    {"a package inside NEW", "update {D} {D} {D}/res.zip {S}", 2, "must not lie inside NEW"},
    {"decrypting a file that is not enciphered", "decrypt {F} {F}.out {S}", 2, "cannot decipher"},
};

// PackBinaryTest is a plain fixture, so the parameter comes from WithParamInterface as a second
// base.
class PackUsage : public PackBinaryTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(PackUsage, ExitsWithItsStatus) {
  const UsageCase& c = GetParam();
  dir.Write("plain.txt", "plain");
  std::string arguments = c.arguments;
  // Replaces one placeholder per round until none is left, so "update {D} {D} {D}/res.zip {S}"
  // takes three rounds for {D}. The 3 is the length of a placeholder. The inserted text must not
  // contain the placeholder itself, or the loop would not end.
  for (std::size_t at; (at = arguments.find("{S}")) != std::string::npos;) {
    arguments.replace(at, 3, settings);
  }
  for (std::size_t at; (at = arguments.find("{F}")) != std::string::npos;) {
    arguments.replace(at, 3, P("plain.txt"));
  }
  for (std::size_t at; (at = arguments.find("{D}")) != std::string::npos;) {
    arguments.replace(at, 3, dir.path().string());
  }
  const Outcome run = Pack(arguments);
  EXPECT_EQ(run.status, c.status) << run.output;
  EXPECT_THAT(run.output, HasSubstr(c.output));
  // Failing commands are checked too, since an error message could quote the settings.
  ExpectNoSecrets(run);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, PackUsage, ::testing::ValuesIn(kUsage),
                         engine::testing::PrintedCaseName());

}  // namespace
