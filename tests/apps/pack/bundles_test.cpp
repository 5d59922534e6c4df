// Asset bundles from their source folders: what the bundles and the manifest bundle hold, that
// they open and load the way the game reads them, the source faults named against their files,
// the same bytes on every run, bundles inside a packaged-content folder and what verify finds
// wrong with them.

#include "apps/pack/bundles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "apps/pack/pack.h"
#include "apps/shell/shell_classes.h"
#include "diagnostics/crypt_util.h"
#include "platform/assets/asset_bundle.h"
#include "platform/assets/asset_bundle_manifest.h"
#include "platform/assets/bundle_writer.h"
#include "platform/assets/template_object.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/render/sprite.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "support/case_names.h"
#include "support/test_engine.h"

namespace {

// The cipher the tool is run with in these tests.
const CryptUtil& TestCipher() {
  // Configuring in the constructor lets the shared object itself be const.
  struct Configured : CryptUtil {
    Configured() { Configure("Bd5Kq1Zr", "Bv8Mw3Ls"); }
  };
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and the tests share one cipher.
  static const Configured cipher;
  return cipher;
}

namespace fs = std::filesystem;
using engine::testing::TempDir;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Bytes = std::vector<std::uint8_t>;

// A 4 x 4 opaque PNG.
const Bytes kPng = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
                    0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06,
                    0x00, 0x00, 0x00, 0xa9, 0xf1, 0x9e, 0x7e, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44,
                    0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0x7f, 0x82, 0xe1, 0x3f, 0x32, 0x66, 0x20,
                    0x5d, 0x00, 0x00, 0xeb, 0x8f, 0x2c, 0x61, 0x42, 0x0b, 0x52, 0xf8, 0x00, 0x00,
                    0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A WAV file of `frames` 8-bit mono frames at 8 kHz.
Bytes Wav(std::uint32_t frames) {
  // Builds the 44-byte header by hand, then the samples. With one channel of 8 bits a frame is one
  // byte, so the frame count is also the data size: Wav(16) is 60 bytes long, and Wav(0) is a
  // header with an empty data chunk.
  Bytes out;
  // Copies exactly four characters, so a tag must have four. That is why "fmt " ends in a space.
  auto text = [&](const char* s) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(s[i]));
  };
  // RIFF numbers are little-endian, lowest byte first: 8000, or 0x1F40, is written as 40 1F 00 00.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  text("RIFF");
  // The size of what follows this field: 4 bytes for "WAVE", 24 for the fmt chunk with its header
  // and 8 for the data chunk's header make 36, plus the samples. For 16 frames that is 52.
  u32(36 + frames);
  text("WAVE");
  text("fmt ");
  // The length of the six format fields below: 2 + 2 + 4 + 4 + 2 + 2 bytes.
  u32(16);
  u16(1);     // PCM
  u16(1);     // mono
  u32(8000);  // frames per second
  u32(8000);  // bytes per second
  u16(1);     // block size
  u16(8);     // bits per sample
  text("data");
  u32(frames);
  // 8-bit PCM is unsigned with silence at 128, so 100 and 156 swing 28 to either side and give a
  // small square wave.
  for (std::uint32_t i = 0; i < frames; ++i) out.push_back(i % 2 == 0 ? 100 : 156);
  return out;
}

// A mixer that loads. The first test looks up its BGM group by name, so that name must stay unique
// in the tree.
constexpr const char* kMixer =
    R"({"groups": {"name": "Master", "children": [{"name": "BGM"}, {"name": "Sound"}]},
        "parameters": {"BGM": 0, "Sound": -10}})";

