/*
 * Builds a scratch card's cover, shows it through an Image and turns pointer positions into erased
 * strokes on it. BuildCover fills cover_ from the sprite's pixels or a plain colour, and Show
 * hands its texture to the Image. In a stroke, each screen point passes through ScreenToCover into
 * cover pixels, and last_ holds the previous one. An empty last_ means no stroke is under way, and
 * last_ is set only once the cover is built.
 */
#include "platform/ui/scratch_card.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/transform.h"
#include "platform/render/camera.h"
#include "platform/render/sprite.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"

#define ENGINE_LOG_DOMAIN "ui"

namespace engine {

// A cover already built through cover() is kept, so strokes made before Start survive.
void ScratchCard::Start() {
  if (!built_) BuildCover();
}

ScratchCover& ScratchCard::cover() {
  if (!built_) BuildCover();
  return cover_;
}

double ScratchCard::progress() {
  return cover().progress();
}

void ScratchCard::BuildCover() {
  built_ = true;
  last_.reset();
  const Texture* picture = coverSprite != nullptr ? coverSprite->texture.get() : nullptr;
  bool fromPicture = false;
  if (picture != nullptr && !picture->pixels.empty()) {
    // The sprite's part of its texture, rows from the top.
    const Rect r = coverSprite->rect;
    const int x0 = static_cast<int>(r.x);
    const int w = static_cast<int>(r.width);
    const int h = static_cast<int>(r.height);
    // Sprite rects count from the bottom and pixel rows from the top: with a texture 100 high, r.y
    // = 10 and h = 30, yTop is 60 and rows 60 to 89 are copied.
    const int yTop = picture->height - static_cast<int>(r.y) - h;
    if (w > 0 && h > 0 && x0 >= 0 && yTop >= 0 && x0 + w <= picture->width &&
        yTop + h <= picture->height) {
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                                       4);
      for (int y = 0; y < h; ++y) {
        const auto* src = &picture->pixels[(static_cast<std::size_t>(yTop + y) *
                                                static_cast<std::size_t>(picture->width) +
                                            static_cast<std::size_t>(x0)) *
                                           4];
        std::copy(src, src + static_cast<std::size_t>(w) * 4,
                  &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4]);
      }
      fromPicture = cover_.Reset(w, h, pixels.data(), pixels.size());
    } else {
      ENGINE_LOG_WARNING(engine().log(),
                         "scratch card {}: the cover sprite's rect lies outside its texture, "
                         "the cover colour is used",
                         sceneObject().name());
    }
  }
  // Reached with no sprite, with undecoded pixels or with a refused rect. A negative size becomes
  // 0, and 99.6 rounds to 100.
  if (!fromPicture) {
    const auto w = static_cast<int>(std::lround(std::max(coverSize.x, 0.0f)));
    const auto h = static_cast<int>(std::lround(std::max(coverSize.y, 0.0f)));
    cover_.Reset(w, h, coverColor);
  }
  Show();
}

// ScratchCover keeps one Texture object for its whole life, so later strokes reach the Image
// without another call; a rebuild calls this again because the size may differ.
void ScratchCard::Show() {
  if (sprite_ == nullptr) sprite_ = std::make_shared<Sprite>();
  sprite_->texture = cover_.texture();
  sprite_->textureSize = {static_cast<float>(cover_.width()), static_cast<float>(cover_.height())};
  sprite_->rect = {0.0f, 0.0f, sprite_->textureSize.x, sprite_->textureSize.y};
  Image* target = image.get();
  if (target == nullptr) target = sceneObject().GetComponent<Image>();
  if (target != nullptr) target->sprite = sprite_;
}

void ScratchCard::ResetCover() {
  last_.reset();
  if (!built_) {
    BuildCover();
    return;
  }
  // Restore brings back the picture of the last build; settings changed since then need
  // BuildCover.
  cover_.Restore();
}

void ScratchCard::SetInputEnabled(bool enabled) {
  InputEnabled = enabled;
  if (!enabled) last_.reset();
}

bool ScratchCard::ScreenToCover(Vector2 screen, Vector2& pixel) {
  const auto* rt = sceneObject().GetComponent<RectTransform>();
  if (rt == nullptr) return false;
  Vector2 local;
  const Canvas* canvas = Canvas::Enclosing(sceneObject());
  // The canvas's own way to the screen wins, unless it would have to borrow the main camera
  // while the card names one of its own.
  const bool canvasMaps =
      canvas != nullptr && (canvas->rootCanvas().coversScreen() ||
                            canvas->rootCanvas().worldCamera != nullptr || camera.get() == nullptr);
  if (canvasMaps) {
    if (!rt->ScreenPointToLocalPoint(screen, local)) return false;
  } else {
    const Camera* view = camera.get();
    if (view == nullptr) return false;
    const Ray ray = view->ScreenPointToRay(screen);
    const Vector3 normal = transform().forward();
    const float facing = Vector3::Dot(ray.direction, normal);
    // A ray nearly parallel to the card would make the division below blow up.
    if (std::fabs(facing) < 1e-6f) return false;
    const float distance = Vector3::Dot(transform().position() - ray.origin, normal) / facing;
    if (distance < 0.0f) return false;
    const Vector3 hit = transform().InverseTransformPoint(ray.GetPoint(distance));
    local = {hit.x, hit.y};
  }
  const Rect r = rt->rect();
  if (!(r.width > 0.0f) || !(r.height > 0.0f)) return false;
  const float u = (local.x - r.x) / r.width;
  const float v = (local.y - r.y) / r.height;
  const ScratchCover& c = cover();
  // With a rect of (-50, -50, 100, 100), a 256 by 256 cover and local (0, 25), u is 0.5 and v is
  // 0.75, giving pixel (128, 64); 1 - v turns the upward axis into rows from the top.
  pixel = {u * static_cast<float>(c.width()), (1.0f - v) * static_cast<float>(c.height())};
  return true;
}

bool ScratchCard::BeginStroke(Vector2 screen) {
  // Cleared first, so a refused press cannot leave an older stroke running.
  last_.reset();
  if (!InputEnabled || !isActiveAndEnabled()) return false;
  Vector2 at;
  if (!ScreenToCover(screen, at)) return false;
  const ScratchCover& c = cover();
  if (at.x < 0.0f || at.y < 0.0f || at.x > static_cast<float>(c.width()) ||
      at.y > static_cast<float>(c.height())) {
    return false;  // a press beside the card does not scratch it
  }
  last_ = at;
  cover_.Erase(at, ScratchBrush{brushRadius, brushSoftness});
  return true;
}

void ScratchCard::ContinueStroke(Vector2 screen) {
  if (!last_) return;
  if (!InputEnabled || !isActiveAndEnabled()) {
    last_.reset();
    return;
  }
  Vector2 at;
  // An unmappable point leaves last_ alone, so the next good one is joined to it by a straight
  // segment. Points off the card are accepted, which lets a drag leave and come back.
  if (!ScreenToCover(screen, at)) return;
  if (at.x == last_->x && at.y == last_->y) return;
  cover_.Erase(*last_, at, ScratchBrush{brushRadius, brushSoftness});
  last_ = at;
}

void ScratchCard::EndStroke() {
  last_.reset();
}

}  // namespace engine
