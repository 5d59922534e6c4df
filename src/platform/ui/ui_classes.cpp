/*
 * Tells the class registry the names, base classes and fields of the UI components, so that scene
 * files and template copies can reach them by name. Field takes a member pointer, for plain data;
 * Property takes a getter and a setter, for values whose setter applies rules or has effects. UI
 * base classes stand before the classes that name them: Graphic before Image and Text,
 * InteractiveWidget before Button, Slider and InputField. A new field belongs after the fields its
 * setter reads.
 */
#include "platform/ui/ui_classes.h"

#include "platform/core/class_builder.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/interactive_widget.h"
#include "platform/ui/mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace engine {

// Fields whose setters depend on other fields come after them, because template copies set the
// fields in this order: anchors and pivot before anchoredPosition (the anchor setters keep the
// anchored position, so it is set again last), slider bounds before the value, the character
// limit and display before the text, the slider's fill and handle before its value. Values derived
// from others (normalizedValue, the scroll position, which the content's copied transform carries)
// are not copied.
void RegisterUiClasses(ClassRegistry& registry) {
  // RectTransform stands for the whole set: it is the first class described below, so finding it
  // means an earlier call has already run.
  if (registry.Find<RectTransform>() != nullptr) return;

  Describe<RectTransform>(registry, "RectTransform", "Component")
      .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::SetAnchorMin)
      .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::SetAnchorMax)
      .Property("pivot", &RectTransform::pivot, &RectTransform::SetPivot)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Property("anchoredPosition", &RectTransform::anchoredPosition,
                &RectTransform::SetAnchoredPosition);

  Describe<Canvas>(registry, "Canvas", "Component")
      .Property("renderMode", &Canvas::renderMode, &Canvas::SetRenderMode)
      .Field("worldCamera", &Canvas::worldCamera)
      .Property("scaleFactor", &Canvas::scaleFactor, &Canvas::SetScaleFactor)
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("overrideSorting", &Canvas::overrideSorting);

  // The drawing code multiplies alpha down the object tree, so a group fades what lies below it as
  // well as its own object.
  Describe<CanvasGroup>(registry, "CanvasGroup", "Component")
      .Property("alpha", &CanvasGroup::alpha, &CanvasGroup::SetAlpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);

  Describe<Graphic>(registry, "Graphic", "Component")
      .Field("color", &Graphic::color)
      .Field("raycastTarget", &Graphic::raycastTarget);

  // "type" and "imageType" write the same member, so a copy sets it twice, with the same value.
  // The fill amount goes through its setter, as it does when a Slider drives a Filled image.
  Describe<Image>(registry, "Image", "Graphic")
      .Field("sprite", &Image::sprite)
      .Field("type", &Image::type)
      // The same field for scene files, where "type" names the component class.
      .Field("imageType", &Image::type)
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillClockwise", &Image::fillClockwise)
      .Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount)
      .Field("borderMin", &Image::borderMin)
      .Field("borderMax", &Image::borderMax);

  // These are plain fields, so no range check happens on assignment. The code that reads them
  // copes instead: preferredHeight gives 0 for a font size that is not positive, and the draw list
  // builder takes an alignment outside the enum as TopLeft.
  Describe<Text>(registry, "Text", "Graphic")
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("alignment", &Text::alignment)
      .Field("horizontalOverflow", &Text::horizontalOverflow)
      .Field("verticalOverflow", &Text::verticalOverflow)
      .Field("resizeTextForBestFit", &Text::resizeTextForBestFit)
      .Field("resizeTextMinSize", &Text::resizeTextMinSize)
      .Field("resizeTextMaxSize", &Text::resizeTextMaxSize)
      .Field("supportRichText", &Text::supportRichText);

  // When false, the shape still clips what lies under the mask but is not drawn itself.
  Describe<Mask>(registry, "Mask", "Component").Field("showMaskGraphic", &Mask::showMaskGraphic);

  // The entries that name this one as their base list only what they add to it.
  Describe<InteractiveWidget>(registry, "InteractiveWidget", "Component")
      .Field("interactable", &InteractiveWidget::interactable)
      .Field("graphic", &InteractiveWidget::graphic)
      .Field("transition", &InteractiveWidget::transition)
      .Field("normalColor", &InteractiveWidget::normalColor)
      .Field("highlightedColor", &InteractiveWidget::highlightedColor)
      .Field("pressedColor", &InteractiveWidget::pressedColor)
      .Field("disabledColor", &InteractiveWidget::disabledColor)
      .Field("colorMultiplier", &InteractiveWidget::colorMultiplier);

  Describe<Button>(registry, "Button", "InteractiveWidget");

  // Suppose a value of 40 with bounds 0..100 were set first: the default bounds would cut it to 1,
  // and widening them later would leave it at 1. In the order used here a copy of bounds 5..10 and
  // value 7 passes through 1 and 5 before it reaches 7. normalizedValue would only set the same
  // value a second time, so copies leave it out.
  Describe<Slider>(registry, "Slider", "InteractiveWidget")
      .Field("fillRect", &Slider::fillRect)
      .Field("handleRect", &Slider::handleRect)
      .Field("direction", &Slider::direction)
      .Property("minValue", &Slider::minValue, &Slider::SetMinValue)
      .Property("maxValue", &Slider::maxValue, &Slider::SetMaxValue)
      .Property("wholeNumbers", &Slider::wholeNumbers, &Slider::SetWholeNumbers)
      .Property("value", &Slider::value, &Slider::SetValue)
      .Property("normalizedValue", &Slider::normalizedValue, &Slider::SetNormalizedValue)
      .NotCopied();

  Describe<InputField>(registry, "InputField", "InteractiveWidget")
      .Property("characterLimit", &InputField::characterLimit, &InputField::SetCharacterLimit)
      .Field("display", &InputField::display)
      .Property("text", &InputField::text, &InputField::SetText);

  // normalizedPosition comes after content and view because its setter moves the content, and does
  // nothing while there is none.
  Describe<ScrollRect>(registry, "ScrollRect", "Component")
      .Field("content", &ScrollRect::content)
      .Field("view", &ScrollRect::view)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Field("clamped", &ScrollRect::clamped)
      .Field("elastic", &ScrollRect::elastic)
      .Field("elasticity", &ScrollRect::elasticity)
      .Field("inertia", &ScrollRect::inertia)
      .Field("decelerationRate", &ScrollRect::decelerationRate)
      .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
      .Property("normalizedPosition", &ScrollRect::normalizedPosition,
                &ScrollRect::SetNormalizedPosition)
      .NotCopied();
}

}  // namespace engine
