// The resource manager on the virtual clock: bundles written with BundleWriter into the engine's
// packaged content and data directory (and, where reads are counted, served by an HTTP server
// in memory).

#include "script/resource_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/app_const.h"
#include "platform/assets/asset_bundle_manifest.h"
#include "platform/assets/asset_bundle_registry.h"
#include "platform/assets/bundle_cache.h"
#include "platform/assets/bundle_writer.h"
#include "platform/assets/template_object.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/net/http_client.h"
#include "platform/net/memory_http_transport.h"
#include "platform/render/sprite.h"
#include "script/util.h"
#include "support/test_engine.h"

namespace {

using engine::testing::TestEngine;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// The name is put into the JSON without escaping, so it must not contain quotes or backslashes.
// Each object gets exactly one child, which a later test counts to see that the whole tree was
// built.
std::string TemplateJson(std::string_view name) {
  return R"({"name": ")" + std::string(name) + R"(", "children": [{"name": "Child"}]})";
}

// A bundle with one template object per name (the object is named as the asset).
Bytes TemplateBundle(const std::vector<std::string>& names) {
  engine::BundleWriter writer;
  for (const std::string& name : names) {
    writer.Add(name, "TemplateObject", name + ".json", BytesOf(TemplateJson(name)));
  }
  return writer.Finish();
}

// The write callback for stb_image_write. The context is the output vector, and data is appended
// rather than assigned so that the result is right however many pieces the library hands over.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

Bytes Png(int width, int height) {
  // Four channels of one byte each, all 200: a 4 by 4 image takes 64 bytes with a row stride of
  // 16.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 200);
  Bytes png;
  stbi_write_png_to_func(&AppendBytes, &png, width, height, 4, pixels.data(), width * 4);
  return png;
}

// Writes the low byte first, as WAV requires: 8000 is 0x1f40 and becomes 40 1f.
void Put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}
// The low half goes first, so 16000 (0x3e80) becomes 80 3e 00 00.
void Put32(Bytes& out, unsigned v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// A mono 16-bit PCM WAV file of silence.
Bytes Wav(unsigned frames) {
  Bytes out;
  auto tag = [&out](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
  };
  tag("RIFF");
  // The RIFF size leaves out the first 8 bytes of the file. The header is 44 bytes, so 36 remain,
  // plus 2 bytes for each frame: 80 frames give 196 in a file of 204 bytes.
  Put32(out, 36 + frames * 2);
  tag("WAVE");
  tag("fmt ");
  // The length of the format fields that follow, up to the "data" tag: 2 + 2 + 4 + 4 + 2 + 2
  // bytes. The two ones after it are the PCM format tag and the single channel.
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, 1);
  Put32(out, 8000);
  // Bytes per second, which must agree with the fields around it: 8000 frames of one 2-byte
  // sample. The next two values are the bytes per frame and the bits per sample.
  Put32(out, 16000);
  Put16(out, 2);
  Put16(out, 16);
  tag("data");
  // The length of the samples alone: 80 frames take 160 bytes, a hundredth of a second at this
  // rate.
  Put32(out, frames * 2);
  for (unsigned i = 0; i < frames; ++i) Put16(out, 0);
  return out;
}

