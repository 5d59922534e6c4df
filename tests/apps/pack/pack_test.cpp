// The content pipeline in-process: packaged-content folders ("files.txt", the version record,
// enciphered scripts), update packages (what goes in, and that unpacking one over the old
// content gives the new), and the faults that verify names.

#include "apps/pack/pack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "boot/unzipper.h"
#include "diagnostics/crypt_util.h"
#include "support/case_names.h"
#include "support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::TempDir;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Decipher(const fs::path& file) {
  const std::string text = ReadText(file);
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const auto plain = CryptUtil::Decrypt(&bytes);
  return plain ? std::string(plain->begin(), plain->end()) : "<does not decipher>";
}

std::vector<std::string> ZipNames(const fs::path& file) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
  std::vector<std::string> names;
  if (archive == nullptr) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
  }
  zip_discard(archive);
  return names;
}

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CryptUtil::Configure("Pk9Lm3Qz", "Iv7Xc2Bn")); }
  void TearDown() override { CryptUtil::ClearConfiguration(); }

  // A source tree: two scripts, a data file below lua/ and a bundle.
  void WriteSource(const std::string& root, const std::string& mainLua = "return 1") {
    dir.Write(root + "/lua/Main.lua", mainLua);
    dir.Write(root + "/lua/game/Table.lua", "local t = {} return t");
    dir.Write(root + "/lua/data/loading_tips.txt", "tips");
    dir.Write(root + "/bundles/ui.ab", "bundle bytes");
  }
  pack::ContentResult Build(const std::string& src, const std::string& out, int version) {
    pack::ContentOptions options;
    options.src = dir.path() / src;
    options.out = dir.path() / out;
    options.version = version;
    options.datetime = "2026-01-02 03:04:05";
    return pack::BuildContent(options);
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
  EXPECT_EQ(ReadText(out / "lua/main_version.txt"), ReadText(out / "main_version.txt"));

  std::vector<std::string> expected;
  for (const char* path : {"bundles/ui.ab", "lua/Main.lua", "lua/data/loading_tips.txt",
                           "lua/game/Table.lua", "lua/main_version.txt"}) {
    const std::string bytes = ReadText(out / path);
    expected.push_back(std::string(path) + "|" +
                       pack::Md5Hex(std::vector<std::uint8_t>(bytes.begin(), bytes.end())) + "|" +
                       std::to_string(bytes.size()));
  }
  std::string manifest;
  for (const std::string& line : expected) manifest += line + "\n";
  EXPECT_EQ(ReadText(out / "files.txt"), manifest);
  EXPECT_THAT(pack::Verify(out), IsEmpty());
  for (const auto& item : fs::recursive_directory_iterator(out)) {
    EXPECT_NE(item.path().extension(), ".temp") << item.path();
  }
}

TEST_F(PackTest, AFolderOfScriptsBesideTheSourceGoesToLua) {
  dir.Write("assets/bundles/ui.ab", "bundle");
  dir.Write("scripts/Main.lua", "return 2");
  pack::ContentOptions options;
  options.src = dir.path() / "assets";
  options.scripts = dir.path() / "scripts";
  options.out = dir.path() / "out";
  options.version = 1;
  ASSERT_THAT(pack::BuildContent(options).errors, IsEmpty());
  EXPECT_EQ(Decipher(dir.path() / "out/lua/Main.lua"), "return 2");
  EXPECT_THAT(pack::Verify(dir.path() / "out"), IsEmpty());
}

TEST_F(PackTest, ContentRefusesAnOutputInsideItsSource) {
  WriteSource("src");
  EXPECT_THAT(Build("src", "src/out", 1).errors, ElementsAre(HasSubstr("must not contain")));
}

TEST_F(PackTest, UpdateHoldsTheChangedFilesAndTheNewRecord) {
  WriteSource("v1");
  WriteSource("v2", "return 2");
  dir.Write("v2/bundles/new.ab", "a new bundle");
  ASSERT_THAT(Build("v1", "old", 1).errors, IsEmpty());
  ASSERT_THAT(Build("v2", "new", 2).errors, IsEmpty());
  const fs::path zip = dir.path() / "packages/res_2.zip";
  const pack::UpdateResult result = pack::BuildUpdate(dir.path() / "old", dir.path() / "new", zip);
  ASSERT_THAT(result.errors, IsEmpty());
  EXPECT_THAT(result.files, ElementsAre("bundles/new.ab", "lua/Main.lua", "lua/main_version.txt"));
  EXPECT_THAT(ZipNames(zip), ElementsAre("bundles/new.ab", "lua/Main.lua", "lua/main_version.txt"));
  EXPECT_EQ(result.version, 2);
  EXPECT_EQ(result.oldVersion, 1);
  EXPECT_EQ(result.md5, pack::Md5File(zip));
  EXPECT_FALSE(fs::exists(zip.string() + ".temp"));

  // Unpacked over the old content's files, it gives the new content's.
  fs::copy(dir.path() / "old", dir.path() / "data", fs::copy_options::recursive);
  Unzipper job(zip.string(), (dir.path() / "data").string());
  job.Run();
  ASSERT_EQ(job.Error, "");
  for (const auto& item : fs::recursive_directory_iterator(dir.path() / "new")) {
    if (!item.is_regular_file()) continue;
    const std::string relative = fs::relative(item.path(), dir.path() / "new").generic_string();
    if (relative == "files.txt" || relative == "main_version.txt") continue;
    EXPECT_EQ(ReadText(dir.path() / "data" / relative), ReadText(item.path())) << relative;
  }
  std::string why;
  EXPECT_EQ(pack::ReadVersionRecord(dir.path() / "data/lua/main_version.txt", why), 2);
  EXPECT_THAT(pack::Verify(dir.path() / "new"), IsEmpty());
}

