/*
 * Runs the coin tower's two sequences, a delayed build-up and a collapse, over coins remembered by
 * instance id in CoinGroups. Update turns request flags into calls, and a wall contact starts the
 * collapse directly. The build-up schedules its later steps through After, and LiftCoins switches
 * off the coins' physics, which DoTowerCollapse switches on again before pushing them. CoinGroups
 * must be filled before either sequence reaches the coins, which Start does.
 */
#include "table/coin_tower_animation.h"

#include <functional>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_body.h"
#include "platform/render/particle_system.h"
#include "platform/tween/transform_tweens.h"
#include "platform/tween/tweener.h"
#include "script/util.h"
#include "ui/timer_tools.h"

#define ENGINE_LOG_DOMAIN "table"

namespace {

constexpr int kCoinCount = CoinTowerAnimation::kGroupCount * CoinTowerAnimation::kCoinsPerGroup;

// Both parameters are taken by value so the suspended routine owns the action; a reference would
// dangle once After returns.
engine::Routine WaitThen(double seconds, std::function<void()> action) {
  co_await engine::WaitForSeconds{seconds};
  action();
}

// Runs `step` on the tower `seconds` of game time from now, as a one-shot action of the shared
// timer service once it is running, else on a routine of the tower. The tower is looked up again
// when the time comes, so a tower destroyed meanwhile is left alone.
void After(CoinTowerAnimation& tower, double seconds, void (*step)(CoinTowerAnimation&)) {
  engine::Engine& e = tower.engine();
  const int id = tower.instanceId();
  std::function<void()> run = [&e, id, step] {
    if (auto* t = dynamic_cast<CoinTowerAnimation*>(e.ComponentById(id)); t && !t->destroyed()) {
      step(*t);
    }
  };
  auto* timers = Com::Zq::Utils::TimerTools::Instance(e);
  if (timers != nullptr && timers->isInit()) {
    timers->AddAction(std::move(run), static_cast<float>(seconds), false, "CoinTowerAnimation",
                      false);
    return;
  }
  tower.StartRoutine(WaitThen(seconds, std::move(run)));
}

}  // namespace

engine::SceneObject* CoinTowerAnimation::Coin(int g, int k) const {
  // The range is tested before the cast, since a negative index would become a huge unsigned one.
  if (g < 0 || g >= static_cast<int>(CoinGroups.size())) return nullptr;
  const auto& group = CoinGroups[static_cast<std::size_t>(g)];
  if (k < 0 || k >= static_cast<int>(group.size())) return nullptr;
  engine::SceneObject* coin = engine().ObjectById(group[static_cast<std::size_t>(k)]);
  return coin != nullptr && !coin->destroyed() ? coin : nullptr;
}

void CoinTowerAnimation::GenerateCoinGroups() {
  // All 16 groups exist from here on, so the early return leaves later ones empty. With 10
  // children, group 0 gets 0 to 6, group 1 gets 7 to 9, and index 10 ends the build. Coins
  // detached by a collapse are no longer children and drop out of a rebuild.
  CoinGroups.assign(kGroupCount, {});
  const engine::Transform& tower = transform();
  for (int g = 0; g < kGroupCount; ++g) {
    for (int k = 0; k < kCoinsPerGroup; ++k) {
      const int index = g * kCoinsPerGroup + k;
      if (index >= tower.childCount()) return;
      CoinGroups[static_cast<std::size_t>(g)].push_back(
          tower.GetChild(index)->sceneObject().instanceId());
    }
  }
}

void CoinTowerAnimation::DoVisiable(bool visible) {
  engine::Transform& tower = transform();
  // The coins are collected before any is switched, so a change to the child list during SetActive
  // cannot shift the indices.
  std::vector<engine::SceneObject*> coins;
  for (int i = 0; i < kCoinCount && i < tower.childCount(); ++i) {
    coins.push_back(&tower.GetChild(i)->sceneObject());
  }
  for (engine::SceneObject* coin : coins) coin->SetActive(visible);
}

void CoinTowerAnimation::SetEffectLooping(bool loop) {
  engine::SceneObject* effect = Effect.get();
  if (effect == nullptr) return;
  for (engine::ParticleSystem* system :
       effect->GetComponentsInChildren<engine::ParticleSystem>(true)) {
    system->loop = loop;
  }
}

void CoinTowerAnimation::EffectOff() {
  SetEffectLooping(false);
  if (engine::SceneObject* effect = Effect.get()) effect->SetActive(false);
}

void CoinTowerAnimation::DoAnimation() {
  if (engine::SceneObject* effect = Effect.get()) effect->SetActive(true);
  SetEffectLooping(true);
  // Both delays count from this call. Group 15 waits another 1.5 s after the lift at 2 s, so its
  // slide starts at 3.5 s, just as the effect is due to end.
  After(*this, kLiftDelay, [](CoinTowerAnimation& tower) { tower.LiftCoins(); });
  After(*this, kEffectTime, [](CoinTowerAnimation& tower) { tower.EffectOff(); });
}

