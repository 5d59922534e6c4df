/*
 * Starts and controls tweens on scene objects, widgets, materials and script table values. A
 * starter checks what it needs, finds the Tweener through the object or the engine, builds the
 * tween with a fixed ease or path kind and attaches a completion function if there is one. A
 * missing scene object, table, text widget or material raises a ScriptError that names the
 * operation. Tweens on a transform can later be paused, restarted or completed through that
 * transform, while those on table values have no target set and are reached through the returned
 * handle. No state is kept here between calls.
 */
#include "ui/ani_helper.h"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/math/vector2.h"
#include "platform/render/material.h"
#include "platform/script/script_error.h"
#include "platform/tween/transform_tweens.h"
#include "platform/tween/tweener.h"
#include "platform/tween/widget_tweens.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "ui/device_vibration.h"

namespace {

using engine::TweenHandle;

// The blinking material's render queue is raised while it is this transparent or more.
constexpr float kBlinkQueueAlpha = 0.4f;

// Turns a null pointer into a script error before it is dereferenced and otherwise returns a
// reference, so checks can be nested in an expression. Require(go, "punch", "the scene object")
// with a null go reports "AniHelper.punch: the scene object is missing".
template <class T>
T& Require(T* thing, const char* operation, const char* what) {
  if (thing == nullptr) {
    throw engine::ScriptError(fmt::format("AniHelper.{}: {} is missing", operation, what));
  }
  return *thing;
}

engine::Transform& TransformOf(engine::SceneObject* go, const char* operation) {
  return Require(go, operation, "the scene object").transform();
}

// Used by the functions whose completion function is mandatory. It runs before a tween is created,
// so the error appears at the call and not when the tween ends. Functions that go straight to
// WithCallback treat an empty one as "none" instead.
void RequireCallback(const AniHelper::Callback& cb, const char* operation) {
  if (!cb) {
    throw engine::ScriptError(
        fmt::format("AniHelper.{}: the completion function is missing", operation));
  }
}

void RequireTable(const TableCell& table, const char* operation) {
  if (!table)
    throw engine::ScriptError(fmt::format("AniHelper.{}: the table is missing", operation));
}

// Goes through the whole list before the caller changes a material or starts a tween, so one bad
// element leaves the others untouched. The message counts from 1, as Lua tables do: a null at
// index 0 is reported as element 1. An empty list passes.
void RequireMaterials(const AniHelper::Materials& materials, const char* operation) {
  for (std::size_t i = 0; i < materials.size(); ++i) {
    if (materials[i] == nullptr) {
      throw engine::ScriptError(
          fmt::format("AniHelper.{}: element {} of the table is not a material", operation, i + 1));
    }
  }
}

// An empty callback leaves the tween without a completion function. The handle is returned so that
// callers can go on chaining or pass it to the script.
TweenHandle WithCallback(TweenHandle handle, AniHelper::Callback cb) {
  if (cb) handle.OnComplete(std::move(cb));
  return handle;
}

engine::Tweener& TweenerOf(engine::Transform& transform) {
  return engine::Tweener::Of(transform.sceneObject().engine());
}

engine::TweenSpace SpaceOf(bool isLocal) {
  return isLocal ? engine::TweenSpace::Local : engine::TweenSpace::World;
}

// Shared body of the move functions, which differ only in ease and space. operation is the public
// function's name, so that an error names what the script called.
TweenHandle Move(engine::SceneObject* go, engine::Vector3 to, float t, bool isLocal,
                 engine::Ease ease, AniHelper::Callback cb, const char* operation) {
  engine::Transform& transform = TransformOf(go, operation);
  return WithCallback(
      engine::TweenMove(TweenerOf(transform), transform, to, t, SpaceOf(isLocal)).SetEase(ease),
      std::move(cb));
}

TweenHandle Scale(engine::SceneObject* go, engine::Vector3 to, float t, AniHelper::Callback cb,
                  const char* operation) {
  engine::Transform& transform = TransformOf(go, operation);
  return WithCallback(engine::TweenScale(TweenerOf(transform), transform, to, t), std::move(cb));
}

// Tweens x and z together as one Vector2, with x of the scale in its x and z of the scale in its
// y.
void ScaleXZ(engine::SceneObject* go, float x, float z, float t, AniHelper::Callback cb) {
  engine::Transform& transform = TransformOf(go, "AniDOScale");
  engine::Transform* tr = &transform;
  TweenHandle handle = TweenerOf(transform)
                           .To(
                               [tr] {
                                 const engine::Vector3 s = tr->localScale();
                                 return engine::Vector2(s.x, s.z);
                               },
                               [tr](engine::Vector2 xz) {
                                 // The scale is read again at each step so that y keeps its
                                 // current value, even when something else changes it meanwhile.
                                 // With a scale of (1, 2, 3), a step value of (1.5, 4) gives (1.5,
                                 // 2, 4).
                                 engine::Vector3 s = tr->localScale();
                                 s.x = xz.x;
                                 s.z = xz.y;
                                 tr->SetLocalScale(s);
                               },
                               engine::Vector2(x, z), t)
                           .SetTarget(transform);
  WithCallback(handle, std::move(cb));
}

// Scales a single axis to move, which is the target value and not an offset.
void ScaleAxis(engine::SceneObject* go, float move, float t, Direction direction,
               AniHelper::Callback cb) {
  engine::Transform& transform = TransformOf(go, "AniDOScale");
  engine::TweenAxis axis;
  switch (direction) {
    case Direction::x:
      axis = engine::TweenAxis::X;
      break;
    case Direction::y:
      axis = engine::TweenAxis::Y;
      break;
    case Direction::z:
      axis = engine::TweenAxis::Z;
      break;
    // A direction other than x, y or z starts no tween, and cb is then not called. Returning here
    // also ensures that axis is set whenever it is used below.
    default:
      return;
  }
  WithCallback(engine::TweenScaleAxis(TweenerOf(transform), transform, axis, move, t),
               std::move(cb));
}

// Unlike the overload for a transform, this one checks the object first and is used by the control
// functions at the end of each chain of calls.
engine::Tweener* TweenerOf(engine::SceneObject* go, const char* operation) {
  return &engine::Tweener::Of(Require(go, operation, "the scene object").engine());
}

// Reads the main colour first so that only alpha changes and the red, green and blue parts are
// kept.
void SetAlpha(engine::Material& material, float alpha) {
  engine::Color c = material.GetColor(engine::Material::kMainColor);
  c.a = alpha;
  material.SetColor(engine::Material::kMainColor, c);
}

}  // namespace

