// The content pipeline in-process: packaged-content folders ("files.txt", the version record,
// enciphered scripts), update packages (what goes in, and that unpacking one over the old
// content gives the new), and the faults that verify names.

#include "apps/pack/pack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "apps/pack/staged_folder.h"
#include "boot/unzipper.h"
#include "diagnostics/crypt_util.h"
#include "support/case_names.h"
#include "support/test_engine.h"

namespace {

// The cipher the tool is run with in these tests.
const CryptUtil& TestCipher() {
  // Configuring in a derived constructor lets the shared object be const. The static is built on
  // the first call, and all tests then use the same key and IV, so what one helper enciphers
  // another can decipher.
  struct Configured : CryptUtil {
    Configured() { Configure("Pk9Lm3Qz", "Iv7Xc2Bn"); }
  };
  static const Configured cipher;
  return cipher;
}

namespace fs = std::filesystem;
using engine::testing::TempDir;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Binary mode keeps the bytes exactly as stored, which the digest and size comparisons need. A
// file that cannot be opened reads as an empty string.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Failure comes back as a marker text rather than an empty string, so a comparison with the
// expected script fails and shows the reason.
std::string Decipher(const fs::path& file) {
  const std::string text = ReadText(file);
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const auto plain = TestCipher().Decrypt(&bytes);
  return plain ? std::string(plain->begin(), plain->end()) : "<does not decipher>";
}

// Gives the entry names in archive order, so callers can check the order as well. An archive that
// cannot be opened gives an empty list.
std::vector<std::string> ZipNames(const fs::path& file) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
  std::vector<std::string> names;
  if (archive == nullptr) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
  }
  // The archive was only read, so it is closed without writing anything back.
  zip_discard(archive);
  return names;
}

class PackTest : public ::testing::Test {
 protected:
  // A source tree: two scripts, a data file below lua/ and a bundle.
  void WriteSource(const std::string& root, const std::string& mainLua = "return 1") {
    dir.Write(root + "/lua/Main.lua", mainLua);
    dir.Write(root + "/lua/game/Table.lua", "local t = {} return t");
    dir.Write(root + "/lua/data/loading_tips.txt", "tips");
    // These 12 bytes matter to the fault table further down: its size and digest cases are worked
    // out from this length.
    dir.Write(root + "/bundles/ui.ab", "bundle bytes");
  }
  // Takes folder names relative to the temporary folder and returns the result unchecked, so that
  // tests of refusals can look at its errors.
  pack::ContentResult Build(const std::string& src, const std::string& out, int version) {
    pack::ContentOptions options;
    options.src = dir.path() / src;
    options.out = dir.path() / out;
    options.version = version;
    // A fixed time makes the version record predictable, so a test can compare its whole text.
    options.datetime = "2026-01-02 03:04:05";
    return pack::BuildContent(TestCipher(), options);
  }

  TempDir dir;
};

TEST_F(PackTest, ContentEnciphersScriptsCopiesTheRestAndListsEveryFile) {
  WriteSource("src");
  const pack::ContentResult result = Build("src", "out", 7);
  ASSERT_THAT(result.errors, IsEmpty());
  const fs::path out = dir.path() / "out";
  EXPECT_EQ(Decipher(out / "lua/Main.lua"), "return 1");
  EXPECT_EQ(Decipher(out / "lua/game/Table.lua"), "local t = {} return t");
  EXPECT_EQ(ReadText(out / "lua/data/loading_tips.txt"), "tips");
  EXPECT_EQ(ReadText(out / "bundles/ui.ab"), "bundle bytes");
  EXPECT_EQ(Decipher(out / "main_version.txt"),
            R"({"datetime":"2026-01-02 03:04:05","version":7})");
  // The record is written twice with the same bytes. Only the copy below lua/ is listed in the
  // manifest expected here; the one at the top is not.
  EXPECT_EQ(ReadText(out / "lua/main_version.txt"), ReadText(out / "main_version.txt"));

  // The manifest is rebuilt by hand in byte order of the paths, where capitals sort before small
  // letters: lua/Main.lua comes before lua/data, and lua/main_version.txt comes last.
  std::vector<std::string> expected;
  for (const char* path : {"bundles/ui.ab", "lua/Main.lua", "lua/data/loading_tips.txt",
                           "lua/game/Table.lua", "lua/main_version.txt"}) {
    // Digest and size are those of the packaged bytes, so for a script they describe the
    // enciphered file. The tips file is copied as it is, and its line ends in "|4".
    const std::string bytes = ReadText(out / path);
    expected.push_back(std::string(path) + "|" +
                       pack::Md5Hex(std::vector<std::uint8_t>(bytes.begin(), bytes.end())) + "|" +
                       std::to_string(bytes.size()));
  }
  std::string manifest;
  for (const std::string& line : expected) manifest += line + "\n";
  EXPECT_EQ(ReadText(out / "files.txt"), manifest);
  EXPECT_THAT(pack::Verify(TestCipher(), out), IsEmpty());
  // Files are looked for at every depth, because a leftover from an interrupted write could sit
  // beside any output file.
  for (const auto& item : fs::recursive_directory_iterator(out)) {
    EXPECT_NE(item.path().extension(), ".temp") << item.path();
  }
}