// The Image names its sprite by asset name alone, and "coin" lives in the shared bundle. The panel
// therefore loads only while its own bundle declares that dependency, which one of the source
// faults below takes away.
constexpr const char* kPanel = R"({
  "name": "Panel", "layer": "UI",
  "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
  "children": [
    {"name": "Title", "layer": "UI",
     "components": [{"type": "RectTransform"}, {"type": "Text", "text": "Hello"}]},
    {"name": "Coin", "layer": "UI",
     "components": [{"type": "RectTransform"}, {"type": "Image", "sprite": {"asset": "coin"}}]}
  ]})";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string and no error, so two missing files would compare as equal.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes ReadBytes(const fs::path& file) {
  const std::string text = ReadText(file);
  return Bytes(text.begin(), text.end());
}

// Creates the parent folders and replaces an existing file. The stream is a temporary that closes
// at the end of the statement, so the bytes are on their way to the file before a caller reads it
// back.
void WriteBytes(const fs::path& file, const Bytes& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The modification times of a ZIP file's entries.
std::vector<std::time_t> EntryTimes(const fs::path& file) {
  // An archive that does not open gives an empty list, which the caller must check for, since a
  // loop over no times would pass without testing anything.
  std::vector<std::time_t> times;
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return times;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) == 0) {
      times.push_back(stat.mtime);
    }
  }
  // Frees the archive without writing, which suits a file that was opened only to be read.
  zip_discard(archive);
  return times;
}

class BundlesTest : public ::testing::Test {
 protected:
  // Three bundles: "hall/main" (a template object using the sprite of "shared"), "shared" (a
  // sprite with settings, a sound, a mixer) and "extra" (no assets). By path "hall/main" comes
  // first; it needs "shared", so the build order is extra, shared, hall/main.
  void WriteTree(const std::string& root) {
    // The folder's capitals are deliberate test input: Hall/Main becomes hall/main.bundle. A
    // dependency is given by that finished bundle name, suffix included, and not by the folder's.
    dir.Write(root + "/Hall/Main/bundle.json", R"({"dependencies": ["shared.bundle"]})");
    dir.Write(root + "/Hall/Main/Panel.json", kPanel);
    // The rect is x, y, width and height. Here it ends at 1 + 2 = 3 across and 1 + 3 = 4 down or
    // up, inside the 4 x 4 picture. The first test reads these values back from the loaded sprite.
    dir.Write(root + "/shared/bundle.json",
              R"({"assets": {"coin.png": {"rect": [1, 1, 2, 3], "pivot": [0, 1],
                                          "pixelsPerUnit": 50}}})");
    WriteBytes(dir.path() / root / "shared/coin.png", kPng);
    WriteBytes(dir.path() / root / "shared/click.wav", Wav(16));
    dir.Write(root + "/shared/Game.mixer.json", kMixer);
    dir.Write(root + "/extra/bundle.json", "{}");
    // A file at the top of the tree that must be passed over: the tests expect this tree to build
    // without errors, while another stray file, Hall/notes.json, is a fault.
    dir.Write(root + "/.gitignore", "ignored");
  }

  // Opens a written bundle on the test engine; it stays open for the test.
  engine::AssetBundle* Open(const fs::path& file, const std::string& name) {
    std::string why;
    // A failure is reported with its reason but does not stop the test, so the result can be null
    // and callers assert it before use.
    auto bundle = engine::AssetBundle::Open(*game, name, ReadBytes(file), why);
    EXPECT_TRUE(bundle) << name << ": " << why;
    opened.push_back(std::move(bundle));
    // The vector owns the bundle. Growing it moves the unique_ptrs and not the bundles, so
    // pointers returned earlier stay valid.
    return opened.back().get();
  }

  TempDir dir;
  engine::testing::TestEngine game;
  // Declared after the engine, so the bundles are destroyed before the engine they were opened on.
  std::vector<std::unique_ptr<engine::AssetBundle>> opened;
};

