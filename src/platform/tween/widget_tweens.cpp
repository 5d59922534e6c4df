/*
 * Builds ready-made tweens for widgets, sprites and materials by handing Tweener::To a getter and
 * a setter and filing the tween under its target. The component versions capture raw pointers and
 * rely on SetTarget to have the tween ended once the component is destroyed. The material version
 * shares ownership instead. The getter runs when the tween starts, so changes made during a delay
 * count.
 */
#include "platform/tween/widget_tweens.h"

#include "platform/render/material.h"
#include "platform/render/sprite_renderer.h"
#include "platform/tween/tweener.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace engine {
namespace {

// Sets no target, so the callers must add one; without it nothing would stop the tween from
// writing to a destroyed graphic.
TweenHandle GraphicAlpha(Tweener& tweener, Graphic& graphic, float to, float duration) {
  Graphic* g = &graphic;
  return tweener.To([g] { return g->color.a; }, [g](float a) { g->color.a = a; }, to, duration);
}

}  // namespace

TweenHandle TweenSliderValue(Tweener& tweener, Slider& slider, float to, float duration) {
  Slider* s = &slider;
  // SetTarget returns a reference to the temporary handle, which the return by value copies in
  // time.
  return tweener.To([s] { return s->value(); }, [s](float v) { s->SetValue(v); }, to, duration)
      .SetTarget(slider);
}

TweenHandle TweenAlpha(Tweener& tweener, CanvasGroup& group, float to, float duration) {
  CanvasGroup* g = &group;
  return tweener.To([g] { return g->alpha(); }, [g](float a) { g->SetAlpha(a); }, to, duration)
      .SetTarget(group);
}

TweenHandle TweenColor(Tweener& tweener, Image& image, Color to, float duration) {
  Image* i = &image;
  // Each step writes all four channels, so an alpha tween running on the same image would be
  // overwritten or overwrite this one's alpha.
  return tweener.To([i] { return i->color; }, [i](Color c) { i->color = c; }, to, duration)
      .SetTarget(image);
}

TweenHandle TweenAlpha(Tweener& tweener, Image& image, float to, float duration) {
  return GraphicAlpha(tweener, image, to, duration).SetTarget(image);
}

TweenHandle TweenAlpha(Tweener& tweener, Text& text, float to, float duration) {
  return GraphicAlpha(tweener, text, to, duration).SetTarget(text);
}

TweenHandle TweenColor(Tweener& tweener, SpriteRenderer& renderer, Color to, float duration) {
  SpriteRenderer* r = &renderer;
  return tweener.To([r] { return r->color; }, [r](Color c) { r->color = c; }, to, duration)
      .SetTarget(renderer);
}

TweenHandle TweenAnchoredPosition(Tweener& tweener, RectTransform& rect, Vector2 to,
                                  float duration) {
  RectTransform* r = &rect;
  return tweener
      .To([r] { return r->anchoredPosition(); }, [r](Vector2 p) { r->SetAnchoredPosition(p); }, to,
          duration)
      .SetTarget(rect);
}

TweenHandle TweenAlpha(Tweener& tweener, std::shared_ptr<Material> material, float to,
                       float duration) {
  const void* key = material.get();
  // The empty handle is inactive, so callers can chain settings on it without effect.
  if (material == nullptr) return {};
  return tweener
      .To([material] { return material->GetColor(Material::kMainColor).a; },
          [material](float a) {
            // The colour is read anew on each step, so changes others make to red, green and blue
            // during the fade are kept.
            Color c = material->GetColor(Material::kMainColor);
            c.a = a;
            material->SetColor(Material::kMainColor, c);
          },
          to, duration)
      .SetTarget(key);
}

}  // namespace engine
