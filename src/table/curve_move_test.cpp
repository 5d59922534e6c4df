/*
 * Launches reusable coins one at a time and lets a tween carry each one to the target. flyCoin
 * clears away the previous flight and starts the routine Fly, whose handle stays in routine_ while
 * coins are being launched. Fly fills coins_ by wave index and collects the tweens in tweens_, so
 * the next flyCoin can reset both. flying() covers only the launching: with the default values,
 * routine_ is cleared about 0.9 seconds before the last coin lands.
 */
#include "table/curve_move_test.h"

#include "platform/core/engine.h"
#include "platform/core/transform.h"
#include "platform/tween/path_track.h"
#include "platform/tween/transform_tweens.h"
#include "platform/tween/tweener.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "table"

namespace {

void SetChildActive(engine::SceneObject& coin, std::string_view child, bool active) {
  if (engine::Transform* t = coin.transform().Find(child)) t->sceneObject().SetActive(active);
}

}  // namespace

CurveMoveTest::CurveMoveTest() {
  tweens_.reserve(kInitialCapacity);
  coins_.reserve(kInitialCapacity);
}

std::vector<engine::SceneObject*> CurveMoveTest::coins() const {
  std::vector<engine::SceneObject*> out;
  out.reserve(coins_.size());
  for (const auto& coin : coins_) out.push_back(coin.get());
  return out;
}

void CurveMoveTest::flyCoin() {
  // The routine stops before the tweens are killed, since it could otherwise resume later and add
  // new flights to the cleared list.
  if (routine_) {
    StopRoutine(routine_);
    routine_ = {};
  }
  for (engine::TweenHandle& tween : tweens_) tween.Kill();
  tweens_.clear();
  for (const auto& ref : coins_) {
    engine::SceneObject* coin = ref.get();
    if (coin == nullptr) continue;
    coin->SetActive(false);
    SetChildActive(*coin, "ef_coin_single", true);
    SetChildActive(*coin, "ef_coin_reward", false);
  }
  if (target.get() == nullptr || coinTemplate.get() == nullptr) {
    ENGINE_LOG_ERROR(engine().log(), "CurveMoveTest on {}: no {}, no coins fly",
                     sceneObject().name(), target.get() == nullptr ? "target" : "coinTemplate");
    return;
  }
  routine_ = StartRoutine(Fly());
}

engine::Routine CurveMoveTest::Fly() {
  engine::Engine& e = engine();
  auto& tweener = e.Service<engine::Tweener>();
  for (int i = 0; i < waveCnt; ++i) {
    engine::SceneObject* coin =
        i < static_cast<int>(coins_.size()) ? coins_[static_cast<std::size_t>(i)].get() : nullptr;
    if (coin == nullptr) {
      engine::SceneObject* model = coinTemplate.get();
      if (model == nullptr) break;
      coin = &e.Instantiate(*model, &transform());
      coin->SetActive(true);
      // A slot whose coin is gone is refilled in place. Otherwise i equals coins_.size(), because
      // each earlier pass left a slot behind, so appending also puts the coin at index i.
      if (i < static_cast<int>(coins_.size())) {
        coins_[static_cast<std::size_t>(i)] = coin;
      } else {
        coins_.emplace_back(coin);
      }
    }
    coin->transform().SetLocalPosition(engine::Vector3::zero());
    coin->SetActive(true);
    // The coin may be destroyed during the wait, which would leave a dangling pointer, so it is
    // looked up again by id afterwards.
    const int coinId = coin->instanceId();
    co_await engine::NextFrame{};

    engine::SceneObject* goal = target.get();
    coin = e.ObjectById(coinId);
    if (goal == nullptr || coin == nullptr || coin->destroyed()) break;
    const engine::Vector3 end = goal->transform().position();
    const int r = Util::Random(e, -100, 100);
    // From this object at (0, 0, 0) to a target at (4, 0, 0), r = 50 gives the control point (2.5,
    // 1, 0).
    const engine::Vector3 control = (transform().position() + end) * 0.5f +
                                    engine::Vector3{static_cast<float>(r) / 100.0f, 1.0f, 0.0f};
    engine::PathOptions options;
    options.kind = engine::PathKind::CatmullRom;
    options.resolution = 10;
    options.space = engine::TweenSpace::World;
    tweens_.push_back(engine::TweenPath(tweener, coin->transform(), {control, end}, time, options)
                          .OnComplete([&e, coinId] {
                            engine::SceneObject* arrived = e.ObjectById(coinId);
                            if (arrived == nullptr) return;
                            SetChildActive(*arrived, "ef_coin_single", false);
                            SetChildActive(*arrived, "ef_coin_reward", true);
                          }));
    co_await engine::WaitForSeconds{interval};
  }
  // A break also ends up here, so a flight cut short does not leave flying() true.
  routine_ = {};
}
