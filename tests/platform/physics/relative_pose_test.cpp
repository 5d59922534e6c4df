// The narrow phase's relative pose against Bullet's inverseTimes: the same bits on random poses,
// including poses far from the origin and near-degenerate rotations.

#include "platform/physics/relative_pose.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace engine::physics_detail {
namespace {

TEST(RelativePoseTest, GivesBulletsInverseTimesToTheBit) {
  // The fixed seed repeats the same poses on every run with a given standard library, so a
  // reported reach and pose index can be reproduced.
  std::mt19937 rng(5);
  std::uniform_real_distribution<btScalar> unit(-1, 1);
  const auto pose = [&](btScalar reach, btScalar turn) {
    // The small shift in z means that three zero draws still leave an axis with a length to
    // normalize.
    const btVector3 axis(unit(rng), unit(rng), unit(rng) + btScalar(1e-3));
    return btTransform(btQuaternion(axis.normalized(), turn * unit(rng)),
                       btVector3(unit(rng), unit(rng), unit(rng)) * reach);
  };
  // Reach bounds each origin coordinate and turn the angle in radians: the last range stays within
  // 0.01 of the origin per axis and 0.0001 rad of no rotation.
  const struct { btScalar reach, turn; } ranges[] = {{1, 3.1f}, {1000, 3.1f}, {0.01f, 1e-4f}};
  for (const auto& r : ranges) {
    for (int i = 0; i < 2000; ++i) {
      const btTransform a = pose(r.reach, r.turn), b = pose(r.reach, r.turn);
      const btTransform expected = a.inverseTimes(b);
      const btTransform got = RelativePose(a, b);
      for (int row = 0; row < 3; ++row) {
        // Comparing bytes allows no tolerance and even tells 0 from -0; the fourth float, which is
        // only padding, is left out.
        EXPECT_EQ(0, std::memcmp(got.getBasis()[row].m_floats, expected.getBasis()[row].m_floats,
                                 3 * sizeof(btScalar)))
            << "reach " << r.reach << " pose " << i << " row " << row;
      }
      EXPECT_EQ(0, std::memcmp(got.getOrigin().m_floats, expected.getOrigin().m_floats,
                               3 * sizeof(btScalar)))
          << "reach " << r.reach << " pose " << i;
    }
  }
}

}  // namespace
}  // namespace engine::physics_detail
