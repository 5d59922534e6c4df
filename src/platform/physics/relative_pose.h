#pragma once

// The pose of one body in another's frame, a.inverseTimes(b), in SSE2 where it is available.
// Each element is summed in the order Bullet's scalar product sums it (no fused multiply-add),
// so the result is Bullet's to the bit; the narrow phase takes it for every pair every step.

#include <LinearMath/btTransform.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::physics_detail {

inline btTransform RelativePose(const btTransform& a, const btTransform& b) {
#if defined(__SSE2__)
  const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const auto load = [&](const btVector3& v) { return _mm_and_ps(_mm_loadu_ps(v.m_floats), xyz); };
  const btMatrix3x3& ra = a.getBasis();
  const btMatrix3x3& rb = b.getBasis();
  const __m128 b0 = load(rb[0]), b1 = load(rb[1]), b2 = load(rb[2]);
  btTransform out;
  for (int i = 0; i < 3; ++i) {
    // Row i of ra^T rb: ra[0][i] rb[0] + ra[1][i] rb[1] + ra[2][i] rb[2], left to right.
    __m128 row = _mm_mul_ps(_mm_set1_ps(ra[0][i]), b0);
    row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(ra[1][i]), b1));
    row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(ra[2][i]), b2));
    _mm_storeu_ps(out.getBasis()[i].m_floats, _mm_and_ps(row, xyz));
  }
  // (b.origin - a.origin) * ra: ra[0] v.x + ra[1] v.y + ra[2] v.z, left to right.
  const btVector3 v = b.getOrigin() - a.getOrigin();
  __m128 o = _mm_mul_ps(_mm_set1_ps(v.x()), load(ra[0]));
  o = _mm_add_ps(o, _mm_mul_ps(_mm_set1_ps(v.y()), load(ra[1])));
  o = _mm_add_ps(o, _mm_mul_ps(_mm_set1_ps(v.z()), load(ra[2])));
  _mm_storeu_ps(out.getOrigin().m_floats, _mm_and_ps(o, xyz));
  return out;
#else
  return a.inverseTimes(b);
#endif
}

}  // namespace engine::physics_detail
