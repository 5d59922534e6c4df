/*
 * Checks how running tweens are controlled, by handle or by target key, and how they end when
 * killed, completed or left without their target. Tests start tweens on local floats, step the
 * engine by frames of an eighth of a second and read the floats, handles and completion count.
 * Calls by key return the number of tweens they reached. Several tests run on past the expected
 * end to show that nothing more happens.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/tween/transform_tweens.h"
#include "platform/tween/tweener.h"
#include "platform/ui/slider.h"
#include "tween_fixture.h"

namespace engine::testing {
namespace {

// A linear float tween 0 -> 1 over one second on `value`, under `key`.
class TweenControlTest : public TweenFixture {
 protected:
  // The getter and setter hold a reference to value, so the float has to outlive the frames in
  // which the tween runs. A linear tween of 1 s moves it by 0.125 a frame, which floats hold
  // exactly.
  TweenHandle Make(float& value, const void* key, float duration = 1.0f) {
    return tweener()
        .To([&value] { return value; }, [&value](float v) { value = v; }, 1.0f, duration)
        .SetEase(Ease::Linear)
        .SetTarget(key)
        .OnComplete([this] { ++completions; });
  }
  // Only the addresses of these two serve as keys, their values are not read.
  int key = 0;
  int otherKey = 0;
  int completions = 0;
};

TEST_F(TweenControlTest, CompleteOnTargetJumpsToTheEndWithoutCompletionCallbacks) {
  float a = 0.0f, b = 0.0f, c = 0.0f;
  TweenHandle ha = Make(a, &key);
  TweenHandle hb = Make(b, &key, 2.0f).SetLoops(3, LoopMode::Yoyo);
  TweenHandle hc = Make(c, &otherKey);
  Frames(2);
  // Both tweens under the key are reached, whatever their length or loops. Two yoyo loops would
  // have ended at 0, three end at 1.
  EXPECT_EQ(tweener().Complete(&key), 2);
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(b, 1.0f);  // three yoyo loops end at the far end
  EXPECT_EQ(c, 0.25f);
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(ha.IsActive());
  EXPECT_FALSE(hb.IsActive());
  EXPECT_TRUE(hc.IsActive());
  Frames(8);
  EXPECT_EQ(completions, 1);  // only the untouched tween
}

TEST_F(TweenControlTest, CompleteBeforeTheStartStillLandsOnTheEnd) {
  float a = 0.0f;
  TweenHandle h = Make(a, &key).SetDelay(5.0f);
  // No frame has run yet, so the tween is still in its delay and has not started.
  h.Complete();
  EXPECT_EQ(a, 1.0f);
  EXPECT_FALSE(h.IsActive());
  EXPECT_EQ(completions, 0);
}

TEST_F(TweenControlTest, FlipReversesInPlaceAndRestsAtTheStart) {
  float a = 0.0f;
  TweenHandle h = Make(a, &key);
  Frames(4);
  EXPECT_EQ(a, 0.5f);
  EXPECT_EQ(tweener().Flip(&key), 1);
  EXPECT_TRUE(h.IsBackwards());
  Frames(2);
  EXPECT_EQ(a, 0.25f);
  // Two of these frames reach 0 and the other two show that it stays there. Arriving at the
  // beginning neither completes the tween nor releases it, so it can be turned again.
  Frames(4);
  EXPECT_EQ(a, 0.0f);
  EXPECT_TRUE(h.IsActive());
  EXPECT_FALSE(h.IsPlaying());  // resting at the beginning
  EXPECT_EQ(completions, 0);
  // Flipping a resting tween also sets it going, with no call to Play.
  h.Flip();
  Frames(8);
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenControlTest, PlayBackwardsAndForwards) {
  float a = 0.0f;
  Make(a, &key);
  Frames(6);
  EXPECT_EQ(tweener().PlayBackwards(&key), 1);
  Frames(2);
  EXPECT_EQ(a, 0.5f);
  // PlayBackwards sets the direction where Flip toggles it, so the value goes on down from 0.5 to
  // 0.375.
  tweener().PlayBackwards(&key);  // already backwards: no change of direction
  Frames(1);
  EXPECT_EQ(a, 0.375f);
  EXPECT_EQ(tweener().PlayForwards(&key), 1);
  Frames(1);
  EXPECT_EQ(a, 0.5f);
  Frames(4);
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenControlTest, PauseAndPlayByTargetAndByHandle) {
  float a = 0.0f;
  TweenHandle h = Make(a, &key);
  Frames(2);
  EXPECT_EQ(tweener().Pause(&key), 1);
  Frames(5);
  EXPECT_EQ(a, 0.25f);
  EXPECT_FALSE(h.IsPlaying());
  EXPECT_EQ(tweener().Play(&key), 1);
  // The paused frames are not made up for: two frames move the value from 0.25 to 0.5.
  Frames(2);
  EXPECT_EQ(a, 0.5f);
  h.Pause();
  Frames(3);
  EXPECT_EQ(a, 0.5f);
  h.Play();
  Frames(4);
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenControlTest, RestartGoesBackToTheBeginningIncludingTheDelay) {
  float a = 0.0f;
  int starts = 0;
  TweenHandle h = Make(a, &key).SetDelay(0.25f).OnStart([&] { ++starts; });
  Frames(6);  // 0.25 s delay, then 0.5 s
  EXPECT_EQ(a, 0.5f);
  // The start value is written at once, without waiting for a frame.
  EXPECT_EQ(tweener().Restart(&key), 1);
  EXPECT_EQ(a, 0.0f);
  Frames(1);
  EXPECT_EQ(a, 0.0f);  // in the delay again
  EXPECT_EQ(starts, 1);
  // The delay of 0.25 s is two frames, so the second one ends it and OnStart runs again.
  Frames(1);
  EXPECT_EQ(starts, 2);
  Frames(8);
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenControlTest, KillWithAndWithoutCompleting) {
  float a = 0.0f, b = 0.0f;
  TweenHandle ha = Make(a, &key);
  Make(b, &otherKey);
  Frames(2);
  ha.Kill();
  EXPECT_EQ(a, 0.25f);
  EXPECT_EQ(completions, 0);
  // Kill with true jumps to the end and runs the completion callback, whereas Complete on a target
  // or handle skips it.
  EXPECT_EQ(tweener().Kill(&otherKey, true), 1);
  EXPECT_EQ(b, 1.0f);
  EXPECT_EQ(completions, 1);
  Frames(8);
  EXPECT_EQ(a, 0.25f);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(tweener().activeCount(), 0);
}

TEST_F(TweenControlTest, HandleAfterTheEndIsHarmlessEvenWhenItsSlotIsReused) {
  float a = 0.0f, b = 0.0f;
  TweenHandle old = Make(a, &key, 0.25f);
  Frames(2);
  ASSERT_FALSE(old.IsActive());
  TweenHandle fresh = Make(b, &otherKey);  // takes the freed slot
  // None of these calls may reach the fresh tween. A delay of 3 s would keep b from 1 after eight
  // frames, and the replaced callback would fail the test.
  old.Pause();
  old.Kill(true);
  old.Complete();
  old.Flip();
  old.Restart();
  old.PlayBackwards();
  old.SetDelay(3.0f).SetLoops(-1).OnComplete([] { FAIL(); });
  EXPECT_FALSE(old.IsActive());
  EXPECT_EQ(old.elapsed(), 0.0);
  EXPECT_TRUE(fresh.IsActive());
  Frames(8);
  EXPECT_EQ(b, 1.0f);
  // One completion from the old tween and one from the fresh one.
  EXPECT_EQ(completions, 2);
  TweenHandle empty;
  empty.Kill();
  EXPECT_FALSE(empty.IsActive());
}

TEST_F(TweenControlTest, CallbacksMayKillTheirOwnTweenAndStartNewOnes) {
  float a = 0.0f, b = 0.0f;
  // Declared before the tween is made because the callback refers to it. The callback first runs
  // inside Frames, when h has been assigned.
  TweenHandle h;
  TweenHandle second;
  h = Make(a, &key).OnStep([&] {
    if (a >= 0.5f) {
      h.Kill();
      second = Make(b, &otherKey, 0.25f);
    }
  });
  Frames(4);
  EXPECT_FALSE(h.IsActive());
  EXPECT_TRUE(second.IsActive());
  EXPECT_EQ(b, 0.0f);  // a tween made during the pass starts on the next frame
  Frames(2);
  // The second tween lasts 0.25 s, exactly these two frames, while a stays where its tween was
  // killed.
  EXPECT_EQ(b, 1.0f);
  EXPECT_EQ(a, 0.5f);
}

TEST_F(TweenControlTest, CompletionCallbackSeesAnEndedTweenAndMayStartAnother) {
  float a = 0.0f;
  TweenHandle h;
  TweenHandle next;
  bool activeInCallback = true;
  // The tween has ended before its completion callback runs, so h already reads as inactive there.
  h = Make(a, &key, 0.25f).OnComplete([&] {
    activeInCallback = h.IsActive();
    next = tweener().To([&] { return a; }, [&](float v) { a = v; }, 0.0f, 0.25f);
  });
  Frames(2);
  EXPECT_FALSE(activeInCallback);
  EXPECT_EQ(a, 1.0f);
  EXPECT_TRUE(next.IsActive());
  Frames(2);
  EXPECT_EQ(a, 0.0f);
}

TEST_F(TweenControlTest, DestroyedTransformTargetKillsItsTweensQuietly) {
  SceneObject& coin = engine->CreateObject("coin");
  int completions = 0;
  // SetTarget is not called here: a transform tween is tied to the life of the transform it moves.
  TweenHandle h =
      TweenMove(tweener(), coin.transform(), {5, 0, 0}, 1.0f).OnComplete([&] { ++completions; });
  Frames(2);
  engine->Destroy(coin);
  Frames(4);
  EXPECT_FALSE(h.IsActive());
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(tweener().activeCount(), 0);
}

TEST_F(TweenControlTest, TargetControlsAfterDestroyLeaveTheObjectAlone) {
  SceneObject& coin = engine->CreateObject("coin");
  Transform& t = coin.transform();
  TweenHandle h = TweenMove(tweener(), t, {5, 0, 0}, 1.0f);
  Frames(2);
  const Vector3 before = t.localPosition();
  engine->Destroy(coin);  // destruction happens at the end of the next frame
  // Between Destroy and the end of the next frame the object still exists, so t can be read, but
  // its tweens already count as gone.
  EXPECT_EQ(tweener().Complete(&t), 0);
  EXPECT_EQ(t.localPosition(), before);
  EXPECT_FALSE(h.IsActive());
  Frames(1);
}

TEST_F(TweenControlTest, DestroyedParentKillsTheTweensOfItsChildren) {
  SceneObject& tray = engine->CreateObject("tray");
  SceneObject& coin = engine->CreateObject("coin", &tray.transform());
  // The tween belongs to the coin, yet it has to end when only the tray is destroyed by name.
  TweenHandle h = TweenScale(tweener(), coin.transform(), {2, 2, 2}, 1.0f);
  Frames(1);
  engine->Destroy(tray);
  Frames(2);
  EXPECT_FALSE(h.IsActive());
  EXPECT_TRUE(errors.empty());
}

TEST_F(TweenControlTest, DestroyedComponentTargetKillsItsTweensQuietly) {
  SceneObject& panel = engine->CreateObject("panel");
  Slider& slider = panel.AddComponent<Slider>();
  float mirrored = 0.0f;
  TweenHandle h = tweener()
                      .To([&] { return slider.value(); },
                          [&](float v) {
                            slider.SetValue(v);
                            // A setter call after the slider is gone would show up in this local
                            // float, so the test need not touch the slider again.
                            mirrored = v;
                          },
                          1.0f, 1.0f)
                      .SetTarget(slider);
  Frames(2);
  engine->Destroy(slider);
  const float before = mirrored;
  Frames(4);
  EXPECT_FALSE(h.IsActive());
  EXPECT_EQ(mirrored, before);
  EXPECT_TRUE(errors.empty());
  // The address is used purely as a key here, and no tween is left under it.
  EXPECT_EQ(tweener().Pause(&slider), 0);
}

TEST_F(TweenControlTest, KillAllStopsEveryTweenWithoutCallbacks) {
  float a = 0.0f, b = 0.0f;
  TweenHandle ha = Make(a, &key);
  // With a null key this tween cannot be reached by target, only through its handle or KillAll.
  TweenHandle hb = Make(b, nullptr);
  Frames(1);
  EXPECT_TRUE(ha.IsPlaying());
  tweener().KillAll();
  EXPECT_FALSE(ha.IsActive());
  EXPECT_FALSE(hb.IsActive());
  Frames(8);
  EXPECT_EQ(a, 0.125f);
  EXPECT_EQ(b, 0.125f);
  EXPECT_EQ(completions, 0);
}

TEST_F(TweenControlTest, TargetControlsIgnoreUnknownAndNullKeys) {
  float a = 0.0f;
  Make(a, &key);
  EXPECT_EQ(tweener().Pause(&otherKey), 0);
  // Null matches no tween, it does not mean all of them.
  EXPECT_EQ(tweener().Kill(nullptr), 0);
  Frames(8);
  EXPECT_EQ(a, 1.0f);
}

}  // namespace
}  // namespace engine::testing
