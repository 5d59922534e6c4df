/*
 * Checks easing curves against a table of values known beforehand. Each table row becomes a set of
 * parameterized tests that compare the curve at its ends, at three inner points and beyond the
 * range 0 to 1. The row's name also serves as the name of the test instance. A separate test pins
 * the default ease.
 */
#include "platform/tween/ease.h"

#include <gtest/gtest.h>

#include <array>

namespace engine::testing {
namespace {

struct EaseCase {
  const char* name;
  Ease ease;
  // The closed-form values at t = 0.25, 0.5 and 0.75, worked out independently in double
  // precision.
  std::array<double, 3> values;
};

// An Out curve is its In curve turned round, 1 - In(1 - t): OutQuad at 0.25 is 1 - 0.5625 =
// 0.4375. Results may leave the range 0 to 1, as the Back and Elastic rows do, so only the
// progress is clamped, not the value.
constexpr EaseCase kCases[] = {
    {"Linear", Ease::Linear, {0.25, 0.5, 0.75}},
    {"InSine", Ease::InSine, {0.0761204675, 0.292893219, 0.617316568}},
    {"OutSine", Ease::OutSine, {0.382683432, 0.707106781, 0.923879533}},
    {"InOutSine", Ease::InOutSine, {0.146446609, 0.5, 0.853553391}},
    {"InQuad", Ease::InQuad, {0.0625, 0.25, 0.5625}},
    {"OutQuad", Ease::OutQuad, {0.4375, 0.75, 0.9375}},
    {"InOutQuad", Ease::InOutQuad, {0.125, 0.5, 0.875}},
    {"InCubic", Ease::InCubic, {0.015625, 0.125, 0.421875}},
    {"OutCubic", Ease::OutCubic, {0.578125, 0.875, 0.984375}},
    {"InOutCubic", Ease::InOutCubic, {0.0625, 0.5, 0.9375}},
    {"InQuart", Ease::InQuart, {0.00390625, 0.0625, 0.31640625}},
    {"OutQuart", Ease::OutQuart, {0.68359375, 0.9375, 0.99609375}},
    {"InOutQuart", Ease::InOutQuart, {0.03125, 0.5, 0.96875}},
    {"InQuint", Ease::InQuint, {0.0009765625, 0.03125, 0.237304688}},
    {"OutQuint", Ease::OutQuint, {0.762695312, 0.96875, 0.999023438}},
    {"InOutQuint", Ease::InOutQuint, {0.015625, 0.5, 0.984375}},
    {"InExpo", Ease::InExpo, {0.00552427173, 0.03125, 0.176776695}},
    {"OutExpo", Ease::OutExpo, {0.823223305, 0.96875, 0.994475728}},
    {"InOutExpo", Ease::InOutExpo, {0.015625, 0.5, 0.984375}},
    {"InCirc", Ease::InCirc, {0.0317541634, 0.133974596, 0.338562172}},
    {"OutCirc", Ease::OutCirc, {0.661437828, 0.866025404, 0.968245837}},
    {"InOutCirc", Ease::InOutCirc, {0.0669872981, 0.5, 0.933012702}},
    {"InBack", Ease::InBack, {-0.0641365625, -0.0876975, 0.182590312}},
    {"OutBack", Ease::OutBack, {0.817409688, 1.0876975, 1.06413656}},
    {"InOutBack", Ease::InOutBack, {-0.0996818437, 0.5, 1.09968184}},
    {"InElastic", Ease::InElastic, {-0.00552427173, -0.015625, 0.0883883476}},
    {"OutElastic", Ease::OutElastic, {0.911611652, 1.015625, 1.00552427}},
    {"InOutElastic", Ease::InOutElastic, {0.0119694444, 0.5, 0.988030556}},
    {"InBounce", Ease::InBounce, {0.02734375, 0.234375, 0.52734375}},
    {"OutBounce", Ease::OutBounce, {0.47265625, 0.765625, 0.97265625}},
    {"InOutBounce", Ease::InOutBounce, {0.1171875, 0.5, 0.8828125}},
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EaseCase.
void PrintTo(const EaseCase& c, std::ostream* os) {
  *os << c.name;
}

class EaseTest : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseTest, MatchesClosedFormAtTableOfPoints) {
  const EaseCase& c = GetParam();
  // The ends are compared exactly. The plain exponential formula 2^(10t - 10) gives about 0.00098
  // at 0, so a curve needs its ends pinned to pass.
  EXPECT_EQ(EaseValue(c.ease, 0.0f), 0.0f);
  EXPECT_EQ(EaseValue(c.ease, 1.0f), 1.0f);
  const float points[] = {0.25f, 0.5f, 0.75f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(EaseValue(c.ease, points[i]), c.values[i], 1e-5) << "t = " << points[i];
  }
}

TEST_P(EaseTest, ClampsProgressOutsideZeroToOne) {
  const EaseCase& c = GetParam();
  // Without the clamp InQuad would give 0.25 here and 2.25 for 1.5.
  EXPECT_EQ(EaseValue(c.ease, -0.5f), 0.0f);
  EXPECT_EQ(EaseValue(c.ease, 1.5f), 1.0f);
}

// The names must be unique and hold only letters, digits or underscores, or googletest rejects the
// suite.
INSTANTIATE_TEST_SUITE_P(AllEases, EaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EaseCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(EaseDefaultTest, DefaultIsOutQuad) {
  EXPECT_EQ(kDefaultEase, Ease::OutQuad);
}

}  // namespace
}  // namespace engine::testing
