/*
 * Finds canvases up the hierarchy and keeps a root canvas that covers the screen sized, placed and
 * scaled to match it. FitToScreen runs on enable, after mode or scale changes and in each
 * LateUpdate, so a new screen size or parent scale is picked up without a notification. Nested
 * canvases and those drawn through a camera are left as they are.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/engine.h"
#include "platform/ui/rect_transform.h"

#define ENGINE_LOG_DOMAIN "ui"

namespace engine {

void Canvas::SetRenderMode(RenderMode mode) {
  renderMode_ = mode;
  FitToScreen();
}

void Canvas::SetScaleFactor(float scale) {
  // The negated comparison also refuses NaN; a refused value leaves the old factor in place.
  if (!(scale > 0.0f) || !std::isfinite(scale)) {
    ENGINE_LOG_WARNING(engine().log(), "Canvas on '{}': scaleFactor {} refused: must be positive",
                       sceneObject().path(), scale);
    return;
  }
  scaleFactor_ = scale;
  FitToScreen();
}

// Walks on past each canvas it meets, so the outermost one wins.
const Canvas& Canvas::rootCanvas() const {
  const Canvas* root = this;
  for (const Transform* t = transform().parent(); t != nullptr; t = t->parent()) {
    if (const Canvas* c = t->sceneObject().GetComponent<Canvas>()) root = c;
  }
  return *root;
}

Canvas& Canvas::rootCanvas() {
  return const_cast<Canvas&>(static_cast<const Canvas&>(*this).rootCanvas());
}

// Starts at the object itself and stops at the nearest canvas; null when there is none.
Canvas* Canvas::Enclosing(const SceneObject& object) {
  for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
    if (Canvas* c = t->sceneObject().GetComponent<Canvas>()) return c;
  }
  return nullptr;
}

bool Canvas::coversScreen() const {
  return renderMode_ == RenderMode::ScreenSpaceOverlay ||
         (renderMode_ == RenderMode::ScreenSpaceCamera && worldCamera == nullptr);
}

// True with a null camera means none is needed; false means one is needed but no main camera
// exists.
bool Canvas::ScreenCamera(Camera*& camera) const {
  if (coversScreen()) {
    camera = nullptr;
    return true;
  }
  camera = worldCamera;
  if (camera == nullptr) camera = Camera::main(engine());
  return camera != nullptr;
}

float Canvas::fittedScale() const {
  const CanvasDesignSize* design = engine().FindService<CanvasDesignSize>();
  if (design == nullptr || design->width <= 0 || design->height <= 0) return scaleFactor_;
  const Screen& screen = engine().screen();
  // The smaller ratio keeps the whole design visible: 1920x1080 on a 1280x1024 screen gives
  // min(0.667, 0.948) = 0.667.
  const float fit =
      std::min(static_cast<float>(screen.width()) / static_cast<float>(design->width),
               static_cast<float>(screen.height()) / static_cast<float>(design->height));
  return scaleFactor_ * fit;
}

void Canvas::FitToScreen() {
  if (!isRootCanvas() || !coversScreen()) return;
  RectTransform* layout = sceneObject().GetComponent<RectTransform>();
  if (layout == nullptr) {
    engine().log().WarningOnce("canvas-without-rect-" + std::to_string(instanceId()), "ui",
                               "Canvas on '" + sceneObject().path() +
                                   "' has no RectTransform: it cannot be fitted to the screen");
    return;
  }
  const Screen& screen = engine().screen();
  const Vector2 size{static_cast<float>(screen.width()), static_cast<float>(screen.height())};
  const float scale = fittedScale();
  // The size is in canvas units: at scale 0.667, a 1280x1024 screen becomes 1920x1536.
  layout->sizeDelta = size / scale;
  Transform& t = transform();
  t.SetRotation(Quaternion::identity());
  // Placing the pivot at its own fraction of the screen puts the rectangle's corner at the world
  // origin.
  const Vector2 at = Vector2::Scale(layout->pivot(), size);
  t.SetPosition({at.x, at.y, 0.0f});
  const Vector3 parentScale = t.parent() != nullptr ? t.parent()->lossyScale() : Vector3::one();
  // Divides out the parent's scale so the canvas ends up at `scale` in the world; a zero parent
  // axis is left undivided.
  auto div = [](float a, float b) { return b != 0.0f ? a / b : a; };
  t.SetLocalScale(
      {div(scale, parentScale.x), div(scale, parentScale.y), div(scale, parentScale.z)});
}

void Canvas::OnEnable() {
  FitToScreen();
}

void Canvas::LateUpdate() {
  FitToScreen();
}

}  // namespace engine
