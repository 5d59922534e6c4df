// The built-in content of content/ is valid and shows what it should: it is what a bare run of
// the shell boots.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/shell/content.h"
#include "apps/shell/engine_config.h"
#include "platform/core/scene_manager.h"
#include "platform/platform_classes.h"
#include "platform/render/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"
#include "support/test_engine.h"

namespace shell {
namespace {

TEST(BuiltInContent, LoadsTheLaunchSceneWithACameraAndALoadingText) {
  const Content content = LoadContent(PUSHER_CONTENT_DIR, {});
  engine::testing::TempDir data;
  Options options;
  options.contentDir = content.dir;
  options.dataRoot = data.path();
  engine::Engine engine(MakeEngineConfig(content.settings, options));
  ApplyRuntimeSettings(engine, ReadRuntimeSettings(content.settings));
  engine::RegisterPlatformClasses(engine.classes());
  std::vector<std::string> problems;
  engine.log().AddReceiver(
      [&](const std::string& message, const std::string&, engine::LogLevel level) {
        if (level != engine::LogLevel::Info) problems.push_back(message);
      });

  engine.scenes().SetBuildList(content.scenes);
  EXPECT_EQ(engine.scenes().LoadScene(0).name(), "Launch");
  engine.Step(1.0 / 60.0);

  engine::SceneObject* camera = engine.FindWithTag("MainCamera");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->name(), "Main Camera");
  EXPECT_NE(camera->GetComponent<engine::Camera>(), nullptr);
  engine::SceneObject* canvas = engine.Find("Canvas");
  ASSERT_NE(canvas, nullptr);
  EXPECT_NE(canvas->GetComponent<engine::Canvas>(), nullptr);
  engine::SceneObject* loading = engine.Find("Canvas/Loading");
  ASSERT_NE(loading, nullptr);
  engine::Text* text = loading->GetComponent<engine::Text>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "Loading...");
  EXPECT_EQ(engine.LayerToName(8), "Coin");
  EXPECT_THAT(problems, ::testing::IsEmpty());
}

}  // namespace
}  // namespace shell
