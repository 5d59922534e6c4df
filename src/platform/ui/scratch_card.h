#pragma once

#include <memory>
#include <optional>

#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/math/color.h"
#include "platform/math/vector2.h"
#include "platform/render/camera.h"
#include "platform/render/sprite.h"
#include "platform/ui/image.h"
#include "platform/ui/scratch_cover.h"

namespace engine {

// A scratch card: a cover (ScratchCover) laid over the card's rectangle that strokes of the
// pointer scratch away. Needs a RectTransform on its object: the cover fills its rect.
//
// The cover is made when the card starts (or on first use): `coverSize` pixels of `coverColor`,
// or the pixels of `coverSprite` when that sprite's texture is decoded (the cover then takes the
// sprite's size). It is shown through `image` (the Image on the card's object when unset), whose
// sprite becomes one over the cover's texture; the drawing layer re-uploads the texture when a
// stroke bumps its revision.
//
// Strokes come in screen points (pixels from the bottom-left): BeginStroke starts one when the
// point falls on the card, each ContinueStroke erases the segment from the last point to the new
// one with the brush, EndStroke ends it. The pointer is fed in by ScratchPointerInput (polling
// the engine's input) or by anything else that follows a drag. Screen points reach the cover
// through the card's canvas, or through `camera` when the card is on no canvas or on one that
// does not cover the screen and has no camera of its own. With InputEnabled false strokes are
// refused and one under way ends.
class ScratchCard : public Component {
 public:
  Vector2 coverSize{256.0f, 256.0f};
  Color coverColor{0.75f, 0.75f, 0.78f, 1.0f};
  std::shared_ptr<Sprite> coverSprite;
  float brushRadius = 16.0f;
  float brushSoftness = 0.0f;
  ObjectRef<Image> image;
  ObjectRef<Camera> camera;
  bool InputEnabled = true;

  ScratchCover& cover();
  // The erased share of the cover, 0 to 1 (see ScratchCover::progress).
  double progress();
  // Covers the card again (the cover's starting picture); a stroke under way ends.
  void ResetCover();
  // Makes the cover afresh from the current settings.
  void BuildCover();
  void SetInputEnabled(bool enabled);

  bool BeginStroke(Vector2 screen);
  void ContinueStroke(Vector2 screen);
  void EndStroke();
  bool stroking() const { return last_.has_value(); }

  // Where a screen point falls on the cover, in cover pixels (rows from the top); false when it
  // cannot be mapped (no canvas and no camera, the card seen edge-on). Points off the card map
  // outside the cover's size.
  bool ScreenToCover(Vector2 screen, Vector2& pixel);

  void Start() override;

 private:
  void Show();

  ScratchCover cover_;
  std::shared_ptr<Sprite> sprite_;
  std::optional<Vector2> last_;
  bool built_ = false;
};

}  // namespace engine
