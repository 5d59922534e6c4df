/*
 * Builds a shop template whose components refer to one another, instantiates it and compares the
 * copy with the original. References to components inside the template must lead to their
 * counterparts inside the copy, while the sprite stays one shared asset. Plain fields, layout,
 * slider bounds and the input text must arrive unchanged. Finally a listener is added to the
 * copied button to show that the template's button does not gain it.
 */
#include <gtest/gtest.h>

#include "platform/platform_classes.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

TEST(UiTemplateCopyTest, CopiesPointIntoThemselvesAndShareAssets) {
  TestEngine engine;
  RegisterPlatformClasses(engine->classes());
  auto sprite = std::make_shared<Sprite>();
  sprite->SetName("coin");

  // The test owns the template, and `button`, `image`, `icon` and the other references below point
  // into it, so `shop` must live until the last comparison.
  std::unique_ptr<SceneObject> shop = engine->CreateTemplate("Shop");
  shop->AddComponent<RectTransform>().sizeDelta = {300, 400};
  SceneObject& icon = engine->CreateObject("Icon", &shop->transform());
  auto& iconRect = icon.AddComponent<RectTransform>();
  iconRect.SetAnchorMin({0, 1});
  iconRect.SetAnchorMax({0, 1});
  iconRect.SetPivot({0, 1});
  iconRect.sizeDelta = {64, 64};
  iconRect.SetAnchoredPosition({10, -10});
  auto& image = icon.AddComponent<Image>();
  image.sprite = sprite;
  image.color = {1, 0.5f, 0, 1};
  image.SetFillAmount(0.25f);
  SceneObject& contentObject = engine->CreateObject("Content", &shop->transform());
  auto& contentRect = contentObject.AddComponent<RectTransform>();
  // The horizontal anchors span 0 to 1 with a size delta of 0, so the width comes from the
  // parent's 300. The copied rect therefore matches only if it is laid out against a parent of
  // equal size.
  contentRect.SetAnchorMin({0, 0});
  contentRect.SetAnchorMax({1, 0});
  contentRect.sizeDelta = {0, 900};
  auto& label = contentObject.AddComponent<Text>();

  auto& button = shop->AddComponent<Button>();
  // This pointer, `scroll.content` and `field.display` each lead to a component on a child. A
  // field-by-field copy of the pointers would leave the new object driving the template.
  button.graphic = &image;
  button.interactable = false;
  auto& scroll = shop->AddComponent<ScrollRect>();
  scroll.content = &contentRect;
  scroll.horizontal = false;
  auto& slider = shop->AddComponent<Slider>();
  slider.SetMinValue(10);
  slider.SetMaxValue(100);
  slider.SetWholeNumbers(true);
  // The bounds go in first, because a value is clamped to the bounds in force when it is set. The
  // same dependency applies when the copy is filled.
  slider.SetValue(50);
  auto& field = shop->AddComponent<InputField>();
  field.display = &label;
  field.SetCharacterLimit(3);
  // With the limit already at 3, the field stores "abc" and passes that to the label.
  field.SetText("abcdef");

  SceneObject& copy = engine->Instantiate(*shop);
  Transform* copyIcon = copy.transform().Find("Icon");
  Transform* copyContent = copy.transform().Find("Content");
  ASSERT_NE(copyIcon, nullptr);
  ASSERT_NE(copyContent, nullptr);
  auto* copyImage = copyIcon->sceneObject().GetComponent<Image>();
  auto* copyIconRect = copyIcon->sceneObject().GetComponent<RectTransform>();
  auto* copyContentRect = copyContent->sceneObject().GetComponent<RectTransform>();
  auto* copyButton = copy.GetComponent<Button>();
  auto* copyScroll = copy.GetComponent<ScrollRect>();
  auto* copySlider = copy.GetComponent<Slider>();
  auto* copyField = copy.GetComponent<InputField>();
  // The checks below dereference these pointers, so a missing component has to end the test here.
  ASSERT_TRUE(copyImage && copyIconRect && copyContentRect && copyButton && copyScroll &&
              copySlider && copyField);

  EXPECT_EQ(copyButton->graphic, copyImage);
  EXPECT_FALSE(copyButton->interactable);
  EXPECT_EQ(copyScroll->content, copyContentRect);
  EXPECT_FALSE(copyScroll->horizontal);
  // Compared by address: a label with equal text on the template would not do.
  EXPECT_EQ(copyField->display, copyContent->sceneObject().GetComponent<Text>());
  EXPECT_EQ(copyImage->sprite, sprite);  // shared, not copied
  EXPECT_EQ(copyImage->color, image.color);
  EXPECT_EQ(copyImage->fillAmount(), 0.25f);

  // Layout comes over exactly, whatever order the copy sets the fields in.
  EXPECT_EQ(copyIconRect->anchorMin(), (Vector2{0, 1}));
  EXPECT_EQ(copyIconRect->pivot(), (Vector2{0, 1}));
  EXPECT_EQ(copyIconRect->anchoredPosition(), (Vector2{10, -10}));
  EXPECT_EQ(copyIcon->localPosition(), icon.transform().localPosition());
  EXPECT_EQ(copyContentRect->rect(), contentRect.rect());
  EXPECT_EQ(copyContent->localPosition(), contentObject.transform().localPosition());

  EXPECT_EQ(copySlider->minValue(), 10.0f);
  EXPECT_EQ(copySlider->maxValue(), 100.0f);
  EXPECT_TRUE(copySlider->wholeNumbers());
  EXPECT_EQ(copySlider->value(), 50.0f);
  EXPECT_EQ(copyField->characterLimit(), 3);
  EXPECT_EQ(copyField->text(), "abc");
  EXPECT_EQ(copyField->display->text, "abc");

  // The copy's listeners are its own.
  int clicks = 0;
  // The copy inherited `interactable = false`, so it is enabled before the click is expected to
  // succeed.
  copyButton->interactable = true;
  copyButton->onClick.AddListener([&] { ++clicks; });
  // `button` is the template's own component; a count of 0 shows that the listener list is not
  // shared.
  EXPECT_EQ(button.onClick.listenerCount(), 0u);
  EXPECT_TRUE(copyButton->Click());
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace engine::testing