// The points are world positions joined by straight lines. AniDoSmoothPath takes local positions
// along a curve, so a point list made for one does not suit the other under a moved parent.
TweenHandle AniHelper::DoPath(engine::SceneObject* go, std::vector<engine::Vector3> positions,
                              float time, float delay, Callback cb) {
  engine::Transform& transform = TransformOf(go, "DoPath");
  const engine::PathOptions options{engine::PathKind::Straight, 10, engine::TweenSpace::World};
  return WithCallback(
      engine::TweenPath(TweenerOf(transform), transform, std::move(positions), time, options)
          .SetDelay(delay),
      std::move(cb));
}

// The strength is fixed at 1 on each axis, so a script can choose only the duration. isLocal has
// no effect.
TweenHandle AniHelper::shake(engine::SceneObject* go, float t, bool /*isLocal*/, Callback cb) {
  engine::Transform& transform = TransformOf(go, "shake");
  engine::ShakeOptions options;
  options.strength = engine::Vector3(1.0f, 1.0f, 1.0f);
  options.vibrato = 10;
  options.randomness = 90.0f;
  options.snapping = false;
  options.fadeOut = true;
  return WithCallback(
      engine::TweenShake(TweenerOf(transform), transform, t, options).SetEase(engine::Ease::Linear),
      std::move(cb));
}

// x, y and z form the punch vector and are not a target position. isLocal has no effect here
// either.
TweenHandle AniHelper::punch(engine::SceneObject* go, float x, float y, float z, float t,
                             bool /*isLocal*/, Callback cb) {
  engine::Transform& transform = TransformOf(go, "punch");
  engine::PunchOptions options;
  options.vibrato = 10;
  options.elasticity = 1.0f;
  options.snapping = false;
  return WithCallback(
      engine::TweenPunch(TweenerOf(transform), transform, engine::Vector3(x, y, z), t, options)
          .SetEase(engine::Ease::Linear),
      std::move(cb));
}

TweenHandle AniHelper::move(engine::SceneObject* go, float x, float y, float z, float t,
                            bool isLocal, Callback cb) {
  return Move(go, {x, y, z}, t, isLocal, engine::Ease::Linear, std::move(cb), "move");
}

TweenHandle AniHelper::moveEase(engine::SceneObject* go, float x, float y, float z, float t,
                                bool isLocal, Callback cb) {
  return Move(go, {x, y, z}, t, isLocal, engine::Ease::InOutSine, std::move(cb), "moveEase");
}

