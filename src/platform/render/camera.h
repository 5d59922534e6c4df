#pragma once

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"
#include "platform/render/ray.h"

namespace engine {

class Engine;

// A view onto the world, drawn into a part of the screen.
//
// The camera looks along its transform's forward axis (+z), with +y up and +x to the right, so
// a point straight ahead lands in the middle of the camera's pixel rect. Only the transform's
// position and rotation count; its scale is ignored. Screen points are in pixels from the
// bottom-left corner of the screen (engine.screen()).
//
// A perspective camera's `fieldOfView` is the vertical angle in degrees; the horizontal extent
// follows from the pixel rect's aspect ratio. An orthographic camera sees `orthographicSize`
// world units from the centre to the top edge. Out-of-range settings are taken at the nearest
// usable value (field of view within (0, 180), sizes and aspect positive), so conversions never
// produce infinities from bad settings.
class Camera : public Component {
 public:
  // What is cleared before the camera draws into its pixel rect: colour and depth
  // (SolidColor), depth only (Depth: draws over the cameras before it) or nothing (Nothing).
  enum class ClearFlags { SolidColor = 1, Depth = 2, Nothing = 3 };

  float fieldOfView = 60.0f;
  bool orthographic = false;
  float orthographicSize = 5.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  // The part of the screen drawn into, as fractions of the screen (0,0 bottom-left, 1,1 top-right).
  Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
  // Cameras draw in increasing depth order.
  float depth = 0.0f;
  // Bit i set: objects on layer i are drawn.
  int cullingMask = -1;
  ClearFlags clearFlags = ClearFlags::SolidColor;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};

  // The first enabled camera on an active object tagged "MainCamera", in the engine's tag
  // search order; null when there is none.
  static Camera* main(const Engine& engine);

  // `rect` in screen pixels, limited to the screen.
  Rect pixelRect() const;
  // Width over height of the pixel rect (1 when the rect is empty).
  float aspectRatio() const;

  // x, y: the screen point in pixels; z: the distance in front of the camera along its forward
  // axis (negative for points behind it, whose x, y are then mirrored through the centre).
  Vector3 WorldToScreenPoint(Vector3 world) const;
  // The ray from the near plane through a screen point, in world space: every point on it maps
  // back to that screen point.
  Ray ScreenPointToRay(Vector2 screen) const;

 private:
  // Half the view's height and width at one unit of distance (perspective) or in world units
  // (orthographic).
  Vector2 HalfExtent() const;
};

}  // namespace engine