// Parent folders are created first because bundle paths such as "ui/hall.bundle" contain
// directories. An existing file is replaced, and binary mode keeps the bytes unchanged on every
// platform.
void WriteFile(const std::filesystem::path& file, const Bytes& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A server for bundle files answering from memory on the frame after each request, counting
// the reads of each path.
class BundleServer {
 public:
  BundleServer() {
    // The handler keeps a pointer to this object, so the server must stay at its address and
    // outlive any request made through the transport.
    transport_->SetHandler([this](const engine::HttpJob& job) {
      const std::string path = job.url.substr(std::min(job.url.size(), BaseUrl().size()));
      // Counted before the lookup, so a request that ends in a 404 counts as a read too.
      ++hits_[path];
      auto it = files_.find(path);
      // The prefix has to be checked separately, because the cut above removes characters by
      // length without comparing them.
      if (!job.url.starts_with(BaseUrl()) || it == files_.end()) {
        engine::MemoryHttpAnswer missing = engine::MemoryHttpAnswer::Status(404);
        // The reason text ends up in the manager's error message, which the HTTP error test
        // compares word for word.
        missing.reason = "Not Found";
        return missing;
      }
      return engine::MemoryHttpAnswer::Ok(std::string(it->second.begin(), it->second.end()));
    });
  }
  const std::shared_ptr<engine::MemoryHttpTransport>& transport() const { return transport_; }
  std::string BaseUrl() const { return "http://bundles.test/"; }
  void Serve(const std::string& path, Bytes bytes) { files_[path] = std::move(bytes); }
  // A path that was not requested yet is entered with a count of zero, which is why this method is
  // not const.
  int Hits(const std::string& path) { return hits_[path]; }

 private:
  std::shared_ptr<engine::MemoryHttpTransport> transport_ =
      std::make_shared<engine::MemoryHttpTransport>();
  std::map<std::string, Bytes> files_;
  std::map<std::string, int> hits_;
};

// The path is relative to the content folder and also serves as the bundle's name in the manifest,
// so dependencies must be written in the same form.
struct BundleFile {
  std::string path;
  std::vector<std::string> dependencies;
  Bytes bytes;
};

// One delivery to a shell callback: who asked, what came, in which frame.
struct Delivery {
  std::string tag;
  engine::ValueList assets;
  // Lets a test tell whether two deliveries came out of the same finished read (equal frames) or
  // of reads made one after the other (a later frame).
  std::int64_t frame = 0;
};

// Scene objects give their bare name and assets give "kind:name", so a result of the wrong kind
// fails the comparison. An empty value and a held null pointer both become "null".
std::string NameOf(const engine::Value& value) {
  if (auto* const* object = value.get_if<engine::SceneObject*>(); object && *object) {
    return (*object)->name();
  }
  if (auto* asset = value.get_if<std::shared_ptr<engine::Asset>>(); asset && *asset) {
    return std::string((*asset)->kind()) + ":" + (*asset)->name();
  }
  return "null";
}

std::vector<std::string> NamesOf(const engine::ValueList& values) {
  std::vector<std::string> names;
  for (const engine::Value& v : values) names.push_back(NameOf(v));
  return names;
}

class ResourceManagerTest : public ::testing::Test {
 protected:
  ResourceManagerTest() {
    // A data directory of its own, apart from the packaged content.
    AppConst::debugMode = false;
    AppConst::DevMode = false;
    // Errors and plain information go to separate lists, so a test can demand an exact list of
    // errors while other messages are logged. Levels other than these are dropped.
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          if (level >= engine::LogLevel::Error) errors.push_back(message);
          if (level == engine::LogLevel::Info) infos.push_back(message);
        });
    // HTTP requests of this engine are answered by the server member, so no test touches a
    // network.
    engine->SetService(std::make_shared<engine::HttpClient>(*engine, server.transport()));
    manager = &engine->CreateObject("GameManager").AddComponent<ResourceManager>();
  }
  ~ResourceManagerTest() override {
    // The two switches are static and shared by all tests in the process, so they are put back
    // even when a test has failed.
    AppConst::debugMode = savedDebugMode;
    AppConst::DevMode = savedDevMode;
  }

  std::filesystem::path ContentDir() { return Util::AppContentPathURL(*engine); }
  std::filesystem::path DataDir() { return Util::DataPath(*engine); }

  // Writes the manifest bundle listing `bundles` (hashes of their bytes) into the packaged
  // content, and each bundle file unless `files` is false.
  void Publish(const std::vector<BundleFile>& bundles, bool files = true) {
    std::vector<engine::AssetBundleManifest::Entry> entries;
    for (const BundleFile& b : bundles) {
      // The hash is taken from the bytes passed in, even when the file is not written. A test can
      // therefore publish the manifest entry first and place the file elsewhere, or place other
      // bytes, afterwards.
      entries.push_back({b.path, b.dependencies, engine::ContentHash(b.bytes)});
      if (files) WriteFile(ContentDir() / b.path, b.bytes);
    }
    std::string error;
    auto manifest = engine::AssetBundleManifest::Make(std::move(entries), error);
    ASSERT_TRUE(manifest) << error;
    // The manifest bundle is written whatever `files` says, because without it the manager cannot
    // initialise. Its file name is the name later passed to Initialize.
    WriteFile(ContentDir() / "StreamingAssets", engine::BundleWriter::ManifestBundle(*manifest));
  }

  void Initialize() {
    manager->Initialize("StreamingAssets", [this] { ++initCalls; });
    // The callback arrives in a later frame, so frames are stepped until it does. Tests that need
    // a working manager call this after Publish, because the manifest must be on disk by then.
    ASSERT_TRUE(StepUntil([this] { return initCalls > 0; }));
    ASSERT_TRUE(manager->IsInitialized());
  }

  // Steps frames of 0.05 s until `done` holds; false after 100 frames.
  bool StepUntil(const std::function<bool()>& done) {
    // The condition is tested before each step, so one that already holds costs no frame. The
    // limit of 100 frames is 5 seconds of virtual time, after which a request that hangs becomes a
    // failed assertion.
    for (int i = 0; i < 100 && !done(); ++i) engine->Step(0.05);
    return done();
  }
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) engine->Step(0.05);
  }

  // The tag is copied into the callback, since the callback may run many frames after this method
  // has returned.
  LoadedAssetsCallback Record(std::string tag) {
    return [this, tag](const engine::ValueList& assets) {
      deliveries.push_back({tag, assets, engine->time().frameCount()});
    };
  }
  void LoadTemplates(std::string_view abName, std::vector<std::string> names, std::string tag) {
    manager->LoadAsset<engine::TemplateObject>(abName, std::move(names), Record(std::move(tag)),
                                               {});
  }
  std::vector<std::string> Tags() const {
    std::vector<std::string> tags;
    for (const Delivery& d : deliveries) tags.push_back(d.tag);
    return tags;
  }
  // The holder count of the record under `path`, or -1 when there is none.
  int Count(const std::string& path) {
    // This lookup also finds a record whose dependencies are no longer loaded, unlike
    // GetLoadedAssetBundle, so the count can be checked in that state as well.
    auto info = manager->GetLoadAssetBundleForUnload(path);
    return info ? info->m_referencedCount : -1;
  }
  // Asks the engine's registry rather than the manager, so a test sees whether a bundle was really
  // closed and not merely whether its record was dropped.
  std::vector<std::string> OpenBundles() {
    std::vector<std::string> names;
    for (engine::AssetBundle* b : engine->Service<engine::AssetBundleRegistry>().openBundles()) {
      names.push_back(b->name());
    }
    return names;
  }

  // These two initialisers run before the constructor's body changes the switches, so they hold
  // the earlier values.
  bool savedDebugMode = AppConst::debugMode;
  bool savedDevMode = AppConst::DevMode;
  // Declared before the engine so that it is destroyed after it: the engine's HTTP client uses a
  // handler that points into this object.
  BundleServer server;
  TestEngine engine;
  ResourceManager* manager = nullptr;
  std::vector<std::string> errors;
  std::vector<std::string> infos;
  std::vector<Delivery> deliveries;
  int initCalls = 0;
};

