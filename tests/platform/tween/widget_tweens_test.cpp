/*
 * Runs widget tweens over a few frames and compares the widgets with exact values along the way
 * and at the end. Each test creates a tween through the fixture's tweener, advances time with
 * Frames, then reads the widget itself. Linear easing and a 0.5 second duration make each frame a
 * quarter of the way, so halfway values can be worked out by hand. The last two tests cover how a
 * tween is tied to its target, for completing it early and for ending it when the target is
 * destroyed.
 */
#include "platform/tween/widget_tweens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/scene_object.h"
#include "platform/render/material.h"
#include "platform/render/sprite_renderer.h"
#include "platform/tween/tweener.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "tween_fixture.h"

namespace engine::testing {
namespace {

class WidgetTweensTest : public TweenFixture {
 protected:
  // The inherited engine is constructed before this initialiser runs, so the object already exists
  // when a test body starts.
  SceneObject& panel = engine->CreateObject("panel");
};

TEST_F(WidgetTweensTest, SliderValueGoesThroughSetValue) {
  Slider& slider = panel.AddComponent<Slider>();
  std::vector<float> changes;
  slider.onValueChanged.AddListener([&](float v) { changes.push_back(v); });
  TweenSliderValue(tweener(), slider, 1.0f, 0.5f).SetEase(Ease::Linear);
  Frames(4);
  // Four notifications in four frames show that the tween goes through the notifying setter each
  // frame, and that the start value 0 is not reported.
  EXPECT_THAT(changes, ::testing::ElementsAre(0.25f, 0.5f, 0.75f, 1.0f));
  EXPECT_EQ(slider.value(), 1.0f);
}

TEST_F(WidgetTweensTest, AlphasAndColoursReachTheirEnds) {
  auto& group = panel.AddComponent<CanvasGroup>();
  SceneObject& icon = engine->CreateObject("icon", &panel.transform());
  auto& image = icon.AddComponent<Image>();
  SceneObject& tint = engine->CreateObject("tint", &panel.transform());
  auto& tinted = tint.AddComponent<Image>();
  SceneObject& label = engine->CreateObject("label", &panel.transform());
  auto& text = label.AddComponent<Text>();
  SceneObject& coin = engine->CreateObject("coin");
  auto& sprite = coin.AddComponent<SpriteRenderer>();
  auto material = std::make_shared<Material>();

  TweenAlpha(tweener(), group, 0.0f, 0.5f).SetEase(Ease::Linear);
  TweenAlpha(tweener(), image, 0.25f, 0.5f).SetEase(Ease::Linear);
  TweenColor(tweener(), tinted, Color(1, 0, 0, 0.5f), 0.5f).SetEase(Ease::Linear);
  TweenAlpha(tweener(), text, 0.0f, 0.5f).SetEase(Ease::Linear);
  TweenColor(tweener(), sprite, Color(0, 0, 1, 1), 0.5f).SetEase(Ease::Linear);
  TweenAlpha(tweener(), material, 0.5f, 0.5f).SetEase(Ease::Linear);
  Frames(2);
  // Halfway values are the mean of start and end: image alpha runs from 1 to 0.25, giving 0.625,
  // and the tint's green from 1 to 0, giving 0.5.
  EXPECT_EQ(group.alpha(), 0.5f);
  EXPECT_EQ(image.color, Color(1, 1, 1, 0.625f));
  EXPECT_EQ(tinted.color, Color(1, 0.5f, 0.5f, 0.75f));
  EXPECT_EQ(text.color.a, 0.5f);
  EXPECT_EQ(sprite.color, Color(0.5f, 0.5f, 1, 1));
  EXPECT_EQ(material->color(), Color(1, 1, 1, 0.75f));
  Frames(2);
  EXPECT_EQ(group.alpha(), 0.0f);
  EXPECT_EQ(image.color, Color(1, 1, 1, 0.25f));
  EXPECT_EQ(tinted.color, Color(1, 0, 0, 0.5f));
  EXPECT_EQ(text.color, Color(1, 1, 1, 0));
  EXPECT_EQ(sprite.color, Color(0, 0, 1, 1));
  EXPECT_EQ(material->color(), Color(1, 1, 1, 0.5f));
  // Finished tweens must leave the tweener, not stay behind at their end values.
  EXPECT_EQ(tweener().activeCount(), 0);
}

TEST_F(WidgetTweensTest, AnchoredPosition) {
  auto& rect = panel.AddComponent<RectTransform>();
  rect.SetAnchoredPosition({10, 20});
  TweenAnchoredPosition(tweener(), rect, {30, -20}, 0.5f).SetEase(Ease::Linear);
  Frames(2);
  EXPECT_EQ(rect.anchoredPosition(), (Vector2{20, 0}));
  Frames(2);
  EXPECT_EQ(rect.anchoredPosition(), (Vector2{30, -20}));
}

TEST_F(WidgetTweensTest, WidgetTweensAreGroupedUnderTheirComponent) {
  auto& group = panel.AddComponent<CanvasGroup>();
  auto material = std::make_shared<Material>();
  TweenAlpha(tweener(), group, 0.0f, 1.0f);
  TweenAlpha(tweener(), material, 0.0f, 1.0f);
  Frames(1);
  // Completing by target counts the tweens it finished and jumps them to their end values. The
  // count of 1 shows that the material's tween is not touched by the group's key.
  EXPECT_EQ(tweener().Complete(&group), 1);
  EXPECT_EQ(group.alpha(), 0.0f);
  // The material is held by a shared_ptr, but its key is the raw pointer.
  EXPECT_EQ(tweener().Complete(material.get()), 1);
  EXPECT_EQ(material->color().a, 0.0f);
}

TEST_F(WidgetTweensTest, DestroyedWidgetKillsItsTween) {
  auto& group = panel.AddComponent<CanvasGroup>();
  TweenHandle h = TweenAlpha(tweener(), group, 0.0f, 1.0f);
  Frames(1);
  engine->Destroy(panel);
  Frames(3);
  // The handle outlives the widget and must report inactive; the empty error list shows that later
  // frames ran without complaint.
  EXPECT_FALSE(h.IsActive());
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace engine::testing
