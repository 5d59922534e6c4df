/*
 * Builds rotations from angles, axes and directions, blends and compares them, and turns them back
 * into Euler angles. Euler multiplies three AngleAxis turns, and eulerAngles undoes that product
 * through the entries of its rotation matrix, so the two must keep the same order. Slerp and the
 * vector product expect unit quaternions and don't normalise their input.
 */
#include "platform/math/quaternion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

float NormalizeDegrees(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0.0f) a += 360.0f;
  // A tiny negative angle plus 360 can round to exactly 360, which must become 0. An ordinary -30
  // becomes 330.
  if (a >= 360.0f) a -= 360.0f;
  return a;
}

}  // namespace

Quaternion Quaternion::Euler(Vector3 d) {
  const Quaternion qx = AngleAxis(d.x, Vector3::right());
  const Quaternion qy = AngleAxis(d.y, Vector3::up());
  const Quaternion qz = AngleAxis(d.z, Vector3::forward());
  return qy * qx * qz;
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  const Vector3 n = axis.normalized();
  // A quaternion holds half the angle: 90 degrees about y gives y and w of about 0.707.
  const float half = degrees * kDegToRad * 0.5f;
  const float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  const Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0.0f) return identity();
  Vector3 r = Vector3::Cross(up, f).normalized();
  // The cross product is zero when `up` is parallel to the view direction, so +z stands in for it.
  // If the view is along z as well, the right axis is used.
  if (r.sqrMagnitude() == 0.0f) r = Vector3::Cross(Vector3::forward(), f).normalized();
  if (r.sqrMagnitude() == 0.0f) r = Vector3::right();
  const Vector3 u = Vector3::Cross(f, r);
  // Columns r, u, f form the rotation matrix; convert it to a quaternion.
  const float m00 = r.x, m01 = u.x, m02 = f.x;
  const float m10 = r.y, m11 = u.y, m12 = f.y;
  const float m20 = r.z, m21 = u.z, m22 = f.z;
  // Each branch works out a component that is well away from zero, so dividing by s stays
  // accurate. A half turn about y has trace -1 and m11 = 1, which takes the third branch with s =
  // 4 and y = 1.
  const float trace = m00 + m11 + m22;
  Quaternion q;
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  float cosTheta = Dot(a, b);
  if (cosTheta < 0.0f) {  // take the short way round
    // A quaternion and its negation are the same rotation, so flipping b changes the path but not
    // the end.
    b = {-b.x, -b.y, -b.z, -b.w};
    cosTheta = -cosTheta;
  }
  // For nearly equal rotations sin(theta) is close to 0 and the division below would break down,
  // so a normalised straight blend is used.
  if (cosTheta > 0.9995f) {
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                      a.w + (b.w - a.w) * t}
        .normalized();
  }
  const float theta = std::acos(cosTheta);
  const float sa = std::sin((1.0f - t) * theta) / std::sin(theta);
  const float sb = std::sin(t * theta) / std::sin(theta);
  return {a.x * sa + b.x * sb, a.y * sa + b.y * sb, a.z * sa + b.z * sb, a.w * sa + b.w * sb};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // The absolute value treats q and -q as equal, and the limit of 1 keeps rounding from pushing
  // acos out of its domain.
  const float d = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
  return 2.0f * std::acos(d) * kRadToDeg;
}

Vector3 Quaternion::eulerAngles() const {
  const Quaternion q = normalized();
  const float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
  const float m02 = 2 * (q.x * q.z + q.w * q.y);
  const float m10 = 2 * (q.x * q.y + q.w * q.z);
  const float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
  const float m12 = 2 * (q.y * q.z - q.w * q.x);
  const float m20 = 2 * (q.x * q.z - q.w * q.y);
  const float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
  // -m12 is the sine of the pitch; the clamp keeps rounding errors out of asin.
  const float sx = std::clamp(-m12, -1.0f, 1.0f);
  const float ex = std::asin(sx);
  float ey, ez;
  if (std::fabs(sx) < 0.99999f) {
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {  // pitch of +-90 degrees: yaw and roll share an axis; put it all in yaw
    // Here the cosine of the pitch is almost 0, so the entries used above vanish and yaw has to
    // come from m20 and m00.
    ey = std::atan2(-m20, m00);
    ez = 0.0f;
  }
  return {NormalizeDegrees(ex * kRadToDeg), NormalizeDegrees(ey * kRadToDeg),
          NormalizeDegrees(ez * kRadToDeg)};
}

Quaternion Quaternion::normalized() const {
  const float n = std::sqrt(x * x + y * y + z * z + w * w);
  // Too short to divide by, so it counts as no rotation.
  if (n < 1e-12f) return identity();
  return {x / n, y / n, z / n, w / n};
}

Vector3 Quaternion::operator*(Vector3 v) const {
  // v' = q v q^-1, expanded.
  const Vector3 u{x, y, z};
  // For 90 degrees about y and v = +z, t is about (1.414, 0, 0); t * w adds +x and the last cross
  // product removes z, leaving +x.
  const Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * w + Vector3::Cross(u, t);
}

}  // namespace engine
