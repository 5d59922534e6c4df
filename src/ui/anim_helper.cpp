/*
 * Starts tweens on the engine's tweener for movement, scaling, colour, fading, scrolling, sliders
 * and running numbers, and hands back a handle to the started tween. Arguments that must be
 * present are tested first, so a missing one throws engine::ScriptError while nothing is running
 * yet. After that an operation either passes its arguments to AniHelper or builds the tween
 * itself. Running values that belong to no widget live in a shared cell captured by the tween's
 * own functions, which keeps them alive after the call returns. Optional completion functions are
 * attached last, and only when given.
 */
#include "ui/anim_helper.h"

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/text_format.h"
#include "platform/core/transform.h"
#include "platform/math/vector2.h"
#include "platform/render/sprite_renderer.h"
#include "platform/script/script_error.h"
#include "platform/tween/transform_tweens.h"
#include "platform/tween/tweener.h"
#include "platform/tween/widget_tweens.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "ui/ani_helper.h"

namespace {

using engine::TweenHandle;

// Slider values are floats: 0.07 is stored as 0.0700000003, and 7.00000003 must still show as
// "7%", not "8%". A product within this of a whole number counts as that number before it is
// rounded up.
constexpr double kPercentTolerance = 1e-4;

// Tests for null and hands back a reference, so a caller can check and use the object in one
// expression. The two strings only build the message: SlideTo with no slider gives
// "AnimHelper.SlideTo: the slider is missing".
template <class T>
T& Require(T* thing, const char* operation, const char* what) {
  if (thing == nullptr) {
    throw engine::ScriptError(fmt::format("AnimHelper.{}: {} is missing", operation, what));
  }
  return *thing;
}

// Accepts whatever can be tested as a bool, which covers both std::function and TableCell. It has
// to run before the argument is moved onward, because a moved-from function can no longer be
// relied on to hold anything.
template <class F>
void RequireFunction(const F& f, const char* operation, const char* what) {
  if (!f) throw engine::ScriptError(fmt::format("AnimHelper.{}: {} is missing", operation, what));
}

// An empty function is never attached, so the tweener has nothing empty to call at the end. The
// handle comes in by value and is returned for use as the caller's result.
TweenHandle WithCallback(TweenHandle handle, AnimHelper::Callback cb) {
  if (cb) handle.OnComplete(std::move(cb));
  return handle;
}

// Axis 0 drives x and any other value drives y. Each step writes the whole position from the cell,
// so the other coordinate is held where it was at the call: content at (30, -200) scrolled to x =
// 100 passes through (v, -200) and ends at (100, -200).
TweenHandle ScrollTo(engine::RectTransform* content, int axis, float target, float time,
                     AnimHelper::Callback cb, const char* operation) {
  engine::RectTransform& rect = Require(content, operation, "the scroll content");
  // The position cell: both coordinates as they are now.
  auto cell = std::make_shared<engine::Vector2>(rect.anchoredPosition());
  // The setter keeps a bare pointer, which does not keep the rect alive. SetTarget below ties the
  // tween to the rect it writes to.
  engine::RectTransform* r = &rect;
  return WithCallback(engine::Tweener::Of(rect.engine())
                          .To([cell, axis] { return axis == 0 ? cell->x : cell->y; },
                              [cell, axis, r](float v) {
                                (axis == 0 ? cell->x : cell->y) = v;
                                r->SetAnchoredPosition(*cell);
                              },
                              target, time)
                          .SetTarget(rect),
                      std::move(cb));
}

}  // namespace

TweenHandle AnimHelper::AniDoSmoothFloat(engine::Engine& engine, TableCell table, float targetNum,
                                         float t) {
  // Checked here, before the move, so that the error names this operation.
  RequireFunction(table, "AniDoSmoothFloat", "the table");
  return AniHelper::AniDoSmoothFloat(engine, std::move(table), targetNum, t);
}

TweenHandle AnimHelper::DoSmoothInt(engine::Engine& engine, TableCell table, int targetNum, float t,
                                    Callback cb) {
  RequireFunction(table, "DoSmoothInt", "the table");
  RequireFunction(cb, "DoSmoothInt", "the completion function");
  return AniHelper::AniDoSmoothInt(engine, std::move(table), targetNum, t, std::move(cb));
}

// The cell is shared by the getter, the setter and the step function, so `callback` receives the
// whole number last written. Nothing filters repeats: a slow count from 0 to 3 can report the same
// number several times. No target is set, so the controls that work through a scene object do not
// reach this tween; use the returned handle.
TweenHandle AnimHelper::DoSmoothInt(engine::Engine& engine, int sourceNum, int targetNum, float t,
                                    std::function<void(int)> callback) {
  RequireFunction(callback, "DoSmoothInt", "the step function");
  auto cell = std::make_shared<int>(sourceNum);
  return engine::Tweener::Of(engine)
      .To([cell] { return *cell; }, [cell](int v) { *cell = v; }, targetNum, t)
      .OnStep([cell, callback = std::move(callback)] { callback(*cell); });
}