// The scripts folder itself maps to lua/, so scripts/Main.lua becomes out/lua/Main.lua with no
// "scripts" level in between. The source has no lua/ folder of its own here.
TEST_F(PackTest, AFolderOfScriptsBesideTheSourceGoesToLua) {
  dir.Write("assets/bundles/ui.ab", "bundle");
  dir.Write("scripts/Main.lua", "return 2");
  pack::ContentOptions options;
  options.src = dir.path() / "assets";
  options.scripts = dir.path() / "scripts";
  options.out = dir.path() / "out";
  options.version = 1;
  ASSERT_THAT(pack::BuildContent(TestCipher(), options).errors, IsEmpty());
  EXPECT_EQ(Decipher(dir.path() / "out/lua/Main.lua"), "return 2");
  EXPECT_THAT(pack::Verify(TestCipher(), dir.path() / "out"), IsEmpty());
}

// An output below the source would become part of what is being packed, so the build has to refuse
// it.
TEST_F(PackTest, ContentRefusesAnOutputInsideItsSource) {
  WriteSource("src");
  EXPECT_THAT(Build("src", "src/out", 1).errors, ElementsAre(HasSubstr("must not contain")));
}

// The names a folder holds, "/" separated, links not followed: what a build left behind.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(item.path(), folder).generic_string());
  }
  // Directory iteration has no defined order; sorting makes two listings comparable with ==.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(PackTest, LinksInsideTheSourceArePackedUnderTheirOwnNames) {
  dir.Write("src/lua/Main.lua", "return 1");
  dir.Write("src/shared/Util.lua", "return 'util'");
  dir.Write("src/shared/deep/Deep.lua", "return 'deep'");
  // A relative target is resolved from the folder holding the link: src/lua plus
  // ../shared/Util.lua is src/shared/Util.lua, still inside the source.
  fs::create_symlink("../shared/Util.lua", dir.path() / "src/lua/Util.lua");
  fs::create_directory_symlink("../shared/deep", dir.path() / "src/lua/deep");
  ASSERT_THAT(Build("src", "out", 1).errors, IsEmpty());
  const fs::path out = dir.path() / "out";
  // Scripts reached through a link under lua/ are enciphered like the others.
  EXPECT_EQ(Decipher(out / "lua/Util.lua"), "return 'util'");
  EXPECT_EQ(Decipher(out / "lua/deep/Deep.lua"), "return 'deep'");
  // The output must hold a copy of the file, as a relative link carried over would depend on what
  // lies around the output folder.
  EXPECT_FALSE(fs::is_symlink(out / "lua/Util.lua"));
  // The leading newline ties the match to the start of a manifest line, so the path listed must be
  // the link's own and not a longer one ending the same way.
  EXPECT_THAT(ReadText(out / "files.txt"), HasSubstr("\nlua/deep/Deep.lua|"));
  EXPECT_THAT(pack::Verify(TestCipher(), out), IsEmpty());
}

