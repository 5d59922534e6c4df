#pragma once

#include <functional>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/vector3.h"
#include "platform/tween/tween_handle.h"
#include "ui/table_cell.h"

namespace engine {
class CanvasGroup;
class Engine;
class Image;
class RectTransform;
class SceneObject;
class Slider;
class SpriteRenderer;
class Text;
}  // namespace engine

// The scripts' second set of tweens, in which nearly every operation returns its tween handle
// and takes a completion function: number and text counters, comma-grouped counters, paths,
// fades, scroll and slider tweens. Static operations only, with the conventions of AniHelper
// (missing objects, widgets, tables and required functions throw engine::ScriptError before
// anything starts; optional functions are attached only when given; the tweener's default ease
// applies unless one is named; operations without an object take the engine first). Main
// thread only.
class AnimHelper {
 public:
  AnimHelper() = delete;

  using Callback = std::function<void()>;

  // As AniHelper::AniDoSmoothFloat.
  static engine::TweenHandle AniDoSmoothFloat(engine::Engine& engine, TableCell table,
                                              float targetNum, float t);
  // Table form: as AniHelper::AniDoSmoothInt (cb required).
  static engine::TweenHandle DoSmoothInt(engine::Engine& engine, TableCell table, int targetNum,
                                         float t, Callback cb);
  // Number form: an integer kept by the tween runs from sourceNum to targetNum in t; callback
  // (required) is called with the current integer after every step. No completion function.
  static engine::TweenHandle DoSmoothInt(engine::Engine& engine, int sourceNum, int targetNum,
                                         float t, std::function<void(int)> callback);
  // A float kept by the tween runs from sourceNum to targetNum in t; callback, when given, is
  // called with the current float after every step; complete_callback, when given, on
  // completion.
  static engine::TweenHandle DoSmoothFloatUpdate(engine::Engine& engine, float sourceNum,
                                                 float targetNum, float t,
                                                 std::function<void(float)> callback = {},
                                                 Callback complete_callback = {});
  // As AniHelper::AniDoSmoothText (plain decimal; cb required).
  static engine::TweenHandle DoSmoothText(engine::Text* text, int targetNum, float t, Callback cb);
  // Integer tween of the text widget's number shown grouped by thousands ("1,234,567"): the text
  // is read as digits and "," separators only, and written in that form; cb required.
  static engine::TweenHandle DoSmoothNumTextWithComma(engine::Text* text, int targetNum, float t,
                                                      Callback cb);
  // World-space path, curved (Catmull-Rom) segments, 5 samples per segment, started after delay;
  // ease in-out sine with withEase, else linear; cb required.
  static engine::TweenHandle DoSmoothPath(engine::SceneObject* go,
                                          std::vector<engine::Vector3> positions, float time,
                                          float delay, bool withEase, Callback cb);
  // As AniHelper::move (linear), AniHelper::moveEase (in-out sine) and AniHelper::scale
  // (isLocal ignored).
  static engine::TweenHandle Move(engine::SceneObject* go, float x, float y, float z, float t,
                                  bool isLocal, Callback cb = {});
  static engine::TweenHandle MoveEase(engine::SceneObject* go, float x, float y, float z, float t,
                                      bool isLocal, Callback cb = {});
  static engine::TweenHandle Scale(engine::SceneObject* go, float x, float y, float z, float t,
                                   bool isLocal, Callback cb = {});
  // Tweens the sprite's colour to color in time.
  static engine::TweenHandle DoColor(engine::SpriteRenderer* sprite, engine::Color color,
                                     float time, Callback cb = {});
  // Uniform scale to `scale` in time. A loopCnt above 1 repeats that many plays back and forth
  // (there and back are two plays), a negative one for ever (cb is then never called); 0 and 1
  // play once.
  static engine::TweenHandle DoScaleLoop(engine::SceneObject* go, float scale, float time,
                                         int loopCnt, Callback cb = {});
  // Tweens the content's anchored x (y) to the target in time. Both coordinates are read once,
  // at the call; every step sets the whole anchored position, so the other coordinate is held at
  // its value at the call for the whole tween.
  static engine::TweenHandle ScrollToX(engine::RectTransform* content, float targetX, float time,
                                       Callback cb = {});
  static engine::TweenHandle ScrollToY(engine::RectTransform* content, float targetY, float time,
                                       Callback cb = {});
  // Tweens the slider's value to target / 100 in time (no snapping); after every step the text
  // shows the slider's value times 100 rounded up to a whole number, then "%": 37.5 ends as
  // "38%".
  static engine::TweenHandle SlideTo(engine::Slider* slider, engine::Text* text, float target,
                                     float time, Callback cb = {});
  // Moves to `to` after delay. Local moves last `duration` seconds; world moves are speed-based,
  // `duration` being the speed in units per second.
  static engine::TweenHandle DelayMove(engine::SceneObject* go, engine::Vector3 to, float duration,
                                       float delay, bool isLocal, Callback cb = {});
  // Alpha tweens of an image, a text and a canvas group; the group's delay is set only when it
  // is greater than 0.
  static engine::TweenHandle DoFade(engine::Image* image, float to, float duration,
                                    Callback cb = {});
  static engine::TweenHandle DoFadeText(engine::Text* text, float to, float duration,
                                        Callback cb = {});
  static engine::TweenHandle DoCanvasGroupFade(engine::CanvasGroup* group, float to, float duration,
                                               float delay, Callback cb = {});
};