// Works in local space in all cases and takes no completion function; a script that has to follow
// the move uses the returned handle.
TweenHandle AniHelper::ResultMoveEase(engine::SceneObject* go, float x, float y, float z, float t) {
  return Move(go, {x, y, z}, t, true, engine::Ease::OutQuint, {}, "ResultMoveEase");
}

// isLocal comes before t here, the other way round from move and moveEase. bool and float convert
// to each other, so swapped arguments would still compile. The OutBack ease runs a little past the
// target before settling on it.
TweenHandle AniHelper::OutBackMove(engine::SceneObject* go, float x, float y, float z, bool isLocal,
                                   float t, Callback cb) {
  return Move(go, {x, y, z}, t, isLocal, engine::Ease::OutBack, std::move(cb), "OutBackMove");
}

// The angles are a target rotation in degrees, in local or world space. The mode is Shortest,
// where ResultRotate uses FullTurns, so the two are not interchangeable for angles beyond one
// turn.
TweenHandle AniHelper::rotate(engine::SceneObject* go, float x, float y, float z, float t,
                              bool isLocal, Callback cb) {
  engine::Transform& transform = TransformOf(go, "rotate");
  return WithCallback(engine::TweenRotate(TweenerOf(transform), transform, {x, y, z}, t,
                                          engine::RotateMode::Shortest, SpaceOf(isLocal)),
                      std::move(cb));
}

TweenHandle AniHelper::ResultRotate(engine::SceneObject* go, float x, float y, float z, float t) {
  engine::Transform& transform = TransformOf(go, "ResultRotate");
  return engine::TweenRotate(TweenerOf(transform), transform, {x, y, z}, t,
                             engine::RotateMode::FullTurns, engine::TweenSpace::Local)
      .SetEase(engine::Ease::OutQuint);
}

// isLocal is accepted but has no effect, because the shared Scale helper takes no space.
TweenHandle AniHelper::scale(engine::SceneObject* go, float x, float y, float z, float t,
                             bool /*isLocal*/, Callback cb) {
  return Scale(go, {x, y, z}, t, std::move(cb), "scale");
}

// The ease is set on the handle after the callback is attached, and the handle is then dropped. A
// script can still reach this tween through the object, for example with AniDOPause.
void AniHelper::OutBackScale(engine::SceneObject* go, float x, float y, float z, float t,
                             Callback cb) {
  Scale(go, {x, y, z}, t, std::move(cb), "OutBackScale").SetEase(engine::Ease::OutBack);
}

// The six AniDOScale overloads are told apart by argument count and by the type of the last
// argument. Those with a callback insist on a real one, and those without pass an empty one to the
// same helpers.
void AniHelper::AniDOScale(engine::SceneObject* go, float x, float y, float z, float t,
                           Callback cb) {
  RequireCallback(cb, "AniDOScale");
  Scale(go, {x, y, z}, t, std::move(cb), "AniDOScale");
}

void AniHelper::AniDOScale(engine::SceneObject* go, float x, float y, float z, float t) {
  Scale(go, {x, y, z}, t, {}, "AniDOScale");
}

// Two numbers before the time mean x and z; y is left as it is.
void AniHelper::AniDOScale(engine::SceneObject* go, float x, float z, float t, Callback cb) {
  RequireCallback(cb, "AniDOScale");
  ScaleXZ(go, x, z, t, std::move(cb));
}

void AniHelper::AniDOScale(engine::SceneObject* go, float x, float z, float t) {
  ScaleXZ(go, x, z, t, {});
}

// A Direction after the time selects the single-axis form, where move is the target scale of that
// axis.
void AniHelper::AniDOScale(engine::SceneObject* go, float move, float t, Direction direction,
                           Callback cb) {
  RequireCallback(cb, "AniDOScale");
  ScaleAxis(go, move, t, direction, std::move(cb));
}

void AniHelper::AniDOScale(engine::SceneObject* go, float move, float t, Direction direction) {
  ScaleAxis(go, move, t, direction, {});
}

// The InBack ease first moves slightly away from the target, so a shrinking object grows a little
// before it shrinks. An empty cb is allowed.
void AniHelper::InBackScale(engine::SceneObject* go, float x, float y, float z, float t,
                            Callback cb) {
  Scale(go, {x, y, z}, t, std::move(cb), "InBackScale").SetEase(engine::Ease::InBack);
}