TEST_F(PackTest, LinksLeadingOutOfTheSourceAreRefusedAndNothingIsWritten) {
  struct Case {
    const char* link;    // below the source folder
    std::string target;  // as the link holds it
    bool folder;
    const char* fault;
  };
  // This file lies beside the source folders. From src1/lua, the target ../../victim/x.lua climbs
  // to the temporary folder and reaches it.
  dir.Write("victim/x.lua", "victim");
  const std::string victim = (dir.path() / "victim").string();
  const Case cases[] = {
      {"lua/Stolen.lua", "../../victim/x.lua", false, "a symbolic link leading outside"},
      {"escape.lua", victim + "/x.lua", false, "a symbolic link leading outside"},
      {"lua/away", "../../victim", true, "a symbolic link leading outside"},
      {"lua/gone.lua", "missing.lua", false, "a symbolic link to nothing"},
      {"lua/loop", "..", true, "a symbolic link back to a folder that holds it"},
  };
  // Each case gets a source and an output of its own, src1 with nested1/out and so on, so that no
  // case sees what another left behind.
  int n = 0;
  for (const Case& c : cases) {
    const std::string src = "src" + std::to_string(++n);
    // Besides giving the build a script, this creates the lua/ folder in which most of the links
    // are placed. The ".." link there leads back to the source folder, which holds the link
    // itself.
    dir.Write(src + "/lua/Main.lua", "return 1");
    const fs::path link = dir.path() / src / c.link;
    if (c.folder) {
      fs::create_directory_symlink(c.target, link);
    } else {
      fs::create_symlink(c.target, link);
    }
    // The output lies deeper than the source, so a name climbing out of the source would land
    // beside the output, in the folder holding it.
    const std::string out = "nested" + std::to_string(n) + "/out";
    // Exactly one error is expected, and it names the link by its path in the source, not by its
    // target.
    EXPECT_THAT(Build(src, out, 1).errors,
                ElementsAre(HasSubstr((dir.path() / src / c.link).string() + ": " + c.fault)))
        << c.link;
    // Even the folder above the output must be missing: the links have to be judged before any
    // folder is created.
    EXPECT_FALSE(fs::exists((dir.path() / out).parent_path())) << c.link;
    EXPECT_EQ(ReadText(dir.path() / "victim/x.lua"), "victim") << c.link;
  }
}

TEST_F(PackTest, AFailedBuildLeavesTheEarlierOutputAsItWas) {
  WriteSource("src");
  ASSERT_THAT(Build("src", "out", 1).errors, IsEmpty());
  // Only names are recorded here. The contents are covered by Verify further down, which compares
  // sizes and digests with the manifest.
  const std::vector<std::string> before = Listing(dir.path() / "out");
  // A file "lua" beside a folder of scripts: the build fails once it has written some files.
  dir.Write("broken/bundles/a.ab", "a");
  dir.Write("broken/lua", "a file where the scripts' folder goes");
  dir.Write("scripts/Main.lua", "return 2");
  pack::ContentOptions options;
  options.src = dir.path() / "broken";
  options.scripts = dir.path() / "scripts";
  options.out = dir.path() / "out";
  options.version = 2;
  // The message must name the path the user asked for, below out. Contains allows other errors to
  // stand beside it.
  EXPECT_THAT(pack::BuildContent(TestCipher(), options).errors,
              Contains(HasSubstr("cannot create " + (dir.path() / "out/lua").string() + ": ")));
  EXPECT_EQ(Listing(dir.path() / "out"), before);
  EXPECT_THAT(pack::Verify(TestCipher(), dir.path() / "out"), IsEmpty());
  std::string why;
  // Version 1, not the 2 of the failed build, shows that the old record is still in place along
  // with the old files.
  EXPECT_EQ(pack::ReadVersionRecord(TestCipher(), dir.path() / "out/main_version.txt", why), 1);
  // Nothing is left beside it either.
  for (const auto& item : fs::directory_iterator(dir.path())) {
    // A partly built folder would lie next to the output, so this looks at the temporary folder's
    // own entries and not below them.
    EXPECT_THAT(item.path().filename().string(), Not(HasSubstr("partial"))) << item.path();
  }

  // A successful build replaces the earlier output whole.
  dir.Write("out/stray.txt", "left by hand");
  ASSERT_THAT(Build("src", "out", 3).errors, IsEmpty());
  // The same source gives the same names, so equality with the first listing also proves that
  // stray.txt is gone.
  EXPECT_EQ(Listing(dir.path() / "out"), before);
  EXPECT_EQ(pack::ReadVersionRecord(TestCipher(), dir.path() / "out/main_version.txt", why), 3);
  // Made as any other folder is, not with a temporary folder's private mode.
  fs::create_directory(dir.path() / "plain");
  // Comparing with a folder made just now keeps the check independent of the umask the tests run
  // under.
  EXPECT_EQ(fs::status(dir.path() / "out").permissions(),
            fs::status(dir.path() / "plain").permissions());
}