// Checks the result at three levels: the returned set and the files, the manifest read back from
// its own bundle, and the assets as loaded through the engine.
TEST_F(BundlesTest, ATreeGivesItsBundlesAndAManifestInBuildOrder) {
  WriteTree("src");
  const fs::path out = dir.path() / "out";
  const pack::BundleSet set = pack::BuildBundles(dir.path() / "src", out);
  ASSERT_THAT(set.errors, IsEmpty());
  EXPECT_THAT(set.order, ElementsAre("extra.bundle", "shared.bundle", "hall/main.bundle"));
  for (const char* path : {"extra.bundle", "shared.bundle", "hall/main.bundle", "StreamingAssets"})
    EXPECT_TRUE(fs::is_regular_file(out / path)) << path;

  engine::AssetBundle* manifestBundle = Open(out / "StreamingAssets", "StreamingAssets");
  ASSERT_TRUE(manifestBundle);
  std::string why;
  // The manifest is an ordinary asset inside the StreamingAssets bundle, loaded by this fixed
  // name.
  const auto manifest =
      manifestBundle->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest", &why);
  ASSERT_TRUE(manifest) << why;
  EXPECT_THAT(manifest->GetAllAssetBundles(),
              ElementsAre("extra.bundle", "shared.bundle", "hall/main.bundle"));
  EXPECT_THAT(manifest->GetDirectDependencies("hall/main.bundle"), ElementsAre("shared.bundle"));
  EXPECT_THAT(manifest->GetDirectDependencies("shared.bundle"), IsEmpty());
  // The hash covers the whole bundle file, so it is recomputed here from the bytes on disk.
  for (const std::string& path : manifest->GetAllAssetBundles()) {
    EXPECT_EQ(manifest->GetAssetBundleHash(path), engine::ContentHash(ReadBytes(out / path)))
        << path;
  }

  // The game's view: the dependency opens first, then the template finds its sprite in it.
  shell::RegisterShellClasses(game->classes());
  engine::AssetBundle* shared = Open(out / "shared.bundle", "shared.bundle");
  engine::AssetBundle* hall = Open(out / "hall/main.bundle", "hall/main.bundle");
  ASSERT_TRUE(shared && hall);
  // In file name order, as the folder lists them.
  EXPECT_THAT(shared->GetAllAssetNames(), ElementsAre("game", "click", "coin"));
  // This overload takes the kind as text, and static_pointer_cast checks nothing at run time, so
  // the text and the cast must name the same type.
  const auto coin = std::static_pointer_cast<engine::Sprite>(shared->LoadAsset("coin", "Sprite"));
  ASSERT_TRUE(coin);
  // These come from the settings in shared/bundle.json. The picture itself is 4 by 4, so a size of
  // 2 by 3 shows that the rect was applied.
  EXPECT_EQ(coin->rect.width, 2);
  EXPECT_EQ(coin->rect.height, 3);
  EXPECT_EQ(coin->pivot.y, 1);
  EXPECT_EQ(coin->pixelsPerUnit, 50);
  const auto click = shared->LoadAsset<engine::AudioClip>("click", &why);
  ASSERT_TRUE(click) << why;
  // One sample for each of the 16 mono frames that WriteTree asked for.
  EXPECT_EQ(click->samples(), 16);
  // Listed as "game" above but asked for as in the file name, so the lookup has to accept the
  // source's capitals.
  const auto mixer = shared->LoadAsset<engine::AudioMixer>("Game", &why);
  ASSERT_TRUE(mixer) << why;
  EXPECT_EQ(mixer->FindMatchingGroups("BGM").size(), 1u);

  const auto panel = hall->LoadAsset<engine::TemplateObject>("Panel", &why);
  ASSERT_TRUE(panel && panel->root()) << why;
  // Checks an instantiated copy and not the stored template, because that is what would appear in
  // a scene.
  engine::SceneObject& live = game->Instantiate(*panel->root());
  const engine::Transform* title = live.transform().Find("Title");
  const engine::Transform* image = live.transform().Find("Coin");
  ASSERT_TRUE(title && image);
  ASSERT_TRUE(title->sceneObject().GetComponent<engine::Text>());
  EXPECT_EQ(title->sceneObject().GetComponent<engine::Text>()->text, "Hello");
  ASSERT_TRUE(image->sceneObject().GetComponent<engine::Image>());
  // Compares pointers: the image must hold the very sprite loaded from the shared bundle, not a
  // second copy with the same contents.
  EXPECT_EQ(image->sceneObject().GetComponent<engine::Image>()->sprite, coin);
}

