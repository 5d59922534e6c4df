// The resource manager as the startup relies on it: registered under "ResourceManager" and
// initialised from the packaged manifest bundle, with the callback coming in a later frame (the
// manager's own behaviour has its suite under tests/script).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/app_const.h"
#include "platform/assets/asset_bundle_manifest.h"
#include "platform/assets/bundle_writer.h"
#include "platform/framework/manager_registry.h"
#include "script/resource_manager.h"
#include "script/util.h"
#include "support/test_engine.h"

namespace {

using engine::testing::TestEngine;
using ::testing::Contains;

class StartupResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          if (level >= engine::LogLevel::Error) errors.push_back(message);
        });
    // Registered on the host as the StartUp command registers it.
    engine->CreateObject("GameManager");
    resources =
        engine->Service<engine::ManagerRegistry>().AddManager<ResourceManager>("ResourceManager");
  }
  // The packaged manifest bundle, listing one bundle.
  void PackageManifest() {
    std::string error;
    auto manifest =
        engine::AssetBundleManifest::Make({{"ui/hall.bundle", {}, std::string(32, '0')}}, error);
    ASSERT_TRUE(manifest) << error;
    const std::vector<std::uint8_t> bytes = engine::BundleWriter::ManifestBundle(*manifest);
    const std::filesystem::path file =
        std::filesystem::path(Util::AppContentPathURL(*engine)) / AppConst::AssetDir;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  TestEngine engine;
  ResourceManager* resources = nullptr;
  std::vector<std::string> errors;
};

TEST_F(StartupResourcesTest, InitialisesFromThePackagedManifestInALaterFrameAndCallsBackOnce) {
  ASSERT_NE(resources, nullptr);
  PackageManifest();
  int calls = 0;
  resources->Initialize(AppConst::AssetDir, [&] { ++calls; });
  EXPECT_FALSE(resources->IsInitialized());
  EXPECT_EQ(calls, 0);
  for (int i = 0; i < 10; ++i) engine->Step(0.05);
  EXPECT_TRUE(resources->IsInitialized());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(resources->GetRealAssetPath("Hall"), std::optional<std::string>("ui/hall.bundle"));
  resources->OnApplicationQuit();
  EXPECT_TRUE(resources->IsManifestLoaded());
  EXPECT_TRUE(errors.empty());
}

TEST_F(StartupResourcesTest, WithoutAPackagedManifestItNeverBecomesReady) {
  ASSERT_NE(resources, nullptr);
  int calls = 0;
  resources->Initialize(AppConst::AssetDir, [&] { ++calls; });
  for (int i = 0; i < 10; ++i) engine->Step(0.05);
  EXPECT_FALSE(resources->IsInitialized());
  EXPECT_EQ(calls, 0);
  EXPECT_THAT(errors, Contains("OnLoadAsset--->>>StreamingAssets"));
}

}  // namespace