TEST_F(ResourceManagerTest, InitializeReadsTheManifestAndCallsBackOnce) {
  Publish({{"common.bundle", {}, TemplateBundle({"a"})},
           {"ui/hall.bundle", {}, TemplateBundle({"b"})}});
  EXPECT_FALSE(manager->IsManifestLoaded());
  // Called directly instead of through the fixture's helper, so that the state between the call
  // and the first frame can be checked.
  manager->Initialize("StreamingAssets", [this] { ++initCalls; });
  EXPECT_FALSE(manager->IsInitialized());
  EXPECT_EQ(manager->baseDownloadingURL(), Util::DataPathURL(*engine));
  ASSERT_TRUE(StepUntil([this] { return initCalls > 0; }));
  EXPECT_TRUE(manager->IsInitialized());
  EXPECT_TRUE(manager->IsManifestLoaded());
  EXPECT_THAT(manager->allManifest(), ElementsAre("common.bundle", "ui/hall.bundle"));
  // The manifest's own bundle has a record like other bundles, with one holder.
  EXPECT_EQ(Count("StreamingAssets"), 1);
  // Further frames would expose a callback that is repeated on each update.
  Step(5);
  EXPECT_EQ(initCalls, 1);
  EXPECT_THAT(errors, IsEmpty());
}

TEST_F(ResourceManagerTest, AMissingManifestBundleNeverInitialisesNorCallsBack) {
  // Nothing was published, so the read must fail. The data directory has no such file either, and
  // the path in the error is therefore the one in the packaged content.
  manager->Initialize("StreamingAssets", [this] { ++initCalls; });
  Step(10);
  EXPECT_FALSE(manager->IsInitialized());
  EXPECT_EQ(initCalls, 0);
  EXPECT_THAT(errors, Contains(HasSubstr("AB " + (ContentDir() / "StreamingAssets").string() +
                                         " error: ")));
  EXPECT_THAT(errors, Contains("OnLoadAsset--->>>StreamingAssets"));
}

TEST_F(ResourceManagerTest, NamesResolveThroughTheManifestOrAsGivenPaths) {
  // Resolving a name needs the manifest and no bundle file, so none are written. Two paths end in
  // "hall.bundle", and the one listed first, under "ui", must win.
  Publish({{"ui/hall.bundle", {}, {}}, {"hall.bundle", {}, {}}, {"shop/coin.bundle", {}, {}}},
          false);
  Initialize();
  struct Case {
    const char* name;
    const char* path;  // null: unresolvable
  };
  const Case cases[] = {
      {"Hall", "ui/hall.bundle"},         // the first manifest path ending with the name
      {"hall.bundle", "ui/hall.bundle"},  // ".bundle" is not added twice
      {"COIN", "shop/coin.bundle"},       // lower-cased
      {"ui/Hall", "ui/hall.bundle"},      // a path, used as given
      {"ui/Other", "ui/other.bundle"},    // without consulting the manifest
      {"StreamingAssets", "StreamingAssets"},
      {"streamingassets", nullptr},  // only the exact manifest name is special
      {"Nope", nullptr},
      {"../secret", nullptr},  // paths stay inside the bundle folders
      {"/etc/passwd", nullptr},
      {"ui//hall", nullptr},
      {"ui\\..\\x/y", nullptr},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a refused name has to produce exactly one message of its own
    // and an accepted name none.
    errors.clear();
    std::optional<std::string> path = manager->GetRealAssetPath(c.name);
    if (c.path) {
      EXPECT_EQ(path, std::optional<std::string>(c.path)) << c.name;
      EXPECT_THAT(errors, IsEmpty()) << c.name;
    } else {
      EXPECT_EQ(path, std::nullopt) << c.name;
      EXPECT_THAT(errors, ElementsAre(HasSubstr("GetRealAssetPath Error:>>"))) << c.name;
    }
  }
  errors.clear();
  EXPECT_FALSE(manager->GetRealAssetPath("Nope").has_value());
  // The message shows the name after normalising: "Nope" was lower-cased and given its extension
  // before the lookup.
  EXPECT_THAT(errors, ElementsAre("GetRealAssetPath Error:>>nope.bundle"));

  // A load of an unresolvable name fails at once with an argument error and leaves nothing.
  errors.clear();
  // The exception leaves the load call itself, before any frame. The checks that follow make sure
  // that no request stays queued under that name.
  EXPECT_THROW(LoadTemplates("Nope", {"x"}, "x"), std::invalid_argument);
  EXPECT_THAT(errors, ElementsAre("GetRealAssetPath Error:>>nope.bundle"));
  EXPECT_FALSE(manager->IsLoading("nope.bundle"));
  Step(3);
  EXPECT_THAT(deliveries, IsEmpty());
}