TEST_F(PackTest, UpdateWithoutChangesStillCarriesTheRecord) {
  WriteSource("v1");
  ASSERT_THAT(Build("v1", "old", 3).errors, IsEmpty());
  const pack::UpdateResult result =
      pack::BuildUpdate(dir.path() / "old", dir.path() / "old", dir.path() / "same.zip");
  ASSERT_THAT(result.errors, IsEmpty());
  EXPECT_THAT(result.files, ElementsAre("lua/main_version.txt"));
}

TEST_F(PackTest, UpdateNeedsTheNewRecord) {
  dir.Write("new/lua/Main.lua", "return 1");
  dir.Write("old/lua/Main.lua", "return 1");
  const pack::UpdateResult result =
      pack::BuildUpdate(dir.path() / "old", dir.path() / "new", dir.path() / "x.zip");
  EXPECT_THAT(result.errors, ElementsAre(HasSubstr("main_version.txt")));
  EXPECT_FALSE(fs::exists(dir.path() / "x.zip"));
}

TEST_F(PackTest, TheDevserverFragmentOffersThePackage) {
  EXPECT_EQ(pack::DevserverFragment(4, "packages/res_4.zip"),
            "{\n  \"versions\": {\n    \"resources\": [\n      {\n        \"version\": 4,\n"
            "        \"package\": \"packages/res_4.zip\"\n      }\n    ]\n  }\n}");
}

struct FaultCase {
  const char* name;
  std::function<void(const TempDir&)> damage;  // applied to the built folder "out"
  const char* fault;                           // part of the fault text
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

void Append(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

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
       const std::string json = R"({"version": "one"})";
       const std::vector<std::uint8_t> plain(json.begin(), json.end());
       const auto bytes = CryptUtil::Encrypt(&plain);
       d.Write("out/main_version.txt", std::string(bytes->begin(), bytes->end()));
     },
     "not a version record"},
    {"a script that is not enciphered",
     [](const TempDir& d) { d.Write("out/lua/Plain.lua", "return 1"); },
     "lua/Plain.lua: does not decipher"},
    {"a script that does not compile",
     [](const TempDir& d) {
       const std::string source = "function broken( return end";
       const std::vector<std::uint8_t> plain(source.begin(), source.end());
       const auto bytes = CryptUtil::Encrypt(&plain);
       d.Write("out/lua/game/Broken.lua", std::string(bytes->begin(), bytes->end()));
     },
     "lua/game/Broken.lua: does not compile: lua/game/Broken.lua:1:"},
};

class VerifyFault : public PackTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(VerifyFault, IsNamed) {
  const FaultCase& c = GetParam();
  WriteSource("src");
  ASSERT_THAT(Build("src", "out", 1).errors, IsEmpty());
  ASSERT_THAT(pack::Verify(dir.path() / "out"), IsEmpty());
  c.damage(dir);
  EXPECT_THAT(pack::Verify(dir.path() / "out"), Contains(HasSubstr(c.fault)));
}

INSTANTIATE_TEST_SUITE_P(Damage, VerifyFault, ::testing::ValuesIn(kFaults),
                         engine::testing::PrintedCaseName());

TEST_F(PackTest, EncryptAndDecryptAreInverse) {
  dir.Write("plain.txt", "第一行\nsecond line");
  ASSERT_EQ(pack::EncryptFile(dir.path() / "plain.txt", dir.path() / "cipher.bin"), "");
  EXPECT_NE(ReadText(dir.path() / "cipher.bin"), ReadText(dir.path() / "plain.txt"));
  ASSERT_EQ(pack::DecryptFile(dir.path() / "cipher.bin", dir.path() / "back.txt"), "");
  EXPECT_EQ(ReadText(dir.path() / "back.txt"), "第一行\nsecond line");
  EXPECT_THAT(pack::DecryptFile(dir.path() / "plain.txt", dir.path() / "bad.txt"),
              HasSubstr("cannot decipher"));
  EXPECT_FALSE(fs::exists(dir.path() / "bad.txt"));
  EXPECT_THAT(pack::EncryptFile(dir.path() / "missing", dir.path() / "x"),
              HasSubstr("cannot read"));
}

}  // namespace
