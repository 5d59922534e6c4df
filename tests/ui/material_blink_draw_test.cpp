// The toolkit's blinking of materials as it shows on screen: the material fades out and back in
// the picture, and the draw order takes up the raised render queue while it is faint.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/platform_classes.h"
#include "platform/render/built_in_meshes.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "support/golden_image.h"
#include "support/test_engine.h"
#include "ui/ani_helper.h"

namespace {

using engine::Color;
using engine::Vector3;

TEST(MaterialBlinkDraw, TheBlinkShowsAndTheFaintMaterialDrawsInItsRaisedQueue) {
  engine::testing::TestEngine engine;
  engine::RegisterPlatformClasses(engine->classes());
  auto& meshes = engine->Service<engine::BuiltInMeshes>();
  engine::SceneObject& cameraObject = engine->CreateObject("Camera");
  cameraObject.transform().SetPosition({0, 0, -5});
  cameraObject.AddComponent<engine::Camera>().backgroundColor = {1, 0, 0, 1};
  auto blue = std::make_shared<engine::Material>();
  blue->SetColor({0, 0, 1, 1});
  blue->shaderName = "Unlit/Color";
  engine::SceneObject& quad = engine->CreateObject("Quad");
  quad.transform().SetLocalScale({10, 10, 1});
  auto& renderer = quad.AddComponent<engine::MeshRenderer>();
  renderer.mesh = meshes.quad();
  renderer.sharedMaterial = blue;

  engine::testing::OffscreenView view(*engine, 16, 16);
  ASSERT_TRUE(view.ok());
  AniHelper::AniDoMatAlphaYoyo(*engine, {blue}, 1.0f);
  // At the start: opaque, in its own queue, blue all over.
  {
    const engine::testing::Image image = view.Frame(0.0);
    EXPECT_GT(image.At(8, 8).b, 0.97f);
    const engine::DrawItem& item = view.host().renderer().queue().items().front();
    EXPECT_EQ(item.renderQueue, 2000);
    EXPECT_FALSE(item.transparent);
  }
  // Blue over red while opaque; red shows through as the alpha falls; blue again on the way
  // back. Sampled every 0.1 s over one out-and-back cycle.
  float faintest = 1.0f;
  float brightestAfterFaint = 0.0f;
  bool raisedWhileFaint = false;
  for (int step = 0; step < 20; ++step) {
    const engine::testing::Image image = view.Frame(0.1);
    const Color c = image.At(8, 8);
    EXPECT_NEAR(c.r + c.b, 1.0f, 0.03f) << "step " << step;
    faintest = std::min(faintest, c.b);
    if (faintest < 0.1f) brightestAfterFaint = std::max(brightestAfterFaint, c.b);
    const engine::DrawItem& item = view.host().renderer().queue().items().front();
    if (blue->color().a <= 0.4f) {
      raisedWhileFaint = item.renderQueue == 2001 && item.transparent;
      EXPECT_TRUE(raisedWhileFaint) << "step " << step;
    } else {
      EXPECT_EQ(item.renderQueue, 2000) << "step " << step;
    }
  }
  EXPECT_LT(faintest, 0.1f) << "faded out";
  EXPECT_GT(brightestAfterFaint, 0.9f) << "and back in";
  EXPECT_TRUE(raisedWhileFaint);
}

}  // namespace
