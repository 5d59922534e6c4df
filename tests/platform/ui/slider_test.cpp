/*
 * Drives Slider through its setters and compares the stored value, the normalized value and the
 * notifications with expected ones; a last case does the same for the character limit and events
 * of InputField. The fixture registers the platform classes before a test creates objects.
 * MakeSlider hooks a listener that appends to a shared vector, so a test can check both how often
 * the slider notified and in what order.
 */
#include "platform/ui/slider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/platform_classes.h"
#include "platform/ui/input_field.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

using ::testing::ElementsAre;

class SliderTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterPlatformClasses(engine->classes()); }
  // The listener is added after the bounds and the whole-number flag, so a notification raised
  // during set-up stays out of `changes`.
  Slider& MakeSlider(float min, float max, bool whole) {
    auto& slider = engine->CreateObject("bet").AddComponent<Slider>();
    slider.SetMinValue(min);
    slider.SetMaxValue(max);
    slider.SetWholeNumbers(whole);
    slider.onValueChanged.AddListener([this](float v) { changes.push_back(v); });
    return slider;
  }
  TestEngine engine;
  std::vector<float> changes;
};

struct ValueCase {
  const char* name;
  float min, max;
  bool whole;
  float set;
  float stored;
  float normalized;
};

class SliderValues : public SliderTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SliderValues, ValuesAreClampedAndRounded) {
  const ValueCase& c = GetParam();
  Slider& slider = MakeSlider(c.min, c.max, c.whole);
  slider.SetValue(c.set);
  EXPECT_FLOAT_EQ(slider.value(), c.stored);
  EXPECT_FLOAT_EQ(slider.normalizedValue(), c.normalized);
}

// WholeRoundsUp uses 2.5 because rounding half to even would give 2 instead of the expected 3.
INSTANTIATE_TEST_SUITE_P(Cases, SliderValues,
                         ::testing::Values(ValueCase{"Inside", 0, 10, false, 2.5f, 2.5f, 0.25f},
                                           ValueCase{"Below", 0, 10, false, -3, 0, 0},
                                           ValueCase{"Above", 0, 10, false, 12, 10, 1},
                                           ValueCase{"Infinite", 0, 10, false, INFINITY, 10, 1},
                                           ValueCase{"WholeRoundsUp", 0, 10, true, 2.5f, 3, 0.3f},
                                           ValueCase{"WholeRoundsDown", 0, 10, true, 7.4f, 7, 0.7f},
                                           ValueCase{"WholeAbove", 1, 5, true, 9.7f, 5, 1},
                                           ValueCase{"ReversedBounds", 10, 0, false, 4, 4, 0.6f},
                                           ValueCase{"EqualBounds", 3, 3, false, 8, 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SliderTest, NotifiesOnceAndOnlyForRealChanges) {
  Slider& slider = MakeSlider(0, 10, true);
  slider.SetValue(4.2f);
  slider.SetValue(3.8f);  // rounds to the same 4
  slider.SetValue(4.0f);
  // Moves the value to 6 silently, so the later step to 0.5 (5 on 0..10) is a real change.
  slider.SetValueWithoutNotify(6);
  slider.SetValue(NAN);  // refused
  slider.SetNormalizedValue(0.5f);
  slider.SetValue(20);
  slider.SetValue(11);  // clamped to the same 10
  EXPECT_THAT(changes, ElementsAre(4.0f, 5.0f, 10.0f));
  EXPECT_FLOAT_EQ(slider.value(), 10.0f);

  // Narrowing the bounds re-clamps the value, with one notification.
  changes.clear();
  // The value is still 10 here, so the new maximum pulls it down to 8.
  slider.SetMaxValue(8);
  slider.SetMaxValue(NAN);  // refused
  EXPECT_THAT(changes, ElementsAre(8.0f));
  EXPECT_EQ(slider.maxValue(), 8.0f);
}

// The six code points of the first text are cut to four. Lowering the limit to 2 cuts the stored
// text again and notifies, whereas counting bytes would split a three-byte character.
TEST_F(SliderTest, InputFieldCutsAtTheLimitInCodePointsAndNotifiesOnce) {
  SceneObject& object = engine->CreateObject("name");
  auto& display = engine->CreateObject("label", &object.transform()).AddComponent<Text>();
  auto& field = object.AddComponent<InputField>();
  field.display = &display;
  std::vector<std::string> values, ends;
  field.onValueChanged.AddListener([&](std::string v) { values.push_back(v); });
  field.onEndEdit.AddListener([&](std::string v) { ends.push_back(v); });
  field.SetCharacterLimit(4);
  field.SetText("金币coin");
  field.SetText("金币coXX");  // the same first four code points
  field.SetCharacterLimit(2);
  // Adds nothing to `values`, yet EndEdit reports this text and the display shows it.
  field.SetTextWithoutNotify("ok");
  field.EndEdit();
  EXPECT_THAT(values, ElementsAre("金币co", "金币"));
  EXPECT_THAT(ends, ElementsAre("ok"));
  EXPECT_EQ(display.text, "ok");
  // A negative limit is stored as 0.
  field.SetCharacterLimit(-3);
  EXPECT_EQ(field.characterLimit(), 0);
}

}  // namespace
}  // namespace engine::testing
