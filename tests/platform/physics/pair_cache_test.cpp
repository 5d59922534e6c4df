// The broadphase's pair cache against Bullet's hashed pair cache: the same pairs, in the same
// order, whatever the filter answers for pairs held and pairs new; and the filter is asked only
// about new pairs.

#include "platform/physics/pair_cache.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace engine::physics_detail {
namespace {

// Refuses the pairs in `refused`; counts how often it is asked.
struct Filter : btOverlapFilterCallback {
  std::set<std::pair<int, int>> refused;
  mutable int asked = 0;
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    ++asked;
    const int x = std::min(a->m_uniqueId, b->m_uniqueId),
              y = std::max(a->m_uniqueId, b->m_uniqueId);
    return refused.count({x, y}) == 0;
  }
};

std::vector<std::pair<int, int>> Pairs(btOverlappingPairCache& cache) {
  std::vector<std::pair<int, int>> out;
  btBroadphasePairArray& array = cache.getOverlappingPairArray();
  for (int i = 0; i < array.size(); ++i) {
    out.emplace_back(array[i].m_pProxy0->m_uniqueId, array[i].m_pProxy1->m_uniqueId);
  }
  return out;
}

TEST(PairCacheTest, HoldsThePairsOfBulletsCacheAndAsksTheFilterOnlyAboutNewOnes) {
  std::vector<btBroadphaseProxy> proxies(6);
  for (int i = 0; i < 6; ++i) proxies[i].m_uniqueId = i + 1;
  Filter oursFilter, bulletFilter;
  PairCache ours;
  btHashedOverlappingPairCache bullet;
  ours.setOverlapFilterCallback(&oursFilter);
  bullet.setOverlapFilterCallback(&bulletFilter);
  // Rounds of reported overlaps (as the broadphase's tree reports them again and again), with
  // the filter refusing some pairs from the second round on: held ones stay, new ones stay out.
  const std::vector<std::pair<int, int>> reports = {{0, 1}, {2, 1}, {3, 4}, {0, 5}, {5, 2}};
  for (int round = 0; round < 3; ++round) {
    if (round == 1) {
      for (Filter* f : {&oursFilter, &bulletFilter}) f->refused = {{1, 2}, {4, 5}, {2, 5}};
    }
    if (round == 2) {
      bullet.removeOverlappingPair(&proxies[3], &proxies[4], nullptr);
      ours.removeOverlappingPair(&proxies[3], &proxies[4], nullptr);
    }
    for (auto [a, b] : reports) {
      // Ours answers with the pair it holds (Bullet answers null for a held pair it now refuses).
      const btBroadphasePair* held = ours.addOverlappingPair(&proxies[a], &proxies[b]);
      bullet.addOverlappingPair(&proxies[a], &proxies[b]);
      EXPECT_EQ(held, ours.findPair(&proxies[a], &proxies[b]))
          << "round " << round << " pair " << a << "," << b;
    }
    EXPECT_EQ(Pairs(ours), Pairs(bullet)) << "round " << round;
  }
  // Bullet asks about every report; ours about the new pairs only: five in the first round, the
  // refused pair of 4 and 5 after its removal in the last.
  EXPECT_EQ(bulletFilter.asked, 15);
  EXPECT_EQ(oursFilter.asked, 6);
}

}  // namespace
}  // namespace engine::physics_detail