TEST_F(PackTest, ContentWritesOnlyWhereNothingOfTheUsersIsInTheWay) {
  WriteSource("src");
  dir.Write("mine/notes.txt", "keep me");
  dir.Write("a-file", "keep me too");
  fs::create_directory(dir.path() / "empty");
  // Replacing an output removes what was in it, so a folder with files is accepted only if it is
  // recognisably an earlier package.
  EXPECT_THAT(Build("src", "mine", 1).errors,
              ElementsAre(HasSubstr("holds files but is not a packaged-content folder")));
  EXPECT_THAT(Listing(dir.path() / "mine"), ElementsAre("notes.txt"));
  EXPECT_THAT(Build("src", "a-file", 1).errors, ElementsAre(HasSubstr("is not a folder")));
  EXPECT_EQ(ReadText(dir.path() / "a-file"), "keep me too");
  // An existing folder is no obstacle in itself: with nothing in it there is nothing to lose.
  EXPECT_THAT(Build("src", "empty", 1).errors, IsEmpty());
  EXPECT_THAT(pack::Verify(TestCipher(), dir.path() / "empty"), IsEmpty());
}

TEST_F(PackTest, UpdateRefusesAPackageInsideNew) {
  WriteSource("v1");
  ASSERT_THAT(Build("v1", "new", 1).errors, IsEmpty());
  // The first path lies directly in NEW, the second in a subfolder that does not exist yet. Both
  // must be caught from the path alone.
  for (const char* zip : {"new/res.zip", "new/packages/res.zip"}) {
    const pack::UpdateResult result =
        pack::BuildUpdate(TestCipher(), dir.path() / "new", dir.path() / "new", dir.path() / zip);
    EXPECT_THAT(result.errors, ElementsAre(HasSubstr("must not lie inside NEW"))) << zip;
    EXPECT_FALSE(fs::exists(dir.path() / zip)) << zip;
  }
  // The refusal must come before the package's parent folder is made, or NEW would gain a folder
  // it did not have.
  EXPECT_FALSE(fs::exists(dir.path() / "new/packages"));
}

// The two sources differ in Main.lua and in the added new.ab, so the table script, the tips and
// ui.ab must stay out of the package. The record below lua/ goes in as well.
TEST_F(PackTest, UpdateHoldsTheChangedFilesAndTheNewRecord) {
  WriteSource("v1");
  WriteSource("v2", "return 2");
  dir.Write("v2/bundles/new.ab", "a new bundle");
  ASSERT_THAT(Build("v1", "old", 1).errors, IsEmpty());
  ASSERT_THAT(Build("v2", "new", 2).errors, IsEmpty());
  // The packages folder does not exist beforehand; building the update has to create it.
  const fs::path zip = dir.path() / "packages/res_2.zip";
  const pack::UpdateResult result =
      pack::BuildUpdate(TestCipher(), dir.path() / "old", dir.path() / "new", zip);
  ASSERT_THAT(result.errors, IsEmpty());
  EXPECT_THAT(result.files, ElementsAre("bundles/new.ab", "lua/Main.lua", "lua/main_version.txt"));
  // The archive is read back because result.files is only the tool's report of what it packed.
  EXPECT_THAT(ZipNames(zip), ElementsAre("bundles/new.ab", "lua/Main.lua", "lua/main_version.txt"));
  EXPECT_EQ(result.version, 2);
  EXPECT_EQ(result.oldVersion, 1);
  EXPECT_EQ(result.md5, pack::Md5File(zip));
  // A leftover temporary file would mean that the package was not moved to its final name.
  EXPECT_FALSE(fs::exists(zip.string() + ".temp"));

  // Unpacked over the old content's files, it gives the new content's.
  fs::copy(dir.path() / "old", dir.path() / "data", fs::copy_options::recursive);
  // The game's own unzipper is used, so the test covers the package as the program will really
  // unpack it. An empty Error after Run means success.
  Unzipper job(zip.string(), (dir.path() / "data").string());
  job.Run();
  ASSERT_EQ(job.Error, "");
  for (const auto& item : fs::recursive_directory_iterator(dir.path() / "new")) {
    if (!item.is_regular_file()) continue;
    const std::string relative = fs::relative(item.path(), dir.path() / "new").generic_string();
    // The package carries neither of these two, so the unpacked folder still has the old ones and
    // a comparison would fail.
    if (relative == "files.txt" || relative == "main_version.txt") continue;
    EXPECT_EQ(ReadText(dir.path() / "data" / relative), ReadText(item.path())) << relative;
  }
  std::string why;
  // The copy below lua/ is the one that travels in the package, so it moves from version 1 to 2.
  EXPECT_EQ(pack::ReadVersionRecord(TestCipher(), dir.path() / "data/lua/main_version.txt", why),
            2);
  EXPECT_THAT(pack::Verify(TestCipher(), dir.path() / "new"), IsEmpty());
}