TEST_F(BundlesTest, TheSameSourcesGiveTheSameBytesWithFixedTimes) {
  WriteTree("src");
  ASSERT_THAT(pack::BuildBundles(dir.path() / "src", dir.path() / "one").errors, IsEmpty());
  ASSERT_THAT(pack::BuildBundles(dir.path() / "src", dir.path() / "two").errors, IsEmpty());
  // 1 January 1980 is the earliest date a ZIP entry's DOS time can hold. tm_year counts from 1900,
  // so it is 80, and the zeroed tm_mon means January. DOS times are local times, so mktime builds
  // the expected value, with -1 leaving daylight saving to the library.
  std::tm dosEpoch{};
  dosEpoch.tm_year = 80;
  dosEpoch.tm_mday = 1;
  dosEpoch.tm_isdst = -1;
  const std::time_t fixed = std::mktime(&dosEpoch);
  for (const char* path :
       {"extra.bundle", "shared.bundle", "hall/main.bundle", "StreamingAssets"}) {
    // Two unreadable files would also compare as equal here; the check below that there are entry
    // times rules that out. It also requires an entry in extra.bundle, which has no assets.
    EXPECT_EQ(ReadBytes(dir.path() / "one" / path), ReadBytes(dir.path() / "two" / path)) << path;
    const std::vector<std::time_t> times = EntryTimes(dir.path() / "one" / path);
    EXPECT_FALSE(times.empty()) << path;
    for (const std::time_t t : times) EXPECT_EQ(t, fixed) << path;
  }
}

// One row is one edit to a tree that builds without errors, so the expected fault can be put down
// to that edit. Paths in the fault text start at "src" because the temporary folder in front of
// them varies.
struct SourceFault {
  const char* name;
  std::function<void(const TempDir&)> change;  // applied to the good tree "src"
  const char* fault;                           // part of the error text
};

// Gives the failure messages a readable case name, as the struct holds a std::function that has no
// useful printed form.
void PrintTo(const SourceFault& c, std::ostream* os) {
  *os << c.name;
}