TEST_F(ResourceManagerTest, EachKindIsDeliveredInNameOrderWithNullForWhatTheBundleLacks) {
  engine::BundleWriter writer;
  writer.Add("Panel", "TemplateObject", "Panel.json", BytesOf(TemplateJson("Panel")));
  writer.Add("Dialog", "TemplateObject", "Dialog.json", BytesOf(TemplateJson("Dialog")));
  writer.Add("coin", "Sprite", "coin.png", Png(4, 4));
  writer.Add("click", "AudioClip", "click.wav", Wav(80));
  writer.Add("main", "AudioMixer", "main.json",
             BytesOf(R"({"groups": {"name": "Master"}, "parameters": {}})"));
  Publish({{"ui/hall.bundle", {}, writer.Finish()}});
  Initialize();

  // Asset names match without regard to case, and the result carries the name stored in the
  // bundle: "DIALOG" yields "Dialog".
  LoadTemplates("Hall", {"panel", "nothing", "DIALOG"}, "templates");
  manager->LoadAsset<engine::Sprite>("Hall", {"coin", "panel"}, Record("sprites"), {});
  manager->LoadAudioClip("Hall", std::string("click"), Record("clip"));
  // The vector type is spelled out because a bare pair of string literals in braces could also be
  // read as one std::string built from two iterators.
  manager->LoadAudioClip("Hall", std::vector<std::string>{"nothing", "click"}, Record("clips"));
  manager->LoadAudioMixer("Hall", {"main"}, Record("mixer"));
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 5; }));
  EXPECT_THAT(Tags(), ElementsAre("templates", "sprites", "clip", "clips", "mixer"));
  // A missing asset keeps its place as null, so the result at an index belongs to the name at the
  // same index.
  EXPECT_THAT(NamesOf(deliveries[0].assets), ElementsAre("Panel", "null", "Dialog"));
  // A template asked for as a sprite is not a sprite: null.
  EXPECT_THAT(NamesOf(deliveries[1].assets), ElementsAre("Sprite:coin", "null"));
  EXPECT_THAT(NamesOf(deliveries[2].assets), ElementsAre("AudioClip:click"));
  EXPECT_THAT(NamesOf(deliveries[3].assets), ElementsAre("null", "AudioClip:click"));
  EXPECT_THAT(NamesOf(deliveries[4].assets), ElementsAre("AudioMixer:main"));
  // Template objects are the detached roots of their trees.
  auto* panel = *deliveries[0].assets[0].get_if<engine::SceneObject*>();
  EXPECT_FALSE(panel->live());
  EXPECT_EQ(panel->transform().childCount(), 1);
  EXPECT_THAT(errors, IsEmpty());

  // A loaded bundle serves a new request before the call returns, without a read.
  deliveries.clear();
  // No frame is stepped between this call and the check of the tags, so the delivery must have
  // happened inside the call.
  LoadTemplates("ui/hall", {"Panel"}, "again");
  EXPECT_THAT(Tags(), ElementsAre("again"));
  // The same pointer as before: a template is shared by all who ask for it and is not built anew.
  // The count below stays at 1 because a request for a loaded bundle adds no holder.
  EXPECT_EQ(*deliveries[0].assets[0].get_if<engine::SceneObject*>(), panel);
  EXPECT_EQ(Count("ui/hall.bundle"), 1);
}

TEST_F(ResourceManagerTest, RequestsMadeWhileABundleLoadsShareOneReadAndAreServedInOrder) {
  const Bytes hall = TemplateBundle({"panel", "dialog"});
  // The bundle is left out of the packaged content, so the read counted below can come only from
  // the server.
  Publish({{"ui/hall.bundle", {}, hall}}, false);
  Initialize();
  // The data directory has the file, and the download base points at the bundle server.
  WriteFile(DataDir() / "ui/hall.bundle", hall);
  server.Serve("ui/hall.bundle", hall);
  // Switched after Initialize, because the server has no copy of the manifest bundle.
  manager->SetBaseDownloadingURL(server.BaseUrl());

  LoadTemplates("Hall", {"panel"}, "first");
  // "Hall" and "ui/hall" resolve to the same path, so this request has to join the read already
  // under way instead of starting a second one.
  LoadTemplates("ui/hall", {"dialog", "panel"}, "second");
  EXPECT_TRUE(manager->IsLoading("ui/hall.bundle"));
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 2; }));
  EXPECT_THAT(Tags(), ElementsAre("first", "second"));
  // Equal frames show that both requests were served when the single read finished.
  EXPECT_EQ(deliveries[0].frame, deliveries[1].frame);
  EXPECT_THAT(NamesOf(deliveries[1].assets), ElementsAre("dialog", "panel"));
  EXPECT_EQ(server.Hits("ui/hall.bundle"), 1);
  EXPECT_EQ(Count("ui/hall.bundle"), 1);
  EXPECT_FALSE(manager->IsLoading("ui/hall.bundle"));
  // Further frames would reveal a request that was left in the queue and served again.
  Step(5);
  EXPECT_EQ(deliveries.size(), 2u);
}