TEST_F(PackTest, UpdateWithoutChangesStillCarriesTheRecord) {
  WriteSource("v1");
  ASSERT_THAT(Build("v1", "old", 3).errors, IsEmpty());
  // Comparing a folder with itself leaves no differing file, so the single entry below can only be
  // there because the record is always added.
  const pack::UpdateResult result = pack::BuildUpdate(TestCipher(), dir.path() / "old",
                                                      dir.path() / "old", dir.path() / "same.zip");
  ASSERT_THAT(result.errors, IsEmpty());
  EXPECT_THAT(result.files, ElementsAre("lua/main_version.txt"));
}

TEST_F(PackTest, UpdateNeedsTheNewRecord) {
  // These folders are written by hand instead of built, so neither has a version record and the
  // update cannot tell which version it leads to.
  dir.Write("new/lua/Main.lua", "return 1");
  dir.Write("old/lua/Main.lua", "return 1");
  const pack::UpdateResult result =
      pack::BuildUpdate(TestCipher(), dir.path() / "old", dir.path() / "new", dir.path() / "x.zip");
  EXPECT_THAT(result.errors, ElementsAre(HasSubstr("main_version.txt")));
  EXPECT_FALSE(fs::exists(dir.path() / "x.zip"));
}

TEST_F(PackTest, TheDevserverFragmentOffersThePackage) {
  // The text is compared exactly, including the two-space indent at each level and the absence of
  // a newline after the last brace.
  EXPECT_EQ(pack::DevserverFragment(4, "packages/res_4.zip"),
            "{\n  \"versions\": {\n    \"resources\": [\n      {\n        \"version\": 4,\n"
            "        \"package\": \"packages/res_4.zip\"\n      }\n    ]\n  }\n}");
}

