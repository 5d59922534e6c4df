#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/vector3.h"
#include "platform/tween/tween_handle.h"
#include "ui/direction.h"
#include "ui/table_cell.h"

namespace engine {
class Engine;
class Material;
class SceneObject;
class Text;
}  // namespace engine

// The scripts' broad set of tweens: moves, rotations, scales, fades, paths, number tweens,
// material alpha, and control of the tweens that run on a scene object. Static operations
// only; every call starts at most one tween (one per material for the material operations) on
// the engine's tweener and keeps no state of its own.
//
// Conventions:
// - `go` is a scene object and the tween acts on its transform (the tween's target, so the
//   control operations below find it and it ends quietly when the object is destroyed).
//   `isLocal` picks local or world coordinates; where it is marked "ignored" it is accepted and
//   has no effect.
// - `cb` is a completion function, called once with no arguments when the tween completes.
//   Optional ones (defaulted to empty) are attached only when given; required ones must be
//   given.
// - A missing scene object, widget or table, or a missing required function, throws
//   engine::ScriptError before anything starts; the binding layer raises it as a Lua error in
//   the calling script. Only CanvasDoFade and SliderDoValue look for their component and start
//   nothing without it.
// - Unless an ease is named, the tweener's default ease applies.
// - Operations that take no scene object or widget take the engine as their first parameter;
//   the binding layer supplies it.
// - Main thread only.
class AniHelper {
 public:
  AniHelper() = delete;

  using Callback = std::function<void()>;
  using Materials = std::vector<std::shared_ptr<engine::Material>>;

  // World-space path through the positions, straight segments, started after `delay`.
  static engine::TweenHandle DoPath(engine::SceneObject* go, std::vector<engine::Vector3> positions,
                                    float time, float delay, Callback cb = {});
  // Shakes the local position for t: strength 1 on each axis, vibrato 10, randomness 90, no
  // snapping, fading out; linear.
  static engine::TweenHandle shake(engine::SceneObject* go, float t, bool isLocal,
                                   Callback cb = {});
  // Punches the local position by (x, y, z) for t: vibrato 10, elasticity 1; linear.
  static engine::TweenHandle punch(engine::SceneObject* go, float x, float y, float z, float t,
                                   bool isLocal, Callback cb = {});
  // Moves to (x, y, z) in t; linear.
  static engine::TweenHandle move(engine::SceneObject* go, float x, float y, float z, float t,
                                  bool isLocal, Callback cb = {});
  // As move, ease in-out sine.
  static engine::TweenHandle moveEase(engine::SceneObject* go, float x, float y, float z, float t,
                                      bool isLocal, Callback cb = {});
  // Local move to (x, y, z) in t; ease out-quint.
  static engine::TweenHandle ResultMoveEase(engine::SceneObject* go, float x, float y, float z,
                                            float t);
  // As move, ease out-back. isLocal comes before t here.
  static engine::TweenHandle OutBackMove(engine::SceneObject* go, float x, float y, float z,
                                         bool isLocal, float t, Callback cb = {});
  // Rotates to the Euler angles (x, y, z) in t by the shortest way.
  static engine::TweenHandle rotate(engine::SceneObject* go, float x, float y, float z, float t,
                                    bool isLocal, Callback cb = {});
  // Local rotation to (x, y, z) in t through the Euler angles themselves, so angles beyond 360
  // turn the full way; ease out-quint.
  static engine::TweenHandle ResultRotate(engine::SceneObject* go, float x, float y, float z,
                                          float t);
  // Scales to (x, y, z) in t.
  static engine::TweenHandle scale(engine::SceneObject* go, float x, float y, float z, float t,
                                   bool isLocal, Callback cb = {});
  // Scales to (x, y, z) in t; ease out-back.
  static void OutBackScale(engine::SceneObject* go, float x, float y, float z, float t,
                           Callback cb = {});

