// ResourceManager driven from Lua the way game scripts use it: a load with a script function,
// a copy of the template it delivered, the records scripts can look at, an unload.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/assets/asset_bundle_manifest.h"
#include "platform/assets/bundle_writer.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "script/resource_manager.h"
#include "script/util.h"
#include "shell_lua_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Creates the parent folders first, because opening an output stream does not do so and
// "ui/hall.bundle" lies in a subfolder.
void WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Publishes a manifest and one bundle in the packaged content, then hands the manager to Lua as
// the global resMgr, so that the tests can act as a game script would.
class ResourceManagerLuaTest : public engine::testing::ShellLuaFixture {
 protected:
  void SetUp() override {
    ShellLuaFixture::SetUp();
    const std::string json = R"({"name": "Panel", "children": [{"name": "Title"}]})";
    engine::BundleWriter writer;
    writer.Add("Panel", "TemplateObject", "Panel.json", {json.begin(), json.end()});
    const std::vector<std::uint8_t> hall = writer.Finish();
    std::string error;
    // Built after Finish, because the entry carries the hash of the finished bundle bytes.
    auto manifest = engine::AssetBundleManifest::Make(
        {{"ui/hall.bundle", {}, engine::ContentHash(hall)}}, error);
    ASSERT_TRUE(manifest) << error;
    const std::filesystem::path content = Util::AppContentPathURL(*engine);
    WriteFile(content / "StreamingAssets", engine::BundleWriter::ManifestBundle(*manifest));
    WriteFile(content / "ui/hall.bundle", hall);
    manager = &engine->CreateObject("GameManager").AddComponent<ResourceManager>();
    SetGlobal(*lua, "resMgr", manager);
  }
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) engine->Step(0.05);
  }

  ResourceManager* manager = nullptr;
};

// Works in turns: a script makes requests, frames pass, and the next script checks the outcome.
// The variables ready, got and clips are globals on purpose, since a local would be gone by the
// next Run.
TEST_F(ResourceManagerLuaTest, AScriptLoadsATemplateWithAFunctionAndInstantiatesIt) {
  Run(R"(
    ready = 0
    assert(resMgr.IsInitialized == false and not resMgr:IsManifestLoaded())
    resMgr:Initialize("StreamingAssets", function() ready = ready + 1 end)
  )");
  Step(5);
  // got is still nil straight after the call: while the bundle is not loaded, the function runs in
  // a later frame, not inside LoadTemplate.
  Run(R"(
    assert(ready == 1 and resMgr.IsInitialized and resMgr:IsManifestLoaded())
    got = nil
    resMgr:LoadTemplate("Hall", {"Panel", "Missing"}, function(objects) got = objects end)
    assert(got == nil)
    clips = nil
    resMgr:LoadAudioClip("Hall", "nothing", function(objects) clips = objects end)
  )");
  Step(5);
  // Results keep the order of the names asked for, so "Missing" leaves got[2] nil beside a valid
  // got[1]. The copy has its own instanceId and the one child, Title. The record is the same
  // object by whichever route it is reached, and m_assets is changed by taking it, editing it and
  // assigning it back.
  Run(R"(
    assert(type(got) == "table" and got[1] ~= nil and got[2] == nil)
    assert(got[1].name == "Panel")
    assert(type(clips) == "table" and clips[1] == nil)
    copy = SceneObject.Instantiate(got[1], nil)
    assert(copy.name == "Panel" and copy.instanceId ~= got[1].instanceId)
    assert(copy.activeInHierarchy)
    assert(copy.transform.childCount == 1)

    local info = resMgr:GetLoadedAssetBundle("ui/hall.bundle")
    assert(info ~= nil and resMgr:GetLoadedAssetBundle("hall") == nil)
    assert(info == resMgr.m_LoadedAssetBundles["ui/hall.bundle"])
    assert(resMgr:GetLoadAssetBundleForUnload("ui/hall.bundle") == info)
    assert(tostring(info):find("ui/hall.bundle", 1, true))
    assert(resMgr.m_Dependencies["ui/hall.bundle"] == nil)
    assert(resMgr:LoadTemplateOnLoadedAssertBundle("ui/hall", "PANEL") == got[1])
    local assets = resMgr.m_assets
    assets.score = 5
    resMgr.m_assets = assets
    assert(resMgr.m_assets.score == 5)
    resMgr:UnloadAssetBundle("Hall", false)
    assert(resMgr:GetLoadedAssetBundle("ui/hall.bundle") == nil)
  )");
  // The template is detached from the scenes, so the search finds the copy. It is still live after
  // its bundle was unloaded with false.
  engine::SceneObject* copy = engine->Find("Panel");
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->live());
  EXPECT_EQ(manager->m_assets.count("score"), 1u);
  // Unloading the hall bundle leaves the manifest bundle's record in place.
  EXPECT_TRUE(manager->m_LoadedAssetBundles.count("StreamingAssets"));
  EXPECT_FALSE(manager->m_LoadedAssetBundles.count("ui/hall.bundle"));
}

TEST_F(ResourceManagerLuaTest, AnUnresolvableNameRaisesInTheScript) {
  // The manager's error line comes first, then the script error the failed call raises.
  for (const char* code : {"resMgr:LoadTemplate('Nope', {'x'}, function() end)",
                           "resMgr:LoadSprite('Nope', {'x'}, nil)"}) {
    // The message shows the name as it was looked up: "Nope" lower-cased and given the ".bundle"
    // ending.
    EXPECT_EQ(Fail(code), "GetRealAssetPath Error:>>nope.bundle") << code;
    EXPECT_THAT(errors, Contains(HasSubstr("no bundle for the name 'Nope'"))) << code;
  }
  // The names must come as a table; a plain string is refused with an error that mentions the
  // method.
  EXPECT_THAT(Fail("resMgr:LoadTemplate('Hall', 'x', function() end)"), HasSubstr("LoadTemplate"));
  // The failed calls must leave no pending entry behind, or later requests would wait on a load
  // that does not exist.
  EXPECT_FALSE(manager->IsLoading("nope.bundle"));
}

}  // namespace
