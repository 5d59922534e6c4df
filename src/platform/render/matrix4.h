#pragma once

#include <array>
#include <cmath>

#include "platform/math/quaternion.h"
#include "platform/math/vector3.h"

namespace engine {

// A 4x4 matrix in column-major order (m[column * 4 + row]), as the GL shaders take it. Points
// are columns: Matrix4 * point. Only what the drawing needs: translation-rotation-scale,
// projections, the view of a camera and products.
struct Matrix4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Matrix4 Identity() { return {}; }

  float& at(int row, int column) { return m[static_cast<std::size_t>(column * 4 + row)]; }
  float at(int row, int column) const { return m[static_cast<std::size_t>(column * 4 + row)]; }

  Matrix4 operator*(const Matrix4& o) const {
    Matrix4 r;
    for (int c = 0; c < 4; ++c) {
      for (int row = 0; row < 4; ++row) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += at(row, k) * o.at(k, c);
        r.at(row, c) = sum;
      }
    }
    return r;
  }

  Vector3 MultiplyPoint(Vector3 p) const {
    const float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
    const float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
    const float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
    const float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
    return w != 0.0f && w != 1.0f ? Vector3{x / w, y / w, z / w} : Vector3{x, y, z};
  }

  // Translation, then rotation, then scale applied to a point (T * R * S).
  static Matrix4 TRS(Vector3 t, Quaternion q, Vector3 s) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4 r;
    r.at(0, 0) = (1 - 2 * (yy + zz)) * s.x;
    r.at(1, 0) = (2 * (xy + wz)) * s.x;
    r.at(2, 0) = (2 * (xz - wy)) * s.x;
    r.at(0, 1) = (2 * (xy - wz)) * s.y;
    r.at(1, 1) = (1 - 2 * (xx + zz)) * s.y;
    r.at(2, 1) = (2 * (yz + wx)) * s.y;
    r.at(0, 2) = (2 * (xz + wy)) * s.z;
    r.at(1, 2) = (2 * (yz - wx)) * s.z;
    r.at(2, 2) = (1 - 2 * (xx + yy)) * s.z;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
  }

  // The world-to-camera transform of a camera at `position` with `rotation`, in the GL
  // convention of looking down -z: the camera's forward (+z) axis becomes -z, while +x stays to
  // the right and +y up (the world's handedness is mirrored on the way).
  static Matrix4 View(Vector3 position, Quaternion rotation) {
    const Quaternion inv = rotation.inverse();
    Matrix4 r = TRS(Vector3::zero(), inv, Vector3::one());
    const Vector3 t = inv * (-position);
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    for (int c = 0; c < 4; ++c) r.at(2, c) = -r.at(2, c);
    return r;
  }

  // halfHeight: tan(fov / 2) for perspective.
  static Matrix4 Perspective(float halfWidth, float halfHeight, float nearPlane, float farPlane) {
    Matrix4 r;
    r.m.fill(0.0f);
    r.at(0, 0) = 1.0f / halfWidth;
    r.at(1, 1) = 1.0f / halfHeight;
    r.at(2, 2) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    r.at(2, 3) = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    r.at(3, 2) = -1.0f;
    return r;
  }

  static Matrix4 Orthographic(float halfWidth, float halfHeight, float nearPlane, float farPlane) {
    Matrix4 r;
    r.at(0, 0) = 1.0f / halfWidth;
    r.at(1, 1) = 1.0f / halfHeight;
    r.at(2, 2) = -2.0f / (farPlane - nearPlane);
    r.at(2, 3) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    return r;
  }
};

}  // namespace engine