void CoinTowerAnimation::LiftCoins() {
  engine::Engine& e = engine();
  auto& tweener = e.Service<engine::Tweener>();
  for (int g = 0; g < static_cast<int>(CoinGroups.size()); ++g) {
    const float lift = kLiftHeight + kLiftPerGroup * static_cast<float>(g);
    for (int k = 0; k < static_cast<int>(CoinGroups[static_cast<std::size_t>(g)].size()); ++k) {
      engine::SceneObject* coin = Coin(g, k);
      if (coin == nullptr) {
        ENGINE_LOG_INFO(e.log(), "金币塔为空");
        continue;
      }
      // Read before the coin is raised, because this is where the slide must end. Group 15 starts
      // 3 + 0.1 x 15 = 4.5 above it.
      const engine::Vector3 home = coin->transform().position();
      coin->transform().SetPosition(home + engine::Vector3{0.0f, lift, 0.0f});
      if (auto* body = coin->GetComponent<engine::PhysicsBody>()) {
        // With gravity and forces off the body, only the tween moves the coin, and the disabled
        // collider keeps it from hitting others on the way down.
        body->SetUseGravity(false);
        body->SetIsKinematic(true);
      }
      if (auto* mesh = coin->GetComponent<engine::MeshCollider>()) mesh->SetEnabled(false);
      const int coinId = coin->instanceId();
      engine::TweenMove(tweener, coin->transform(), home, kSlideTime, engine::TweenSpace::World)
          .SetDelay(kSlideDelayPerGroup * static_cast<float>(g))
          .OnStart([&e, coinId] {
            if (engine::SceneObject* o = e.ObjectById(coinId)) o->SetActive(true);
          });
    }
  }
}

void CoinTowerAnimation::DoTowerCollapse() {
  EffectOff();
  // Called before anything is destroyed or detached, so the script still receives the tower with
  // its coins as children.
  Util::CallMethod(engine(), "FeatureManager", "CoinTowerCollapse",
                   {engine::Value(&sceneObject())});
  engine::Engine& e = engine();
  if (auto* body = sceneObject().GetComponent<engine::PhysicsBody>()) e.Destroy(*body);
  if (auto* mesh = sceneObject().GetComponent<engine::MeshCollider>()) e.Destroy(*mesh);
  if (engine::Transform* platform = transform().Find("Platform"))
    e.Destroy(platform->sceneObject());

  auto push = [this](engine::PhysicsBody& body, int g) {
    // A velocity change ignores mass, so light and heavy coins gain the same speed. With a base of
    // (0, 0, 1) and a step of (0, 0, 0.5), group 10 gains (0, 0, 6) per pass, 12 over both.
    body.AddForce(CollapseBaseForce + CollapseForce * static_cast<float>(g),
                  engine::ForceMode::VelocityChange);
  };
  for (int g = 0; g < static_cast<int>(CoinGroups.size()); ++g) {
    for (int k = 0; k < static_cast<int>(CoinGroups[static_cast<std::size_t>(g)].size()); ++k) {
      engine::SceneObject* coin = Coin(g, k);
      if (coin == nullptr) continue;
      // Detaching leaves the instance ids unchanged, so the second pass still finds each coin
      // through CoinGroups.
      coin->transform().SetParent(nullptr);
      if (auto* mesh = coin->GetComponent<engine::MeshCollider>()) mesh->SetEnabled(true);
      if (auto* body = coin->GetComponent<engine::PhysicsBody>()) {
        body->SetUseGravity(true);
        // Must come before the push, because a kinematic body does not respond to forces.
        body->SetIsKinematic(false);
        push(*body, g);
      }
    }
  }
  // The second pass: every coin gets the same velocity change once more.
  for (int g = 0; g < static_cast<int>(CoinGroups.size()); ++g) {
    for (int k = 0; k < static_cast<int>(CoinGroups[static_cast<std::size_t>(g)].size()); ++k) {
      engine::SceneObject* coin = Coin(g, k);
      if (coin == nullptr) continue;
      if (auto* body = coin->GetComponent<engine::PhysicsBody>()) push(*body, g);
    }
  }
}

void CoinTowerAnimation::Start() {
  GenerateCoinGroups();
}

void CoinTowerAnimation::Update() {
  // A DoGene set in the same frame still counts for this animation, since LiftCoins reads
  // CoinGroups only when its delay has passed.
  if (DoAni) {
    DoAnimation();
    DoAni = false;
  }
  if (DoGene) {
    GenerateCoinGroups();
    DoGene = false;
  }
  if (DoCollapse) {
    DoTowerCollapse();
    DoCollapse = false;
  }
}

void CoinTowerAnimation::OnTriggerEnter(engine::Collider& other) {
  if (!other.sceneObject().CompareTag("CoinTowerWall") || HasCollapsed) return;
  DoTowerCollapse();
  HasCollapsed = true;
}
