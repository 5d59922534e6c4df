#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/framework/framework_component.h"

namespace engine {

// The framework's object pools: named stocks of copies of a template object, kept inactive
// under the manager's own scene object until they are asked for.
//
// CreatePool copies the template once into a detached, inactive template of the pool's own
// (so the original may change or die afterwards) and makes `initialSize` copies of it. The
// copies start inactive and have not awoken: a copy's components awake the first time Get
// hands it out. Get activates an inactive copy where it lies (under the manager's object) and
// returns it; the caller may move it anywhere. Release deactivates it and puts it back under the
// manager's object (local position kept as it is). Copies are tracked by instance id, so a copy
// that someone destroyed simply leaves its pool.
//
// DestroyPool destroys the copies that are in the pool (inactive ones); copies handed out stay
// with whoever holds them and are no longer pool members. Main thread only.
class ObjectPoolManager : public Manager {
 public:
  // Bigger initial sizes are refused, as a guard against a malformed value from a script.
  static constexpr int kMaximumInitialSize = 10000;

  // False, with an error logged, for an empty or already used name, a negative or too big
  // size, or a template that cannot be copied (a destroyed object).
  bool CreatePool(std::string name, const SceneObject& templateObject, int initialSize);
  // An inactive copy made active, a new copy when none is left, null (with a warning) for an
  // unknown pool.
  SceneObject* Get(std::string_view name);
  // False, with a warning, for an unknown pool, an object that pool did not make, an object
  // already in the pool or a destroyed object.
  bool Release(std::string_view name, SceneObject& object);
  // Inactive copies ready in the pool; 0 for an unknown pool.
  int available(std::string_view name) const;
  bool HasPool(std::string_view name) const;
  void DestroyPool(std::string_view name);

 private:
  struct Pool {
    std::unique_ptr<SceneObject> templateCopy;  // detached and inactive
    std::deque<int> idle;                       // instance ids of the inactive copies
    std::unordered_set<int> members;            // every live copy the pool made
  };

  Pool* FindPool(std::string_view name);
  const Pool* FindPool(std::string_view name) const;
  SceneObject* MakeCopy(Pool& pool);
  // The copy behind an id, or null when it was destroyed (the id then leaves the pool).
  SceneObject* LiveCopy(Pool& pool, int id);

  std::unordered_map<std::string, Pool> pools_;
};

}  // namespace engine