void AniHelper::CanvasDoFade(engine::SceneObject* go, float endValue, float duration, float delay,
                             Callback cb) {
  auto* group = Require(go, "CanvasDoFade", "the scene object").GetComponent<engine::CanvasGroup>();
  // A missing object throws, but a missing CanvasGroup only ends the call: no fade starts and cb
  // is not called. A script that waits for cb has to make sure the component is there.
  if (group == nullptr) return;
  WithCallback(engine::TweenAlpha(engine::Tweener::Of(go->engine()), *group, endValue, duration)
                   .SetDelay(delay),
               std::move(cb));
}

void AniHelper::SliderDoValue(engine::SceneObject* go, float endValue, float duration,
                              Callback cb) {
  auto* slider = Require(go, "SliderDoValue", "the scene object").GetComponent<engine::Slider>();
  // As in CanvasDoFade, an object without a Slider is passed over without an error and without
  // calling cb.
  if (slider == nullptr) return;
  WithCallback(
      engine::TweenSliderValue(engine::Tweener::Of(go->engine()), *slider, endValue, duration)
          .SetEase(engine::Ease::Linear),
      std::move(cb));
}

void AniHelper::ShakePhone(engine::Engine& engine) {
  // Does nothing on an engine that has no DeviceVibration service.
  if (auto* vibration = engine.FindService<DeviceVibration>()) vibration->Vibrate();
}

void AniHelper::AniDoComplete(engine::SceneObject* go) {
  // The tweens are found by target, so no handle is needed. Since C++17 the expression before the
  // arrow is evaluated ahead of the arguments, so a null go throws in TweenerOf before
  // go->transform() is reached. The control functions below depend on the same order.
  TweenerOf(go, "AniDoComplete")->Complete(&go->transform());
}

void AniHelper::AniDOFlip(engine::SceneObject* go) {
  TweenerOf(go, "AniDOFlip")->Flip(&go->transform());
}

void AniHelper::AniDOBack(engine::SceneObject* go) {
  TweenerOf(go, "AniDOBack")->PlayBackwards(&go->transform());
}

void AniHelper::AniDOPlayForward(engine::SceneObject* go) {
  TweenerOf(go, "AniDOPlayForward")->PlayForwards(&go->transform());
}

void AniHelper::AniDOPause(engine::SceneObject* go) {
  TweenerOf(go, "AniDOPause")->Pause(&go->transform());
}

void AniHelper::AniDOPlay(engine::SceneObject* go) {
  TweenerOf(go, "AniDOPlay")->Play(&go->transform());
}

void AniHelper::AniDORestart(engine::SceneObject* go) {
  TweenerOf(go, "AniDORestart")->Restart(&go->transform());
}

void AniHelper::AniDoColor(engine::SceneObject* go, engine::Color srcColor,
                           engine::Color targetColor, float t) {
  // Both the object and its Image are required, so a missing widget throws here, unlike in
  // CanvasDoFade and SliderDoValue.
  auto& image = Require(Require(go, "AniDoColor", "the scene object").GetComponent<engine::Image>(),
                        "AniDoColor", "the image widget");
  // Set before the tween is created so that the fade runs from srcColor and not from the colour
  // the image had.
  image.color = srcColor;
  engine::TweenColor(engine::Tweener::Of(go->engine()), image, targetColor, t);
}

void AniHelper::AniDOKill(engine::TweenHandle tween) {
  tween.Kill(false);
}

void AniHelper::AniDOKillTable(const std::vector<engine::TweenHandle>& tweens) {
  // The list is const, so each handle is copied; the copy refers to the same tween. An empty list
  // does nothing.
  for (engine::TweenHandle tween : tweens) tween.Kill(false);
}

void AniHelper::AniDOLookAt(engine::SceneObject* go, engine::Vector3 vec, float t) {
  engine::Transform& transform = TransformOf(go, "AniDOLookAt");
  engine::TweenLookAt(TweenerOf(transform), transform, vec, t);
}

TweenHandle AniHelper::AniDoSmoothFloat(engine::Engine& engine, TableCell table, float targetNum,
                                        float t) {
  RequireTable(table, "AniDoSmoothFloat");
  // The getter and the setter have to use the same cell, so they share ownership of it, and the
  // table stays reachable for as long as the tween holds either of them. The start value is read
  // from the table and not passed in.
  auto cell = std::make_shared<TableCell>(std::move(table));
  return engine::Tweener::Of(engine).To([cell] { return cell->ReadFloat(); },
                                        [cell](float v) { cell->Write(v); }, targetNum, t);
}

