#pragma once

#include <memory>

#include "platform/math/color.h"
#include "platform/math/vector2.h"
#include "platform/tween/tween_handle.h"

namespace engine {

class CanvasGroup;
class Image;
class Material;
class RectTransform;
class Slider;
class SpriteRenderer;
class Text;
class Tweener;

// Tweens of UI widgets and render components. Each targets the component it drives (so it is
// found under the component's address and killed quietly when the component goes), and starts
// from the component's value when the tween starts.

// Sets the value through Slider::SetValue, so onValueChanged fires on each change.
TweenHandle TweenSliderValue(Tweener& tweener, Slider& slider, float to, float duration);
TweenHandle TweenAlpha(Tweener& tweener, CanvasGroup& group, float to, float duration);
TweenHandle TweenColor(Tweener& tweener, Image& image, Color to, float duration);
TweenHandle TweenAlpha(Tweener& tweener, Image& image, float to, float duration);
TweenHandle TweenAlpha(Tweener& tweener, Text& text, float to, float duration);
TweenHandle TweenColor(Tweener& tweener, SpriteRenderer& renderer, Color to, float duration);
TweenHandle TweenAnchoredPosition(Tweener& tweener, RectTransform& rect, Vector2 to,
                                  float duration);
// The alpha of the material's "_Color". The tween keeps the material alive while it runs; its
// target key is the material's address.
TweenHandle TweenAlpha(Tweener& tweener, std::shared_ptr<Material> material, float to,
                       float duration);

}  // namespace engine