// Both functions are optional and neither is checked; with both empty the tween still runs for its
// full time. The step function reads the same cell the setter writes.
TweenHandle AnimHelper::DoSmoothFloatUpdate(engine::Engine& engine, float sourceNum,
                                            float targetNum, float t,
                                            std::function<void(float)> callback,
                                            Callback complete_callback) {
  auto cell = std::make_shared<float>(sourceNum);
  TweenHandle handle = engine::Tweener::Of(engine).To([cell] { return *cell; },
                                                      [cell](float v) { *cell = v; }, targetNum, t);
  if (callback) handle.OnStep([cell, callback = std::move(callback)] { callback(*cell); });
  return WithCallback(handle, std::move(complete_callback));
}

TweenHandle AnimHelper::DoSmoothText(engine::Text* text, int targetNum, float t, Callback cb) {
  Require(text, "DoSmoothText", "the text widget");
  RequireFunction(cb, "DoSmoothText", "the completion function");
  return AniHelper::AniDoSmoothText(text, targetNum, t, std::move(cb));
}

// The widget's own text is the running value: it is parsed to read the number and rewritten with
// grouping on a step. A label showing "1,200" with target 1500 therefore counts up from 1200. What
// the formatter writes must stay readable by ParseGroupedInt. The target is the widget, not its
// transform, so AniHelper's transform controls do not find this tween.
TweenHandle AnimHelper::DoSmoothNumTextWithComma(engine::Text* text, int targetNum, float t,
                                                 Callback cb) {
  engine::Text& widget = Require(text, "DoSmoothNumTextWithComma", "the text widget");
  RequireFunction(cb, "DoSmoothNumTextWithComma", "the completion function");
  return engine::Tweener::Of(widget.engine())
      .To([text] { return TableCell::ParseGroupedInt(text->text); },
          [text](int v) { text->text = engine::FormatNumber(static_cast<std::int64_t>(v), "N0"); },
          targetNum, t)
      .SetTarget(widget)
      .OnComplete(std::move(cb));
}

// Unlike AniHelper::AniDoSmoothPath, the curve runs in world space, and a delay and a completion
// function are taken. Without `withEase` the ease is set to linear explicitly, since leaving it
// out would bring in the tweener's default.
TweenHandle AnimHelper::DoSmoothPath(engine::SceneObject* go,
                                     std::vector<engine::Vector3> positions, float time,
                                     float delay, bool withEase, Callback cb) {
  engine::Transform& transform = Require(go, "DoSmoothPath", "the scene object").transform();
  RequireFunction(cb, "DoSmoothPath", "the completion function");
  const engine::PathOptions options{engine::PathKind::CatmullRom, 5, engine::TweenSpace::World};
  return engine::TweenPath(engine::Tweener::Of(go->engine()), transform, std::move(positions), time,
                           options)
      .SetDelay(delay)
      .SetEase(withEase ? engine::Ease::InOutSine : engine::Ease::Linear)
      .OnComplete(std::move(cb));
}

// No check here: AniHelper::move rejects a missing object itself, and an empty `cb` is allowed.
TweenHandle AnimHelper::Move(engine::SceneObject* go, float x, float y, float z, float t,
                             bool isLocal, Callback cb) {
  return AniHelper::move(go, x, y, z, t, isLocal, std::move(cb));
}

TweenHandle AnimHelper::MoveEase(engine::SceneObject* go, float x, float y, float z, float t,
                                 bool isLocal, Callback cb) {
  return AniHelper::moveEase(go, x, y, z, t, isLocal, std::move(cb));
}

TweenHandle AnimHelper::Scale(engine::SceneObject* go, float x, float y, float z, float t,
                              bool isLocal, Callback cb) {
  return AniHelper::scale(go, x, y, z, t, isLocal, std::move(cb));
}

TweenHandle AnimHelper::DoColor(engine::SpriteRenderer* sprite, engine::Color color, float time,
                                Callback cb) {
  engine::SpriteRenderer& renderer = Require(sprite, "DoColor", "the sprite renderer");
  return WithCallback(
      engine::TweenColor(engine::Tweener::Of(renderer.engine()), renderer, color, time),
      std::move(cb));
}

// All three axes go to the same `scale`. Counts of 0 and 1 leave a single pass; others, negative
// ones included, are handed to SetLoops unchanged. Yoyo turns round after each pass, so from 1 to
// 1.2 a count of 2 ends back at 1 and a count of 3 ends at 1.2.
TweenHandle AnimHelper::DoScaleLoop(engine::SceneObject* go, float scale, float time, int loopCnt,
                                    Callback cb) {
  engine::Transform& transform = Require(go, "DoScaleLoop", "the scene object").transform();
  TweenHandle handle = engine::TweenScale(engine::Tweener::Of(go->engine()), transform,
                                          engine::Vector3(scale, scale, scale), time);
  if (loopCnt > 1 || loopCnt < 0) handle.SetLoops(loopCnt, engine::LoopMode::Yoyo);
  return WithCallback(handle, std::move(cb));
}

