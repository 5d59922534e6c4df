/*
 * Drives PendingWork through callbacks that report how much each source has in flight. A source
 * counts from Register until its Registration is destroyed or Reset, and sums are made from the
 * callbacks' current answers. The second test destroys the service first, so a Registration must
 * stay usable without it.
 */
#include "platform/core/pending_work.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace engine {
namespace {

TEST(PendingWork, SumsTheSourcesAndForgetsOneWhenItsRegistrationGoes) {
  PendingWork work;
  EXPECT_TRUE(work.idle());
  std::size_t http = 2;
  std::size_t unzip = 0;
  auto a = work.Register("http", [&] { return http; });
  {
    auto b = work.Register("unzip", [&] { return unzip; });
    EXPECT_EQ(work.inFlight(), 2u);
    unzip = 3;
    EXPECT_EQ(work.inFlight(), 5u);  // asked every time, not remembered
    ASSERT_EQ(work.busySources().size(), 2u);
    EXPECT_EQ(work.busySources()[1].name, "unzip");
    EXPECT_EQ(work.busySources()[1].inFlight, 3u);
  }
  EXPECT_EQ(work.inFlight(), 2u);

  // A moved registration still counts, once; Reset ends it.
  PendingWork::Registration moved = std::move(a);
  EXPECT_FALSE(a.registered());
  EXPECT_EQ(work.inFlight(), 2u);
  http = 0;
  EXPECT_TRUE(work.idle());
  EXPECT_TRUE(work.busySources().empty());
  // Raised to 1 before the Reset so that idle() proves the source was removed; with http still 0
  // it would hold either way.
  http = 1;
  moved.Reset();
  EXPECT_TRUE(work.idle());
}

TEST(PendingWork, ARegistrationMayOutliveTheService) {
  PendingWork::Registration kept;
  {
    auto work = std::make_unique<PendingWork>();
    kept = work->Register("threads", [] { return std::size_t{1}; });
    EXPECT_EQ(work->inFlight(), 1u);
  }
  EXPECT_TRUE(kept.registered());
  kept.Reset();  // the service is gone: nothing to remove, nothing touched
  EXPECT_FALSE(kept.registered());
}

}  // namespace
}  // namespace engine