TEST_F(ResourceManagerTest, ARequestMadeInsideACallbackForTheSameBundleIsServedToo) {
  Publish({{"hall.bundle", {}, TemplateBundle({"panel"})}});
  Initialize();
  manager->LoadAsset<engine::TemplateObject>("hall", {"panel"},
                                             [this](const engine::ValueList&) {
                                               // The inner request is made while the requests for
                                               // this bundle are being delivered, so the manager
                                               // must cope with a new one for the same path at that
                                               // moment. The frame is not compared here, hence the
                                               // zero.
                                               deliveries.push_back({"outer", {}, 0});
                                               LoadTemplates("hall", {"panel"}, "inner");
                                             },
                                             {});
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 2; }));
  EXPECT_THAT(Tags(), ElementsAre("outer", "inner"));
  EXPECT_FALSE(manager->IsLoading("hall.bundle"));
}

TEST_F(ResourceManagerTest, ADependencyLoadingForAnotherRequestIsNeitherCountedNorReadAgain) {
  Publish({{"d.bundle", {}, TemplateBundle({"dpanel"})},
           {"a.bundle", {"d.bundle"}, TemplateBundle({"apanel"})}});
  Initialize();
  // Requested first and for its own sake, so its read is under way when "a" asks for it as a
  // dependency.
  LoadTemplates("d", {"dpanel"}, "d");
  LoadTemplates("a", {"apanel"}, "a");
  EXPECT_TRUE(manager->isDependenceLoading());
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 2; }));
  EXPECT_THAT(Tags(), ElementsAre("d", "a"));
  // a's own read started only after d's had ended.
  EXPECT_GT(deliveries[1].frame, deliveries[0].frame);
  EXPECT_THAT(NamesOf(deliveries[1].assets), ElementsAre("apanel"));
  // One holder and not two: "a" found the bundle already loading for a direct request and did not
  // add itself. Two bundles that both load it as a dependency do count twice, as a later test
  // shows.
  EXPECT_EQ(Count("d.bundle"), 1);
  EXPECT_EQ(Count("a.bundle"), 1);
  // The dependency is still recorded for "a", although it added no holder.
  EXPECT_THAT(manager->m_Dependencies.at("a.bundle"), ElementsAre("d.bundle"));
  EXPECT_FALSE(manager->isDependenceLoading());
  EXPECT_THAT(errors, IsEmpty());
}

TEST_F(ResourceManagerTest, ReadsHappenOneAtATime) {
  Publish({{"one.bundle", {}, TemplateBundle({"x"})}, {"two.bundle", {}, TemplateBundle({"y"})}});
  Initialize();
  LoadTemplates("one", {"x"}, "one");
  LoadTemplates("two", {"y"}, "two");
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 2; }));
  EXPECT_THAT(Tags(), ElementsAre("one", "two"));
  // The bundles do not depend on each other, so the later frame comes from the reads being queued
  // and not from waiting for a dependency.
  EXPECT_GT(deliveries[1].frame, deliveries[0].frame);
}

TEST_F(ResourceManagerTest, CountsFollowLoadsAndUnloadsOfTwoBundlesSharingADependency) {
  Publish({{"common.bundle", {}, TemplateBundle({"c"})},
           {"hall.bundle", {"common.bundle"}, TemplateBundle({"h"})},
           {"shop.bundle", {"common.bundle"}, TemplateBundle({"s"})}});
  Initialize();
  LoadTemplates("hall", {"h"}, "hall");
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 1; }));
  // Nobody asked for this bundle directly; its one holder is hall.bundle.
  EXPECT_EQ(Count("common.bundle"), 1);
  EXPECT_EQ(Count("hall.bundle"), 1);

  LoadTemplates("hall", {"h"}, "hall again");  // a loaded bundle: no count changes
  EXPECT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(Count("hall.bundle"), 1);
  EXPECT_EQ(Count("common.bundle"), 1);

  LoadTemplates("shop", {"s"}, "shop");
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 3; }));
  // shop.bundle adds a second holder. This is the count that has to fall back to 1 and then to
  // nothing as the two bundles are unloaded below.
  EXPECT_EQ(Count("common.bundle"), 2);
  EXPECT_EQ(Count("shop.bundle"), 1);

  infos.clear();
  manager->PrintLoadedAssertBundleNames();
  // The whole list is one message with a line per bundle, the path and the count separated by two
  // spaces, and no line break at the end.
  EXPECT_THAT(infos, ElementsAre("StreamingAssets  1\ncommon.bundle  2\nhall.bundle  1\n"
                                 "shop.bundle  1"));

  manager->UnloadAssetBundle("Hall", false);
  EXPECT_EQ(Count("hall.bundle"), -1);
  EXPECT_EQ(manager->m_Dependencies.count("hall.bundle"), 0u);
  EXPECT_EQ(Count("common.bundle"), 1);
  // With no record left under that path the call must do nothing. If it released the dependencies
  // again, common.bundle would drop from 1 to 0 and be closed while shop.bundle still needs it.
  manager->UnloadAssetBundle("Hall", false);  // twice: nothing more is released
  EXPECT_EQ(Count("common.bundle"), 1);
  EXPECT_THAT(OpenBundles(), ElementsAre("StreamingAssets", "common.bundle", "shop.bundle"));

  // The last holder goes, so common.bundle falls to zero and is closed along with shop.bundle.
  manager->UnloadAssetBundle("shop", false);
  EXPECT_EQ(Count("shop.bundle"), -1);
  EXPECT_EQ(Count("common.bundle"), -1);
  EXPECT_THAT(OpenBundles(), ElementsAre("StreamingAssets"));
  EXPECT_TRUE(manager->m_Dependencies.empty());
  EXPECT_THAT(errors, IsEmpty());
}