// Works like AniDoSmoothFloat but tweens an int, so the table only receives whole numbers on the
// way. The completion function is mandatory here.
TweenHandle AniHelper::AniDoSmoothInt(engine::Engine& engine, TableCell table, int targetNum,
                                      float t, Callback cb) {
  RequireTable(table, "AniDoSmoothInt");
  RequireCallback(cb, "AniDoSmoothInt");
  auto cell = std::make_shared<TableCell>(std::move(table));
  return engine::Tweener::Of(engine)
      .To([cell] { return cell->ReadInt(); }, [cell](int v) { cell->Write(v); }, targetNum, t)
      .OnComplete(std::move(cb));
}

// Counts a text widget from the number it shows to targetNum. The displayed text is itself the
// tween's state: with "120" on screen and a target of 200, the count starts at 120 and writes
// plain digits without separators.
TweenHandle AniHelper::AniDoSmoothText(engine::Text* text, int targetNum, float t, Callback cb) {
  engine::Text& widget = Require(text, "AniDoSmoothText", "the text widget");
  RequireCallback(cb, "AniDoSmoothText");
  // The target is the text widget and not the transform, so pausing or completing tweens by the
  // object's transform does not address this one; use the returned handle.
  return engine::Tweener::Of(widget.engine())
      .To([text] { return TableCell::ParseInt(text->text); },
          [text](int v) { text->text = std::to_string(v); }, targetNum, t)
      .SetTarget(widget)
      .OnComplete(std::move(cb));
}

// Local positions along a Catmull-Rom curve, which passes through the given points with rounded
// corners.
TweenHandle AniHelper::AniDoSmoothPath(engine::SceneObject* go,
                                       std::vector<engine::Vector3> positions, float time) {
  engine::Transform& transform = TransformOf(go, "AniDoSmoothPath");
  const engine::PathOptions options{engine::PathKind::CatmullRom, 5, engine::TweenSpace::Local};
  return engine::TweenPath(TweenerOf(transform), transform, std::move(positions), time, options);
}

std::vector<TweenHandle> AniHelper::AniDoMatAlphaYoyo(engine::Engine& engine,
                                                      const Materials& materials, float time) {
  RequireMaterials(materials, "AniDoMatAlphaYoyo");
  engine::Tweener& tweener = engine::Tweener::Of(engine);
  std::vector<TweenHandle> handles;
  handles.reserve(materials.size());
  for (const std::shared_ptr<engine::Material>& material : materials) {
    // The queue is remembered for each material, as each may start from a different one. Alpha is
    // then set to 1 so that every blink begins opaque.
    const int defaultQueue = material->renderQueue;
    SetAlpha(*material, 1.0f);
    engine::Material* m = material.get();
    // The tween runs back and forth between opaque and clear. The returned handles, one per
    // material in list order, can be passed to AniDOKillTable to stop the blinking.
    TweenHandle handle = engine::TweenAlpha(tweener, material, 0.0f, time)
                             .SetLoops(-1, engine::LoopMode::Yoyo)
                             .OnStep([m, defaultQueue] {
                               const float alpha = m->GetColor(engine::Material::kMainColor).a;
                               // With a default queue of 3000, an alpha of 0.4 or less gives 3001
                               // and anything above it gives 3000 again. The value is worked out
                               // from defaultQueue at each step, so the raise does not add up over
                               // the loops.
                               m->renderQueue =
                                   alpha <= kBlinkQueueAlpha ? defaultQueue + 1 : defaultQueue;
                             });
    handles.push_back(handle);
  }
  return handles;
}

void AniHelper::SetMatAlpha(const Materials& materials, int percent) {
  RequireMaterials(materials, "SetMatAlpha");
  for (const std::shared_ptr<engine::Material>& material : materials) {
    // Dividing by 100.0f keeps the fraction: 50 gives 0.5, where integer division would give 0.
    // The percentage is not clamped here.
    SetAlpha(*material, static_cast<float>(percent) / 100.0f);
  }
}

// Fades each material once from its present alpha to percent / 100. Unlike AniDoMatAlphaYoyo it
// neither resets alpha first nor touches the render queue.
std::vector<TweenHandle> AniHelper::AniDoMatAlpha(engine::Engine& engine,
                                                  const Materials& materials, int percent,
                                                  float time) {
  RequireMaterials(materials, "AniDoMatAlpha");
  engine::Tweener& tweener = engine::Tweener::Of(engine);
  std::vector<TweenHandle> handles;
  handles.reserve(materials.size());
  for (const std::shared_ptr<engine::Material>& material : materials) {
    handles.push_back(
        engine::TweenAlpha(tweener, material, static_cast<float>(percent) / 100.0f, time));
  }
  return handles;
}