const SourceFault kSourceFaults[] = {
    {"a broken picture", [](const TempDir& d) { d.Write("src/shared/coin.png", "not a picture"); },
     "src/shared/coin.png: does not load as Sprite"},
    {"a broken mesh", [](const TempDir& d) { d.Write("src/shared/Lid.gltf", R"({"asset": {}})"); },
     "src/shared/Lid.gltf: does not load as Mesh"},
    {"a broken sound", [](const TempDir& d) { d.Write("src/shared/click.wav", "RIFF but no"); },
     "src/shared/click.wav: does not load as AudioClip"},
    {"a sound without frames",
     [](const TempDir& d) { WriteBytes(d.path() / "src/shared/click.wav", Wav(0)); },
     "src/shared/click.wav: does not load as AudioClip"},
    {"a template that is not JSON",
     [](const TempDir& d) { d.Write("src/Hall/Main/Panel.json", R"({"name": "Panel",)"); },
     "src/Hall/Main/Panel.json: does not load as TemplateObject"},
    {"a template naming an unknown component",
     [](const TempDir& d) {
       // The JSON is well formed, so the fault can only show when the component type is looked up.
       d.Write("src/Hall/Main/Panel.json",
               R"({"name": "Panel", "components": [{"type": "NoSuchWidget"}]})");
     },
     "src/Hall/Main/Panel.json: does not load as TemplateObject"},
    {"a template using a sprite of a bundle it does not depend on",
     [](const TempDir& d) { d.Write("src/Hall/Main/bundle.json", "{}"); },
     "src/Hall/Main/Panel.json: does not load as TemplateObject"},
    {"a broken mixer",
     [](const TempDir& d) { d.Write("src/shared/Game.mixer.json", R"({"groups": {}})"); },
     "src/shared/Game.mixer.json: does not load as AudioMixer"},
    {"an unknown dependency",
     [](const TempDir& d) {
       // The folder's name without ".bundle" is not accepted as a bundle name.
       d.Write("src/Hall/Main/bundle.json", R"({"dependencies": ["shared"]})");
     },
     "src/Hall/Main/bundle.json: the dependency \"shared\" is not a bundle of the tree"},
    {"a dependency cycle",
     [](const TempDir& d) {
       // hall/main already needs shared, so with shared needing extra and extra needing hall/main
       // the ring is closed. The message has to list it in dependency order and repeat the first
       // name at the end.
       d.Write("src/shared/bundle.json", R"({"dependencies": ["extra.bundle"]})");
       d.Write("src/extra/bundle.json", R"({"dependencies": ["hall/main.bundle"]})");
     },
     "dependency cycle: extra.bundle -> hall/main.bundle -> shared.bundle -> extra.bundle"},
    {"a bundle depending on itself",
     [](const TempDir& d) {
       // The shortest cycle, in which the same name is both start and end.
       d.Write("src/extra/bundle.json", R"({"dependencies": ["extra.bundle"]})");
     },
     "dependency cycle: extra.bundle -> extra.bundle"},
    {"a file outside every bundle folder",
     [](const TempDir& d) { d.Write("src/Hall/notes.json", "{}"); },
     "src/Hall/notes.json: not in a bundle folder"},
    {"a file of no asset kind", [](const TempDir& d) { d.Write("src/extra/readme.txt", "x"); },
     "src/extra/readme.txt: not an asset kind"},
    {"two files making one asset", [](const TempDir& d) { d.Write("src/shared/Click.ogg", "x"); },
     "both make the asset \"click\""},
    {"two folders making one bundle",
     [](const TempDir& d) { d.Write("src/hall/main/bundle.json", "{}"); },
     "both make the bundle hall/main.bundle"},
    {"settings that are not JSON", [](const TempDir& d) { d.Write("src/extra/bundle.json", "{"); },
     "src/extra/bundle.json: not JSON"},
    {"settings for a file the folder lacks",
     [](const TempDir& d) {
       // The extra folder holds no picture, so the entry has no file to apply to. Ignoring it
       // would hide a renamed or misspelt file.
       d.Write("src/extra/bundle.json", R"({"assets": {"gone.png": {"pivot": [0, 0]}}})");
     },
     "settings for \"gone.png\", which the folder does not hold"},
    {"settings for a sound",
     [](const TempDir& d) {
       // The file exists but is a sound, and a pivot has a meaning for sprites alone.
       d.Write("src/shared/bundle.json", R"({"assets": {"click.wav": {"pivot": [0, 0]}}})");
     },
     "settings for \"click.wav\", which is not a sprite"},
    {"a sprite rect that is not four numbers",
     [](const TempDir& d) {
       // Two numbers give a position without a size.
       d.Write("src/shared/bundle.json", R"({"assets": {"coin.png": {"rect": [0, 0]}}})");
     },
     "\"coin.png\": \"rect\" is not [x, y, width, height]"},
    {"a misspelt key",
     [](const TempDir& d) { d.Write("src/extra/bundle.json", R"({"dependency": []})"); },
     "unknown key \"dependency\""},
    {"a source folder that is itself a bundle",
     [](const TempDir& d) { d.Write("src/bundle.json", "{}"); }, "the tree itself is not a bundle"},
};

class BundleSourceFault : public BundlesTest, public ::testing::WithParamInterface<SourceFault> {};