TEST_F(ResourceManagerTest, ADependencyNeededByTwoBundlesLoadingAtOnceHasTwoHolders) {
  Publish({{"common.bundle", {}, TemplateBundle({"c"})},
           {"hall.bundle", {"common.bundle"}, TemplateBundle({"h"})},
           {"shop.bundle", {"common.bundle"}, TemplateBundle({"s"})}});
  Initialize();
  LoadTemplates("hall", {"h"}, "hall");
  // Requested before any frame has passed, so common.bundle is not loaded yet when the second
  // bundle asks for it. Both must still be counted.
  LoadTemplates("shop", {"s"}, "shop");
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 2; }));
  EXPECT_EQ(Count("common.bundle"), 2);
  manager->UnloadAssetBundle("hall", false);
  // The first unload takes common.bundle from 2 to 1. It stays open, and shop.bundle is still
  // served because its dependency is present.
  EXPECT_NE(manager->GetLoadedAssetBundle("shop.bundle"), nullptr);
  manager->UnloadAssetBundle("shop", false);
  EXPECT_EQ(Count("common.bundle"), -1);
}

TEST_F(ResourceManagerTest, AChainOfDependenciesIsReleasedWhole) {
  Publish({{"base.bundle", {}, TemplateBundle({"b"})},
           {"mid.bundle", {"base.bundle"}, TemplateBundle({"m"})},
           {"top.bundle", {"mid.bundle"}, TemplateBundle({"t"})}});
  Initialize();
  LoadTemplates("top", {"t"}, "top");
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 1; }));
  // The list holds indirect dependencies too: top.bundle names only mid.bundle in the manifest,
  // yet base.bundle is recorded as well, ahead of the bundle that needs it.
  EXPECT_THAT(manager->m_Dependencies.at("top.bundle"), ElementsAre("base.bundle", "mid.bundle"));
  // The count is 1 although both mid.bundle and top.bundle depend on it: the holder is the bundle
  // that was requested, and mid.bundle adds none of its own. One unload of top.bundle is therefore
  // enough to close all three.
  EXPECT_EQ(Count("base.bundle"), 1);
  EXPECT_EQ(Count("mid.bundle"), 1);
  manager->UnloadAssetBundle("top", false);
  EXPECT_THAT(OpenBundles(), ElementsAre("StreamingAssets"));
}

TEST_F(ResourceManagerTest, AThoroughUnloadDestroysTheTemplatesTakenFromTheBundle) {
  Publish({{"a.bundle", {}, TemplateBundle({"x"})}, {"b.bundle", {}, TemplateBundle({"y"})}});
  Initialize();
  LoadTemplates("a", {"x"}, "a");
  LoadTemplates("b", {"y"}, "b");
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 2; }));
  auto& registry = engine->Service<engine::AssetBundleRegistry>();
  EXPECT_EQ(registry.templateCount(), 2u);
  // With false the bundle is closed but the template already taken from it lives on, so the
  // registry still counts two.
  manager->UnloadAssetBundle("a", false);
  EXPECT_EQ(registry.templateCount(), 2u);
  // With true the template of b.bundle is destroyed too. The one left in the registry is that of
  // a.bundle, which outlived its bundle.
  manager->UnloadAssetBundle("b", true);
  EXPECT_EQ(registry.templateCount(), 1u);
  EXPECT_THAT(OpenBundles(), ElementsAre("StreamingAssets"));
}

TEST_F(ResourceManagerTest, DevModeNeverUnloads) {
  Publish({{"common.bundle", {}, TemplateBundle({"c"})},
           {"hall.bundle", {"common.bundle"}, TemplateBundle({"h"})}});
  Initialize();
  LoadTemplates("hall", {"h"}, "hall");
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 1; }));
  // Set after loading, so that only the unloads are affected. Both the thorough unload and the
  // quit must then leave records, counts and open bundles untouched; the fixture restores the
  // switch.
  AppConst::DevMode = true;
  manager->UnloadAssetBundle("hall", true);
  manager->OnApplicationQuit();
  EXPECT_EQ(Count("hall.bundle"), 1);
  EXPECT_EQ(Count("common.bundle"), 1);
  EXPECT_EQ(manager->m_Dependencies.count("hall.bundle"), 1u);
  EXPECT_THAT(OpenBundles(), ElementsAre("StreamingAssets", "common.bundle", "hall.bundle"));
}

