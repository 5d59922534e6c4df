// The physics world's settings: the "physics.*" keys of the settings file.

#include <btBulletDynamicsCommon.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/physics_world_internal.h"

#define ENGINE_LOG_DOMAIN "physics"

namespace engine {

// Bullet allocates these pools when the collision configuration is constructed, so `pools` must be
// filled before that. On a refused value or a SettingsError the sizes stay as the caller passed
// them.
void physics_detail::ReadContactPools(const Settings& settings, Log& log,
                                      btDefaultCollisionConstructionInfo& pools) {
  try {
    // Bullet keeps this many contact manifolds (and collision algorithms) in a pool and
    // allocates beyond it one by one; a big heap of coins has tens of thousands of pairs.
    const std::int64_t pool = settings.GetInt("physics.contactPoolSize", 4096);
    // The range is checked while the value is still 64 bits wide, so the narrowing to int below
    // cannot overflow.
    if (pool >= 64 && pool <= (1 << 20)) {
      pools.m_defaultMaxPersistentManifoldPoolSize = static_cast<int>(pool);
      pools.m_defaultMaxCollisionAlgorithmPoolSize = static_cast<int>(pool);
    } else {
      ENGINE_LOG_ERROR(log, "physics.contactPoolSize {} ignored: 64 to 1048576", pool);
    }
  } catch (const SettingsError& e) {
    ENGINE_LOG_ERROR(log, "{}", e.what());
  }
}

// All keys share one try block: a SettingsError skips the keys after the one that threw, while
// those already applied stay.
void PhysicsWorld::ReadSettings(const Settings& settings) {
  try {
    if (const nlohmann::json* g = settings.Find("physics.gravity")) {
      // The array and size tests must come before the indexing. A malformed value is logged
      // without throwing, so gravity_ keeps its value and the later keys are still read.
      if (g->is_array() && g->size() == 3 && (*g)[0].is_number() && (*g)[1].is_number() &&
          (*g)[2].is_number()) {
        gravity_ = {(*g)[0].get<float>(), (*g)[1].get<float>(), (*g)[2].get<float>()};
      } else {
        ENGINE_LOG_ERROR(engine_.log(), "physics.gravity must be an array of 3 numbers");
      }
    }
    // Looking the key up first leaves the current value alone when it is missing; the plain
    // switches below are set to true instead.
    if (settings.Find("physics.solverIterations") != nullptr) {
      SetSolverIterations(static_cast<int>(settings.GetInt("physics.solverIterations", 10)));
    }
    // Decides for ray casts made with QueryTriggers::UseGlobal.
    queriesHitTriggers = settings.GetBool("physics.queriesHitTriggers", true);
    tightPairBounds = settings.GetBool("physics.tightPairBounds", true);
    if (settings.Find("physics.splitImpulseThreshold") != nullptr) {
      SetSplitImpulseThreshold(
          static_cast<float>(settings.GetDouble("physics.splitImpulseThreshold", 0.04)));
    }
    if (settings.Find("physics.splitImpulseErp") != nullptr) {
      SetSplitImpulseErp(static_cast<float>(settings.GetDouble("physics.splitImpulseErp", 0.2)));
    }
    SetFrictionAnchors(settings.GetBool("physics.frictionAnchors", true));
    if (settings.Find("physics.contactSweeps") != nullptr) {
      SetContactSweeps(static_cast<int>(
          settings.GetInt("physics.contactSweeps", PhysicsWorld::kDefaultContactSweeps)));
    }
    if (const nlohmann::json* m = settings.Find("physics.layerCollisionMatrix")) {
      std::string error;
      if (!matrix_.FromJson(*m, engine_, error)) {
        ENGINE_LOG_ERROR(engine_.log(), "physics.layerCollisionMatrix ignored: {}", error);
      }
    }
  } catch (const SettingsError& e) {
    ENGINE_LOG_ERROR(engine_.log(), "{}", e.what());
  }
}

}  // namespace engine
