#pragma once

#include "platform/core/component.h"
#include "platform/render/camera.h"

namespace engine {

class SceneObject;

// The root of a piece of UI: the widgets under it are laid out in its RectTransform and drawn
// together.
//
// Screen model. A root canvas that covers the screen (ScreenSpaceOverlay, or ScreenSpaceCamera
// without a worldCamera) keeps its own RectTransform fitted to engine.screen(): its size is the
// screen size divided by scaleFactor, its pivot sits at the matching screen point and its scale
// is scaleFactor, with no rotation. World coordinates of everything on such a canvas are then
// screen pixels (origin at the screen's bottom-left, z ignored), and one canvas unit is
// scaleFactor pixels. The canvas refits when it becomes enabled, when its scale factor or render
// mode changes and at every late update (so a screen resize is followed within a frame);
// FitToScreen refits at once. A covering canvas needs a RectTransform on its object; without one
// it warns once and does not fit.
//
// A ScreenSpaceCamera canvas with a worldCamera, and a WorldSpace canvas, keep their transform
// as it is; screen points reach them through a camera (worldCamera; for WorldSpace, the main
// camera when worldCamera is null). Placing a camera canvas in front of its camera comes with
// drawing.
//
// A design size (the engine service CanvasDesignSize, when set with both sides positive) scales
// every covering root canvas further, by the smaller of screen width / design width and screen
// height / design height: a UI laid out for the design size then fits a smaller or larger
// screen whole, keeping its proportions, and world coordinates stay screen pixels.
//
// Nested canvases: the root canvas is the top-most canvas among the object and its parents; only
// the root canvas's settings decide the screen model of the tree.
// The screen size the covering canvases are laid out for; see Canvas.
struct CanvasDesignSize {
  int width = 0;
  int height = 0;
};

class Canvas : public Component {
 public:
  enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

  int sortingOrder = 0;
  // A nested canvas that sorts by its own sortingOrder instead of its root's.
  bool overrideSorting = false;
  Camera* worldCamera = nullptr;

  RenderMode renderMode() const { return renderMode_; }
  void SetRenderMode(RenderMode mode);
  float scaleFactor() const { return scaleFactor_; }
  // The scale a covering root canvas is fitted with: scaleFactor times the design-size fit.
  float fittedScale() const;
  // Values that are not positive and finite are refused with a warning.
  void SetScaleFactor(float scale);

  // The top-most canvas among this object and its parents (this one when there is none above).
  Canvas& rootCanvas();
  const Canvas& rootCanvas() const;
  bool isRootCanvas() const { return &rootCanvas() == this; }
  // The nearest canvas on the object or its parents; null when there is none.
  static Canvas* Enclosing(const SceneObject& object);

  // True when the canvas's world coordinates are screen pixels (see the screen model).
  bool coversScreen() const;
  // How screen points reach this canvas: `camera` null means directly (world units are screen
  // pixels), else through that camera. False when a world-space canvas has no camera at all.
  bool ScreenCamera(Camera*& camera) const;
  // Fits a root canvas that covers the screen to the screen; does nothing for other canvases.
  void FitToScreen();

  void OnEnable() override;
  void LateUpdate() override;

 private:
  RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
  float scaleFactor_ = 1.0f;
};

}  // namespace engine