  // The scale family, told apart by their arguments:
  // (1) to (x, y, z) in t, cb required; (2) the same without a function.
  static void AniDOScale(engine::SceneObject* go, float x, float y, float z, float t, Callback cb);
  static void AniDOScale(engine::SceneObject* go, float x, float y, float z, float t);
  // (3) x and z to the given values in t, cb required; (4) without a function. Only x and z are
  // tweened: the y scale stays whatever it is on every step.
  static void AniDOScale(engine::SceneObject* go, float x, float z, float t, Callback cb);
  static void AniDOScale(engine::SceneObject* go, float x, float z, float t);
  // (5) the one axis named by direction to `move` in t, cb required; (6) without a function.
  // A direction other than x, y, z starts nothing (and the function is never called).
  static void AniDOScale(engine::SceneObject* go, float move, float t, Direction direction,
                         Callback cb);
  static void AniDOScale(engine::SceneObject* go, float move, float t, Direction direction);

  // Scales to (x, y, z) in t; ease in-back.
  static void InBackScale(engine::SceneObject* go, float x, float y, float z, float t,
                          Callback cb = {});
  // Fades the object's canvas group to endValue in duration after delay. An object without a
  // canvas group starts nothing and never calls cb.
  static void CanvasDoFade(engine::SceneObject* go, float endValue, float duration, float delay,
                           Callback cb = {});
  // Tweens the value of the object's slider to endValue, no snapping, linear. An object without a
  // slider starts nothing.
  static void SliderDoValue(engine::SceneObject* go, float endValue, float duration,
                            Callback cb = {});
  // One default vibration of the device, through its DeviceVibration service when it has one.
  static void ShakePhone(engine::Engine& engine);

  // Controls of every tween whose target is the object's transform.
  // Completes them at once, at their end values, without their completion functions.
  static void AniDoComplete(engine::SceneObject* go);
  // Reverses their direction of play.
  static void AniDOFlip(engine::SceneObject* go);
  // Plays them backwards.
  static void AniDOBack(engine::SceneObject* go);
  // Plays them forwards.
  static void AniDOPlayForward(engine::SceneObject* go);
  static void AniDOPause(engine::SceneObject* go);
  static void AniDOPlay(engine::SceneObject* go);
  // Replays them from the beginning, delays included.
  static void AniDORestart(engine::SceneObject* go);

  // Sets the object's image colour to srcColor at once, then tweens it to targetColor in t. The
  // object must carry an image widget.
  static void AniDoColor(engine::SceneObject* go, engine::Color srcColor, engine::Color targetColor,
                         float t);
  // Kills the tween without completing it; an ended or empty handle does nothing.
  static void AniDOKill(engine::TweenHandle tween);
  // Kills each, in order, without completing.
  static void AniDOKillTable(const std::vector<engine::TweenHandle>& tweens);
  // Turns the object to look at the world point vec in t, default up direction.
  static void AniDOLookAt(engine::SceneObject* go, engine::Vector3 vec, float t);

  // Float tween of the table cell to targetNum in t; no function.
  static engine::TweenHandle AniDoSmoothFloat(engine::Engine& engine, TableCell table,
                                              float targetNum, float t);
  // Integer tween of the table cell to targetNum in t: element 1 takes whole numbers only and
  // the last step writes exactly targetNum; cb required.
  static engine::TweenHandle AniDoSmoothInt(engine::Engine& engine, TableCell table, int targetNum,
                                            float t, Callback cb);
  // Integer tween of the text widget's number (plain decimal) to targetNum in t; cb required.
  static engine::TweenHandle AniDoSmoothText(engine::Text* text, int targetNum, float t,
                                             Callback cb);
  // Local-space path, curved (Catmull-Rom) segments, 5 samples per segment; no function.
  static engine::TweenHandle AniDoSmoothPath(engine::SceneObject* go,
                                             std::vector<engine::Vector3> positions, float time);

  // Endless blinking of each material: it is made fully opaque, then its alpha goes to 0 and
  // back to 1 in `time` each way, for ever; while the alpha is at or below 0.4 its render queue
  // is one above the queue it had when the call began, otherwise that queue itself. One handle
  // per material, in the order of the materials. A null entry (an element that is not a
  // material) throws before anything starts.
  static std::vector<engine::TweenHandle> AniDoMatAlphaYoyo(engine::Engine& engine,
                                                            const Materials& materials, float time);
  // Sets the alpha of each material's "_Color" to percent / 100 at once, keeping r, g, b.
  static void SetMatAlpha(const Materials& materials, int percent);
  // Tweens each material's alpha to percent / 100 in time; one handle per material.
  static std::vector<engine::TweenHandle> AniDoMatAlpha(engine::Engine& engine,
                                                        const Materials& materials, int percent,
                                                        float time);
};