// Contains is used because one edit may bring further errors with it. The rest of the tree is
// still sound, yet no bundle may be returned and the output folder must not appear: a build gives
// everything or nothing.
TEST_P(BundleSourceFault, IsNamedAndNothingIsWritten) {
  const SourceFault& c = GetParam();
  WriteTree("src");
  c.change(dir);
  const pack::BundleSet set = pack::BuildBundles(dir.path() / "src", dir.path() / "out");
  EXPECT_THAT(set.errors, Contains(HasSubstr(c.fault)));
  EXPECT_THAT(set.files, IsEmpty());
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

INSTANTIATE_TEST_SUITE_P(Sources, BundleSourceFault, ::testing::ValuesIn(kSourceFaults),
                         engine::testing::PrintedCaseName());

class ContentBundlesTest : public BundlesTest {
 protected:
  // Takes the bundle sources from the folder "bundles", so a test calls WriteTree("bundles")
  // first. The fixed date and time keep the result independent of the clock.
  pack::ContentResult Build(const std::string& src, const std::string& out) {
    pack::ContentOptions options;
    options.src = dir.path() / src;
    options.out = dir.path() / out;
    options.bundles = dir.path() / "bundles";
    options.version = 1;
    options.datetime = "2026-01-02 03:04:05";
    return pack::BuildContent(TestCipher(), options);
  }
};

// Rebuilds files.txt from the files in the output folder and compares the whole text, so a
// missing, extra or misplaced line fails as well as a wrong MD5.
TEST_F(ContentBundlesTest, TheBundlesAreListedLikeEveryOtherFile) {
  WriteTree("bundles");
  dir.Write("src/lua/Main.lua", "return 1");
  const pack::ContentResult result = Build("src", "out");
  ASSERT_THAT(result.errors, IsEmpty());
  const fs::path out = dir.path() / "out";
  std::string expected;
  // The names are in byte order, capitals first: StreamingAssets comes before extra.bundle, and
  // lua/Main.lua before lua/main_version.txt. The version file has no source here; the content
  // build adds it.
  for (const char* path : {"StreamingAssets", "extra.bundle", "hall/main.bundle", "lua/Main.lua",
                           "lua/main_version.txt", "shared.bundle"}) {
    // The MD5 and size are those of the output file as shipped, not of its source.
    const Bytes bytes = ReadBytes(out / path);
    expected +=
        std::string(path) + "|" + pack::Md5Hex(bytes) + "|" + std::to_string(bytes.size()) + "\n";
  }
  EXPECT_EQ(ReadText(out / "files.txt"), expected);
  // PackBundles returns its files in build order, extra, shared, hall/main, so index 1 is
  // shared.bundle. Packing inside content must give the same bytes as packing alone.
  EXPECT_EQ(ReadBytes(out / "shared.bundle"),
            pack::PackBundles(dir.path() / "bundles").files[1].bytes);
  EXPECT_THAT(pack::Verify(TestCipher(), out), IsEmpty());
}

// The manifest bundle is written under this name, so one of the two files would overwrite the
// other. ElementsAre requires this to be the single error.
TEST_F(ContentBundlesTest, ASourceFileInTheWayOfABundleIsRefused) {
  WriteTree("bundles");
  dir.Write("src/StreamingAssets", "an old manifest bundle");
  EXPECT_THAT(Build("src", "out").errors,
              ElementsAre(HasSubstr("StreamingAssets is both a file of")));
}

// The script is sound, but one broken picture has to fail the whole build, and no files.txt may be
// left to describe a partial folder.
TEST_F(ContentBundlesTest, BrokenBundleSourcesFailTheContent) {
  WriteTree("bundles");
  dir.Write("bundles/shared/coin.png", "not a picture");
  dir.Write("src/lua/Main.lua", "return 1");
  EXPECT_THAT(Build("src", "out").errors, Contains(HasSubstr("coin.png: does not load")));
  EXPECT_FALSE(fs::exists(dir.path() / "out/files.txt"));
}

// Drops the line of `path` from the folder's files.txt.
void Unlist(const fs::path& out, const std::string& path) {
  // Reads the list to its end before the stream below truncates the same file.
  std::istringstream lines(ReadText(out / "files.txt"));
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    // The "|" belongs to the comparison, so a path that merely begins with the given one keeps its
    // line.
    if (!line.starts_with(path + "|")) kept += line + "\n";
  }
  std::ofstream(out / "files.txt", std::ios::binary) << kept;
}