TEST_F(ResourceManagerTest, ABundleWhoseDependencyIsGoneIsNotServed) {
  Publish({{"common.bundle", {}, TemplateBundle({"c"})},
           {"hall.bundle", {"common.bundle"}, TemplateBundle({"h"})}});
  Initialize();
  LoadTemplates("hall", {"h"}, "hall");
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 1; }));
  EXPECT_NE(manager->GetLoadedAssetBundle("hall.bundle"), nullptr);

  // Unloading the dependency directly takes its only holder away and closes it, although
  // hall.bundle still lists it.
  manager->UnloadAssetBundle("common", false);
  // A bundle counts as loaded only while its dependencies are loaded too, so this lookup gives
  // null. The one used for unloading still returns the record, which is needed to release it
  // later.
  EXPECT_EQ(manager->GetLoadedAssetBundle("hall.bundle"), nullptr);
  EXPECT_NE(manager->GetLoadAssetBundleForUnload("hall.bundle"), nullptr);
  EXPECT_EQ(manager->GetLoadedAssetBundle("nothing.bundle"), nullptr);

  // The record exists but cannot be used, so the request is dropped with an error and no callback.
  // The one delivery counted below is the earlier one.
  LoadTemplates("hall", {"h"}, "hall again");
  Step(10);
  EXPECT_EQ(deliveries.size(), 1u);
  EXPECT_THAT(errors, ElementsAre("OnLoadAsset--->>>hall.bundle"));
  EXPECT_EQ(Count("hall.bundle"), 1) << "the record is kept as it was";
}

TEST_F(ResourceManagerTest, TheDataDirectoryComesBeforeThePackagedContent) {
  const Bytes packaged = TemplateBundle({"fromcontent"});
  const Bytes downloaded = TemplateBundle({"fromdata"});
  // The manifest carries the hash of the downloaded version of x.bundle, and the helper writes
  // neither file, so that different bytes can be placed in the two folders under one path.
  Publish({{"x.bundle", {}, downloaded}, {"y.bundle", {}, TemplateBundle({"onlycontent"})}}, false);
  WriteFile(ContentDir() / "x.bundle", packaged);
  WriteFile(DataDir() / "x.bundle", downloaded);
  WriteFile(ContentDir() / "y.bundle", TemplateBundle({"onlycontent"}));
  Initialize();
  LoadTemplates("x", {"fromdata", "fromcontent"}, "x");
  LoadTemplates("y", {"onlycontent"}, "y");
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 2; }));
  // The null for "fromcontent" shows that the packaged file was not used at all, not even to fill
  // in assets the data directory's version lacks.
  EXPECT_THAT(NamesOf(deliveries[0].assets), ElementsAre("fromdata", "null"));
  EXPECT_THAT(NamesOf(deliveries[1].assets), ElementsAre("onlycontent"));
  EXPECT_THAT(errors, IsEmpty());
}

TEST_F(ResourceManagerTest, ABundleThatCannotBeReadDropsItsRequestsWithoutCallbacks) {
  const Bytes good = TemplateBundle({"panel"});
  struct Case {
    const char* name;
    Bytes file;  // empty: no file at all
  };
  // The truncated file is the first 40 bytes of a good bundle: it can be opened and read, but not
  // used as a bundle.
  const Case cases[] = {{"missing", {}}, {"truncated", Bytes(good.begin(), good.begin() + 40)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs in an engine of its own, so open bundles, cached content and log lines do not
    // carry over. The fixture's stepping helpers drive the other engine, hence the plain loops
    // below.
    TestEngine fresh;
    engine::Engine& e = *fresh;
    std::vector<std::string> lines;
    e.log().AddReceiver([&lines](const std::string& m, const std::string&, engine::LogLevel l) {
      if (l >= engine::LogLevel::Error) lines.push_back(m);
    });
    auto& rm = e.CreateObject("GameManager").AddComponent<ResourceManager>();
    const std::filesystem::path content = Util::AppContentPathURL(e);
    std::string error;
    auto manifest =
        engine::AssetBundleManifest::Make({{"bad.bundle", {}, engine::ContentHash(good)},
                                           {"good.bundle", {}, engine::ContentHash(good)}},
                                          error);
    ASSERT_TRUE(manifest) << error;
    WriteFile(content / "StreamingAssets", engine::BundleWriter::ManifestBundle(*manifest));
    WriteFile(content / "good.bundle", good);
    if (!c.file.empty()) WriteFile(content / "bad.bundle", c.file);
    bool ready = false;
    rm.Initialize("StreamingAssets", [&ready] { ready = true; });
    for (int i = 0; i < 20 && !ready; ++i) e.Step(0.05);
    ASSERT_TRUE(ready);

    int calls = 0;
    auto count = [&calls](const engine::ValueList&) { ++calls; };
    rm.LoadAsset<engine::TemplateObject>("bad", {"panel"}, count, {});
    // The second request joins the first one's read, so the failure must drop both and still log a
    // single pair of messages.
    rm.LoadAsset<engine::TemplateObject>("bad", {"panel"}, count, {});
    for (int i = 0; i < 10; ++i) e.Step(0.05);
    EXPECT_EQ(calls, 0);
    // Fatal on a mismatch, because the lines are indexed right after it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("AB " + (content / "bad.bundle").string() + " error: "));
    // The message must go on after the prefix, since the reason differs between a missing and a
    // truncated file and its wording is not fixed here.
    EXPECT_GT(lines[0].size(), ("AB " + (content / "bad.bundle").string() + " error: ").size());
    EXPECT_EQ(lines[1], "OnLoadAsset--->>>bad.bundle");
    EXPECT_FALSE(rm.IsLoading("bad.bundle"));
    // No record may remain for a bundle that failed to load, or later lookups would find a bundle
    // that was not opened.
    EXPECT_EQ(rm.GetLoadAssetBundleForUnload("bad.bundle"), nullptr);
    EXPECT_FALSE(rm.isDependenceLoading());

    // The manager goes on: another bundle loads.
    rm.LoadAsset<engine::TemplateObject>("good", {"panel"}, count, {});
    for (int i = 0; i < 10 && calls == 0; ++i) e.Step(0.05);
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(ResourceManagerTest, TemplatesTakenSynchronouslyFromALoadedBundle) {
  Publish({{"ui/hall.bundle", {}, TemplateBundle({"Panel"})}});
  Initialize();
  LoadTemplates("ui/hall", {"panel"}, "hall");
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 1; }));
  errors.clear();

  // The bundle was loaded through an ordinary request first, because this call answers at once
  // from what is already open. It must return the same template object that the request delivered.
  engine::SceneObject* panel = manager->LoadTemplateOnLoadedAssertBundle("ui/hall", "PANEL");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->name(), "Panel");
  EXPECT_EQ(panel, *deliveries[0].assets[0].get_if<engine::SceneObject*>());
  EXPECT_THAT(errors, IsEmpty());

  EXPECT_EQ(manager->LoadTemplateOnLoadedAssertBundle("ui/hall", "Nothing"), nullptr);
  // Looked up by the exact path, without the manifest.
  EXPECT_EQ(manager->LoadTemplateOnLoadedAssertBundle("Hall", "panel"), nullptr);
  // The first message is for an open bundle that lacks the asset and shows the asset name
  // lower-cased. The second is for a bundle that is not open and shows the path as given, since
  // "Hall" is not resolved here.
  EXPECT_THAT(errors,
              ElementsAre("assertbundleui/hall中,找不到asset:nothing", "assertbundle不存在:Hall"));
}

