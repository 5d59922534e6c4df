/*
 * Maps points between world space and screen pixels for a camera, and finds the camera tagged as
 * the main one. Both directions share two helpers: pixelRect says where the view lies on the
 * screen, and HalfExtent says how far it reaches from its centre. A change to either therefore
 * moves both conversions together, which keeps a ray consistent with the pixel it came from.
 * Settings are limited each time they are read, and the public fields keep whatever was assigned.
 */
#include "platform/render/camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/engine.h"

namespace engine {
namespace {

constexpr float kMinDepth = 1e-6f;

float Finite(float v, float fallback) {
  return std::isfinite(v) ? v : fallback;
}

}  // namespace

Camera* Camera::main(const Engine& engine) {
  for (SceneObject* object : engine.FindAllWithTag("MainCamera")) {
    for (Camera* camera : object->GetComponents<Camera>()) {
      if (camera->isActiveAndEnabled()) return camera;
    }
  }
  return nullptr;
}

Rect Camera::pixelRect() const {
  const Screen& screen = engine().screen();
  const float w = static_cast<float>(screen.width());
  const float h = static_cast<float>(screen.height());
  const float x0 = std::clamp(Finite(rect.xMin(), 0.0f), 0.0f, 1.0f);
  const float y0 = std::clamp(Finite(rect.yMin(), 0.0f), 0.0f, 1.0f);
  // The lower bound is x0 rather than 0, so an inverted rect collapses to zero width instead of a
  // negative one: xMin 0.8 with xMax 0.5 gives x1 = 0.8.
  const float x1 = std::clamp(Finite(rect.xMax(), 1.0f), x0, 1.0f);
  const float y1 = std::clamp(Finite(rect.yMax(), 1.0f), y0, 1.0f);
  return {x0 * w, y0 * h, (x1 - x0) * w, (y1 - y0) * h};
}

float Camera::aspectRatio() const {
  const Rect pixels = pixelRect();
  return pixels.width > 0.0f && pixels.height > 0.0f ? pixels.width / pixels.height : 1.0f;
}

Vector2 Camera::HalfExtent() const {
  float half = 0.0f;
  if (orthographic) {
    half = Finite(orthographicSize, 5.0f);
    half = half > 0.0f ? half : 5.0f;
  } else {
    const float fov = std::clamp(Finite(fieldOfView, 60.0f), 1e-3f, 179.9f);
    // The tangent of half the angle is the half height at distance 1: 90 degrees gives tan(45°) =
    // 1.
    half = std::tan(fov * 0.5f * std::numbers::pi_v<float> / 180.0f);
  }
  return {half * aspectRatio(), half};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  const Vector3 local = transform().rotation().inverse() * (world - transform().position());
  const Vector2 half = HalfExtent();
  float depth = 1.0f;
  if (!orthographic) {
    // A point in the camera's own plane has no screen position; treat it as just in front.
    depth = std::fabs(local.z) < kMinDepth ? (local.z < 0.0f ? -kMinDepth : kMinDepth) : local.z;
  }
  const float nx = local.x / (depth * half.x);
  const float ny = local.y / (depth * half.y);
  const Rect pixels = pixelRect();
  return {pixels.x + (nx + 1.0f) * 0.5f * pixels.width,
          pixels.y + (ny + 1.0f) * 0.5f * pixels.height, local.z};
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
  const Rect pixels = pixelRect();
  // An empty rect would divide by zero, so such a camera answers with its centre ray.
  const float nx = pixels.width > 0.0f ? (screen.x - pixels.x) / pixels.width * 2.0f - 1.0f : 0.0f;
  const float ny =
      pixels.height > 0.0f ? (screen.y - pixels.y) / pixels.height * 2.0f - 1.0f : 0.0f;
  const Vector2 half = HalfExtent();
  const float nearPlane = std::max(Finite(nearClipPlane, 0.3f), 0.0f);
  Vector3 origin;
  Vector3 direction;
  if (orthographic) {
    origin = {nx * half.x, ny * half.y, nearPlane};
    direction = Vector3::forward();
  } else {
    const Vector3 through{nx * half.x, ny * half.y, 1.0f};
    // The point has z = 1, so scaling it by nearPlane lands exactly on the near plane; the
    // normalized direction would fall short of it off-centre.
    origin = through * nearPlane;
    direction = through.normalized();
  }
  const Quaternion rotation = transform().rotation();
  return {transform().position() + rotation * origin, (rotation * direction).normalized()};
}

}  // namespace engine