// Writes `bytes` over a listed file and lists its new MD5 and size, so that only the bundle
// checks can tell.
void Replace(const fs::path& out, const std::string& path, const Bytes& bytes) {
  // Takes the old line out first so that the path is not listed twice. For a path not listed yet,
  // such as more.bundle, this changes nothing and the line below simply adds it.
  Unlist(out, path);
  WriteBytes(out / path, bytes);
  // Appends, so the other lines survive. The new line goes last, whatever the order of the names.
  std::ofstream(out / "files.txt", std::ios::binary | std::ios::app)
      << path << "|" << pack::Md5Hex(bytes) << "|" << bytes.size() << "\n";
}

Bytes BundleOf(const std::string& name, const std::string& kind, const std::string& file,
               const Bytes& bytes) {
  // Packs one asset under a given name and kind. The damage cases rely on the writer not looking
  // into the bytes, because they store three arbitrary bytes as a Sprite.
  engine::BundleWriter writer;
  writer.Add(name, kind, file, bytes);
  return writer.Finish();
}

// The damage function receives the finished content folder, after it has passed verify once.
struct BundleDamage {
  const char* name;
  std::function<void(const fs::path& out)> damage;
  const char* fault;
};

void PrintTo(const BundleDamage& c, std::ostream* os) {
  *os << c.name;
}

const BundleDamage kBundleDamage[] = {
    {"a bundle that is not an archive",
     [](const fs::path& out) {
       // Begins with the signature of a ZIP entry, P K 3 4, but no archive follows, so looking at
       // the first bytes alone would not find the fault.
       Replace(out, "shared.bundle", Bytes{'P', 'K', 3, 4, 'n', 'o', 'p', 'e'});
     },
     "shared.bundle: does not open"},
    {"a bundle whose picture does not load",
     [](const fs::path& out) {
       // The archive opens and lists "coin" as a Sprite, so the fault appears only when the asset
       // is really loaded.
       Replace(out, "shared.bundle", BundleOf("coin", "Sprite", "coin.png", Bytes{1, 2, 3}));
     },
     "shared.bundle: the asset \"coin\" does not load"},
    {"a bundle that is gone",
     [](const fs::path& out) {
       // The file and its line go together. Removing the file alone would leave files.txt naming a
       // missing file, while here the manifest is the one place that still knows the bundle.
       fs::remove(out / "shared.bundle");
       Unlist(out, "shared.bundle");
     },
     "StreamingAssets lists shared.bundle, which is missing"},
    {"a bundle on disk but not listed", [](const fs::path& out) { Unlist(out, "extra.bundle"); },
     "StreamingAssets lists extra.bundle, which files.txt does not list"},
    {"a bundle replaced by another",
     [](const fs::path& out) {
       // A readable bundle with a loadable sound and a correct line in files.txt. What gives it
       // away is the hash that the manifest recorded for the bundle it replaces.
       Replace(out, "extra.bundle", BundleOf("click", "AudioClip", "click.wav", Wav(4)));
     },
     "extra.bundle: the content hash is"},
    {"a bundle the manifest does not know",
     [](const fs::path& out) { Replace(out, "more.bundle", engine::BundleWriter().Finish()); },
     "more.bundle is not in StreamingAssets"},
    {"a manifest bundle that is not one",
     [](const fs::path& out) {
       // The bundle itself opens, but it holds a sound and no manifest asset.
       Replace(out, "StreamingAssets", BundleOf("click", "AudioClip", "click.wav", Wav(4)));
     },
     "StreamingAssets: not a readable manifest bundle"},
    {"no manifest bundle",
     [](const fs::path& out) {
       // The other bundles stay in place and listed, so their presence without a manifest is the
       // fault.
       fs::remove(out / "StreamingAssets");
       Unlist(out, "StreamingAssets");
     },
     "the bundles have no manifest bundle StreamingAssets"},
};

