#pragma once

#include "platform/core/component.h"
#include "platform/math/vector3.h"

namespace engine {
class Engine;
class PhysicsBody;
class SceneObject;
}  // namespace engine

// Slides the pusher bar back and forth along its local z axis by moving its kinematic physics
// body, and tells the scripts when a forward stroke passes 90 % of its way (speed change), when
// it reaches its front limit (speed reset) and when the extension effect ends.
//
// There is exactly one pusher, so its motion state is class-wide: it is set to the initial
// values below once per process and survives the table scene being loaded again; each start
// of the component only recomputes the limits from the scene.
//
// Start-up: the destination marker is the sibling named "PusherDestination"; the back limit is
// the fixed local z kBackLimit (not where the bar was placed); the front limit is the marker's
// current local z plus pusherExtention; changeSpeedPoint lies 90 % of the way from the back
// limit to the marker's start-up z. A bar without a marker or without a physics body logs an
// error and stays where it is.
//
// Every frame while pusherMoving (nothing at all happens otherwise), with z the bar's local z:
//   1. the first time in a plain forward stroke (no extension) that z reaches changeSpeedPoint,
//      "CoinGame.ChangePusherMoveSpeed" is called;
//   2. at or past the front limit the bar turns back (calling "CoinGame.ResetPusherMoveSpeed"
//      when it was going forward) and the extension drops to 0; at or behind the back limit it
//      turns forward;
//   3. going back, behind the marker's start-up z with no extension pending, the extension
//      effect is switched off: at once when the extension was set during a forward stroke
//      (isStart), otherwise one such frame later (through NextStart); each switch-off calls
//      "FeatureManager.SetPusherParEffVisable";
//   4. the body is asked to move to (originalPos.x, originalPos.y, its z + moveDir x frame time
//      x moveSpeed), reached in the next physics step. The frame time, not the fixed step, is
//      used. The move mixes the bar's local x and y with the body's world z, so the bar's
//      parent is expected to sit at the world origin without rotation, as on the table.
//
// The static operations are the scripts' interface; the ones that reach the scene or the
// scripts take the engine, which the binding layer supplies.
class PusherMove : public engine::Component {
 public:
  // The back limit of every stroke, in the bar's local z.
  static constexpr float kBackLimit = -15.27f;

  // Class-wide motion state, with its initial values.
  static inline float moveDir = -1.0f;  // +1 forward (towards the marker), -1 backward
  static inline engine::Vector3 originalDestination;  // the marker's local position at start
  // The destination marker, held by instance id so that a table scene unloaded under the
  // class-wide state leaves no dangling reference. Read it through pusherDestination().
  static inline int pusherDestinationId = 0;
  static inline bool pusherMoving = false;
  static inline float pusherExtention = 0.0f;  // extra forward reach of the current/next stroke
  static inline float moveSpeed = 1.0f;        // scene units per second
  static inline int RandomSpeedRate = 20;      // kept for scripts; the draw compares with 20
  static inline float changeSpeedPoint = 0.0f;
  static inline bool hasChangeSpeed = false;
  static inline bool isPusherParExtenting = false;  // the extension effect is on
  static inline bool isStart = false;               // the extension was set going forward
  static inline bool NextStart = false;             // switch the effect off at the next check

  // Per bar: its local x and y at start with z = kBackLimit, and its physics body.
  engine::Vector3 originalPos;
  engine::PhysicsBody* pusherRigidbody = nullptr;

  // The destination marker in this engine, or null (none yet, or destroyed).
  static engine::SceneObject* pusherDestination(engine::Engine& engine);

  static void InitData(float moveSpeed);
  static void SetSpeed(float moveSpeed);
  // Logs "_pusherMoving==True" or "_pusherMoving==False", then sets pusherMoving.
  static void SetIsMove(engine::Engine& engine, bool pusherMoving);
  // Sets the extension and switches the effect on; isStart tells whether the bar was going
  // forward.
  static void SetPusherExtention(float pusherExtention);
  // Moves the marker by -length on its local x axis (its z, and so the turning point, stays).
  static void PushExtend(engine::Engine& engine, float length);
  // Puts the marker back at originalDestination.
  static void PushReset(engine::Engine& engine);
  // Draws a whole number from 0 to 99 (the engine's UtilRandom); 20 or less (21 in 100) calls
  // "CoinGame.RandomPusherMoveSpeed". Nothing in the shell calls it.
  static void RandomSpeed(engine::Engine& engine);

  // Puts the class-wide state back to its initial values. For tests only: the game sets the
  // state once per process and never resets it.
  static void ResetClassState();

  void Start() override;
  void Update() override;

 private:
  void SwitchEffectOff();
};