TEST_F(ResourceManagerTest, QuitUnloadsEverythingButTheManifestBundle) {
  // Two paths end in "common.bundle", and by the rule for short names that name would resolve to
  // the one under "ui". Quitting must close both in spite of the clash.
  Publish({{"ui/common.bundle", {}, TemplateBundle({"u"})},
           {"common.bundle", {}, TemplateBundle({"c"})},
           {"hall.bundle", {"common.bundle"}, TemplateBundle({"h"})}});
  Initialize();
  LoadTemplates("hall", {"h"}, "hall");
  LoadTemplates("ui/common", {"u"}, "ui");
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 2; }));
  // Any value will do: the entry is there to show that quitting clears this table along with the
  // bundles.
  manager->m_assets["kept"] = engine::Value(3);
  manager->OnApplicationQuit();
  EXPECT_THAT(OpenBundles(), ElementsAre("StreamingAssets"));
  // Quitting leaves the manifest's bundle open with its holder, so names can still be resolved
  // afterwards.
  EXPECT_EQ(Count("StreamingAssets"), 1);
  EXPECT_TRUE(manager->m_LoadedAssetBundles.size() == 1);
  EXPECT_TRUE(manager->m_assets.empty());
  EXPECT_TRUE(manager->IsManifestLoaded());
  EXPECT_THAT(errors, IsEmpty());
}

TEST_F(ResourceManagerTest, TheCacheDoesNotReadAnUnchangedBundleTwice) {
  const Bytes hall = TemplateBundle({"panel"});
  Publish({{"hall.bundle", {}, hall}}, false);
  Initialize();
  WriteFile(DataDir() / "hall.bundle", hall);
  server.Serve("hall.bundle", hall);
  manager->SetBaseDownloadingURL(server.BaseUrl());

  LoadTemplates("hall", {"panel"}, "first");
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 1; }));
  EXPECT_EQ(server.Hits("hall.bundle"), 1);
  // The cache is keyed by the hash of the content, the same hash that the manifest gives for the
  // bundle.
  EXPECT_TRUE(engine->Service<engine::BundleCache>().Contains(engine::ContentHash(hall)));
  manager->UnloadAssetBundle("hall", false);
  // The record must be gone before the second request, or that request would be served from the
  // open bundle and would say nothing about the cache.
  ASSERT_EQ(Count("hall.bundle"), -1);

  LoadTemplates("hall", {"panel"}, "second");
  ASSERT_TRUE(StepUntil([this] { return deliveries.size() == 2; }));
  EXPECT_THAT(NamesOf(deliveries[1].assets), ElementsAre("panel"));
  EXPECT_EQ(server.Hits("hall.bundle"), 1);
  EXPECT_THAT(errors, IsEmpty());
}

TEST_F(ResourceManagerTest, AnHttpErrorIsLoggedWithTheUrl) {
  Publish({{"hall.bundle", {}, TemplateBundle({"panel"})}}, false);
  Initialize();
  // The file in the data directory makes the manager use the download base for this bundle. The
  // server was given nothing to serve, so it answers 404.
  WriteFile(DataDir() / "hall.bundle", TemplateBundle({"panel"}));
  manager->SetBaseDownloadingURL(server.BaseUrl());
  LoadTemplates("hall", {"panel"}, "hall");
  // Waits for both messages: the cause with the URL, then the dropped request with the bundle's
  // path.
  ASSERT_TRUE(StepUntil([this] { return errors.size() == 2; }));
  EXPECT_THAT(errors,
              ElementsAre("AB " + server.BaseUrl() + "hall.bundle error: HTTP 404 Not Found",
                          "OnLoadAsset--->>>hall.bundle"));
  EXPECT_THAT(deliveries, IsEmpty());
}

}  // namespace