class VerifyBundleDamage : public ContentBundlesTest,
                           public ::testing::WithParamInterface<BundleDamage> {};

// Verify must find nothing before the damage, or the fault could come from the build. Contains
// allows further findings that follow from the same damage.
TEST_P(VerifyBundleDamage, IsNamed) {
  const BundleDamage& c = GetParam();
  WriteTree("bundles");
  dir.Write("src/lua/Main.lua", "return 1");
  ASSERT_THAT(Build("src", "out").errors, IsEmpty());
  ASSERT_THAT(pack::Verify(TestCipher(), dir.path() / "out"), IsEmpty());
  c.damage(dir.path() / "out");
  EXPECT_THAT(pack::Verify(TestCipher(), dir.path() / "out"), Contains(HasSubstr(c.fault)));
}

INSTANTIATE_TEST_SUITE_P(Damage, VerifyBundleDamage, ::testing::ValuesIn(kBundleDamage),
                         engine::testing::PrintedCaseName());

// The demo game's own bundle sources pack cleanly and give the main screen's panel.
TEST_F(BundlesTest, TheDemoContentPacksAndItsPanelLoads) {
  // Packs the demo's real sources into the temporary folder, so the source folder is left as it
  // was. The names expected below must follow any change to that content.
  const fs::path out = dir.path() / "out";
  const pack::BundleSet set = pack::BuildBundles(fs::path(PUSHER_CONTENT_DIR) / "bundles", out);
  ASSERT_THAT(set.errors, IsEmpty());
  EXPECT_THAT(set.order, ElementsAre("common.bundle", "music.bundle", "ui/main.bundle"));
  shell::RegisterShellClasses(game->classes());
  // The common bundle opens before ui/main, in the build order, which puts dependencies ahead of
  // the bundles that need them.
  engine::AssetBundle* common = Open(out / "common.bundle", "common.bundle");
  engine::AssetBundle* ui = Open(out / "ui/main.bundle", "ui/main.bundle");
  ASSERT_TRUE(common && ui);
  const auto mixer = common->LoadAsset<engine::AudioMixer>("GameMixer");
  ASSERT_TRUE(mixer);
  std::vector<std::string> groups;
  // A group's path runs from the root of the mixer, as in "Master/BGM", so comparing paths checks
  // the nesting as well as the names.
  for (const auto& group : mixer->groups()) groups.push_back(group->path);
  EXPECT_THAT(groups, ElementsAre("Master", "Master/BGM", "Master/Sound", "Master/SFX"));
  // The table's sounds: the two coin effects decoded in memory, the music streamed.
  for (const char* effect : {"coin_drop", "coin_catch"}) {
    const auto clip = common->LoadAsset<engine::AudioClip>(effect);
    ASSERT_TRUE(clip) << effect;
    EXPECT_FALSE(clip->streamed()) << effect;
  }
  engine::AssetBundle* music = Open(out / "music.bundle", "music.bundle");
  ASSERT_TRUE(music);
  const auto theme = music->LoadAsset<engine::AudioClip>("table_theme");
  ASSERT_TRUE(theme);
  EXPECT_TRUE(theme->streamed());
  // The theme has to stay longer than the limit beyond which clips are streamed; a shorter
  // replacement would no longer exercise streaming.
  EXPECT_GT(theme->length(), engine::AudioClip::kStreamAfterSeconds);
  const auto panel = ui->LoadAsset<engine::TemplateObject>("MainPanel");
  ASSERT_TRUE(panel && panel->root());
  EXPECT_TRUE(panel->root()->GetComponentInChildren<engine::Text>(true));
  const engine::Image* image = panel->root()->GetComponentInChildren<engine::Image>(true);
  ASSERT_TRUE(image);
  // The image must have a sprite and not just exist, which shows that the sprite reference in the
  // panel was resolved.
  EXPECT_TRUE(image->sprite);
}

}  // namespace