// The operation name is passed along so that a missing content is reported under the name the
// script called.
TweenHandle AnimHelper::ScrollToX(engine::RectTransform* content, float targetX, float time,
                                  Callback cb) {
  return ScrollTo(content, 0, targetX, time, std::move(cb), "ScrollToX");
}

TweenHandle AnimHelper::ScrollToY(engine::RectTransform* content, float targetY, float time,
                                  Callback cb) {
  return ScrollTo(content, 1, targetY, time, std::move(cb), "ScrollToY");
}

// `target` is a percentage and the slider's value a fraction: 75 moves the slider to 0.75. The
// text must exist at the call, but may disappear while the tween runs.
TweenHandle AnimHelper::SlideTo(engine::Slider* slider, engine::Text* text, float target,
                                float time, Callback cb) {
  engine::Slider& s = Require(slider, "SlideTo", "the slider");
  Require(text, "SlideTo", "the text widget");
  engine::Engine& engine = s.engine();
  // The text may go before the slider: it is looked up by id on every step.
  const int textId = text->instanceId();
  // Copied into the step function as a pointer. `engine` is captured by reference, which refers to
  // the engine itself and not to a local of this call, so it stays valid after the return.
  engine::Slider* sp = &s;
  return WithCallback(
      engine::TweenSliderValue(engine::Tweener::Of(engine), s, target / 100.0f, time)
          .OnStep([&engine, sp, textId] {
            // An id that finds nothing and a component that is not a text both give null here. In
            // either case, or when the text is destroyed, only the label is skipped and the slider
            // keeps moving.
            auto* label = dynamic_cast<engine::Text*>(engine.ComponentById(textId));
            if (label == nullptr || label->destroyed()) return;
            const double percent =
                std::ceil(static_cast<double>(sp->value()) * 100.0 - kPercentTolerance);
            // Rounding up shows 0.501 as "51%", while 0.07 gives about 6.9999 and so "7%". At
            // value 0 the ceiling of -0.0001 is negative zero; the cast to an integer makes it
            // print "0%" instead of "-0%".
            label->text = fmt::format("{}%", static_cast<long long>(percent));
          }),
      std::move(cb));
}

TweenHandle AnimHelper::DelayMove(engine::SceneObject* go, engine::Vector3 to, float duration,
                                  float delay, bool isLocal, Callback cb) {
  engine::Transform& transform = Require(go, "DelayMove", "the scene object").transform();
  engine::Tweener& tweener = engine::Tweener::Of(go->engine());
  // SetSpeedBased belongs to the world branch alone, as the member call binds tighter than the
  // conditional. There `duration` acts as a speed, so a longer way takes longer; in the local
  // branch it is a time.
  TweenHandle handle =
      isLocal ? engine::TweenMove(tweener, transform, to, duration, engine::TweenSpace::Local)
              : engine::TweenMove(tweener, transform, to, duration, engine::TweenSpace::World)
                    .SetSpeedBased(true);
  handle.SetDelay(delay);
  return WithCallback(handle, std::move(cb));
}

// `to` is the alpha itself, passed on unscaled, unlike the percentage SlideTo takes.
TweenHandle AnimHelper::DoFade(engine::Image* image, float to, float duration, Callback cb) {
  engine::Image& widget = Require(image, "DoFade", "the image widget");
  return WithCallback(
      engine::TweenAlpha(engine::Tweener::Of(widget.engine()), widget, to, duration),
      std::move(cb));
}

TweenHandle AnimHelper::DoFadeText(engine::Text* text, float to, float duration, Callback cb) {
  engine::Text& widget = Require(text, "DoFadeText", "the text widget");
  return WithCallback(
      engine::TweenAlpha(engine::Tweener::Of(widget.engine()), widget, to, duration),
      std::move(cb));
}

// A missing group throws here, whereas AniHelper::CanvasDoFade quietly starts nothing.
TweenHandle AnimHelper::DoCanvasGroupFade(engine::CanvasGroup* group, float to, float duration,
                                          float delay, Callback cb) {
  engine::CanvasGroup& g = Require(group, "DoCanvasGroupFade", "the canvas group");
  TweenHandle handle = engine::TweenAlpha(engine::Tweener::Of(g.engine()), g, to, duration);
  // Zero and negative delays are not passed on, leaving the tween without one.
  if (delay > 0.0f) handle.SetDelay(delay);
  return WithCallback(handle, std::move(cb));
}