// One way of spoiling a good package, with the complaint it must cause. The damage is done after
// the build, so each function may count on a complete "out" folder.
struct FaultCase {
  const char* name;
  std::function<void(const TempDir&)> damage;  // applied to the built folder "out"
  const char* fault;                           // part of the fault text
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// FaultCase. Without it, parameters would be printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

// The stream is a temporary, destroyed at the end of the statement, so the text is on file before
// Verify reads it.
void Append(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

// The bundle cases build on its 12 bytes. "other bytes!" is also 12 long, so only the digest can
// give it away, while appending "more" makes 16 and must be reported as a size fault. Keep those
// lengths when changing the texts.
const FaultCase kFaults[] = {
    {"a listed file is missing",
     [](const TempDir& d) { fs::remove(d.path() / "out/bundles/ui.ab"); },
     "bundles/ui.ab is missing"},
    {"a file was changed", [](const TempDir& d) { d.Write("out/bundles/ui.ab", "other bytes!"); },
     "bundles/ui.ab has the MD5"},
    {"a file changed its size but not... its size",
     [](const TempDir& d) { Append(d.path() / "out/bundles/ui.ab", "more"); },
     "bundles/ui.ab has 16 bytes, the manifest says 12"},
    {"a line without digest and size",
     [](const TempDir& d) { Append(d.path() / "out/files.txt", "bundles/ui.ab\n"); },
     "is not \"path|md5|size\""},
    {"a line leaving the folder",
     [](const TempDir& d) { Append(d.path() / "out/files.txt", "../secret|00|1\n"); },
     "'../secret' is not a path inside the folder"},
    {"no manifest", [](const TempDir& d) { fs::remove(d.path() / "out/files.txt"); },
     "files.txt: missing"},
    {"no version record", [](const TempDir& d) { fs::remove(d.path() / "out/main_version.txt"); },
     "main_version.txt: cannot read"},
    {"a record that is not enciphered",
     [](const TempDir& d) { d.Write("out/main_version.txt", R"({"version": 1})"); },
     "does not decipher"},
    {"a record that is not a record",
     [](const TempDir& d) {
       // Valid JSON whose version is a string instead of a number. It is enciphered properly so
       // that Verify gets past deciphering and has to judge the content.
       const std::string json = R"({"version": "one"})";
       const std::vector<std::uint8_t> plain(json.begin(), json.end());
       const auto bytes = TestCipher().Encrypt(&plain);
       d.Write("out/main_version.txt", std::string(bytes->begin(), bytes->end()));
     },
     "not a version record"},
    {"a script that is not enciphered",
     [](const TempDir& d) { d.Write("out/lua/Plain.lua", "return 1"); },
     "lua/Plain.lua: does not decipher"},
    {"a file that is not listed", [](const TempDir& d) { d.Write("out/bundles/extra.ab", "x"); },
     "bundles/extra.ab: not listed in files.txt"},
    {"a pack that never completed",
     [](const TempDir& d) { d.Write(std::string("out/") + pack::kIncompleteMarker, ""); },
     "a pack that never completed"},
    {"a script that does not compile",
     [](const TempDir& d) {
       const std::string source = "function broken( return end";
       const std::vector<std::uint8_t> plain(source.begin(), source.end());
       const auto bytes = TestCipher().Encrypt(&plain);
       d.Write("out/lua/game/Broken.lua", std::string(bytes->begin(), bytes->end()));
     },
     "lua/game/Broken.lua: does not compile: lua/game/Broken.lua:1:"},
};

// PackTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class VerifyFault : public PackTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(VerifyFault, IsNamed) {
  const FaultCase& c = GetParam();
  WriteSource("src");
  ASSERT_THAT(Build("src", "out", 1).errors, IsEmpty());
  // The untouched package must pass first; otherwise a fault found afterwards could not be put
  // down to the damage.
  ASSERT_THAT(pack::Verify(TestCipher(), dir.path() / "out"), IsEmpty());
  c.damage(dir);
  // One damage may cause several faults, so only the presence of the expected one is checked.
  // Broken.lua, for example, is also absent from files.txt.
  EXPECT_THAT(pack::Verify(TestCipher(), dir.path() / "out"), Contains(HasSubstr(c.fault)));
}

// Each row of kFaults becomes a test of its own with a fresh temporary folder, so the damages
// cannot add up.
INSTANTIATE_TEST_SUITE_P(Damage, VerifyFault, ::testing::ValuesIn(kFaults),
                         engine::testing::PrintedCaseName());

TEST_F(PackTest, EncryptAndDecryptAreInverse) {
  // The text is 21 bytes in UTF-8: three characters of 3 bytes, a newline and 11 letters and
  // spaces. The round trip thus covers bytes above 0x7F and an odd length.
  dir.Write("plain.txt", "第一行\nsecond line");
  // EncryptFile and DecryptFile return an empty string on success and the error text otherwise.
  ASSERT_EQ(pack::EncryptFile(TestCipher(), dir.path() / "plain.txt", dir.path() / "cipher.bin"),
            "");
  // Without this check, two functions that merely copied the file would pass as inverses.
  EXPECT_NE(ReadText(dir.path() / "cipher.bin"), ReadText(dir.path() / "plain.txt"));
  ASSERT_EQ(pack::DecryptFile(TestCipher(), dir.path() / "cipher.bin", dir.path() / "back.txt"),
            "");
  EXPECT_EQ(ReadText(dir.path() / "back.txt"), "第一行\nsecond line");
  // The readable text is passed off as ciphertext. The failure must come back as a message and
  // leave no output file behind.
  EXPECT_THAT(pack::DecryptFile(TestCipher(), dir.path() / "plain.txt", dir.path() / "bad.txt"),
              HasSubstr("cannot decipher"));
  EXPECT_FALSE(fs::exists(dir.path() / "bad.txt"));
  EXPECT_THAT(pack::EncryptFile(TestCipher(), dir.path() / "missing", dir.path() / "x"),
              HasSubstr("cannot read"));
}

}  // namespace
