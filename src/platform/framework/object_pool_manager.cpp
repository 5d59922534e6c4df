/*
 * Keeps named pools of scene object copies that are handed out active and taken back inactive.
 * Each pool holds its own template copy, a set of member ids for the copies it made, and a queue
 * of idle ids. CreatePool must come first; Get takes from the front of the queue or makes a new
 * copy, and Release puts the object at the back. Copies may be destroyed elsewhere at any time, so
 * ids are resolved again before use.
 */
#include "platform/framework/object_pool_manager.h"

#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "framework"

namespace engine {

ObjectPoolManager::Pool* ObjectPoolManager::FindPool(std::string_view name) {
  auto it = pools_.find(std::string(name));
  return it == pools_.end() ? nullptr : &it->second;
}

const ObjectPoolManager::Pool* ObjectPoolManager::FindPool(std::string_view name) const {
  auto it = pools_.find(std::string(name));
  return it == pools_.end() ? nullptr : &it->second;
}

bool ObjectPoolManager::HasPool(std::string_view name) const {
  return FindPool(name) != nullptr;
}

bool ObjectPoolManager::CreatePool(std::string name, const SceneObject& templateObject,
                                   int initialSize) {
  Log& log = engine().log();
  if (name.empty()) {
    ENGINE_LOG_ERROR(log, "object pool refused: empty name");
    return false;
  }
  if (FindPool(name) != nullptr) {
    ENGINE_LOG_ERROR(log, "object pool '{}' already exists", name);
    return false;
  }
  if (initialSize < 0 || initialSize > kMaximumInitialSize) {
    ENGINE_LOG_ERROR(log, "object pool '{}' refused: initial size {} is not between 0 and {}", name,
                     initialSize, kMaximumInitialSize);
    return false;
  }
  if (templateObject.destroyed()) {
    ENGINE_LOG_ERROR(log, "object pool '{}' refused: its template object is destroyed", name);
    return false;
  }
  Pool pool;
  // The pool instantiates from this copy, never from the caller's object.
  pool.templateCopy = engine().CopyTemplate(templateObject);
  pool.templateCopy->SetActive(false);  // copies of it start inactive, without awaking
  // The pool goes into the map before it is filled, so that MakeCopy records the members in the
  // stored pool and not in a moved-from local.
  Pool& stored = pools_.emplace(std::move(name), std::move(pool)).first->second;
  for (int i = 0; i < initialSize; ++i) stored.idle.push_back(MakeCopy(stored)->instanceId());
  return true;
}

SceneObject* ObjectPoolManager::MakeCopy(Pool& pool) {
  // Copies are created under the manager's own object, the same parent Release brings them back
  // to.
  SceneObject& copy = engine().Instantiate(*pool.templateCopy, &sceneObject().transform());
  pool.members.insert(copy.instanceId());
  return &copy;
}

SceneObject* ObjectPoolManager::LiveCopy(Pool& pool, int id) {
  SceneObject* object = engine().ObjectById(id);
  if (object == nullptr || object->destroyed()) {
    // A dead copy also leaves the member set, so the set does not keep growing with ids of
    // destroyed objects.
    pool.members.erase(id);
    return nullptr;
  }
  return object;
}

SceneObject* ObjectPoolManager::Get(std::string_view name) {
  Pool* pool = FindPool(name);
  if (pool == nullptr) {
    ENGINE_LOG_WARNING(engine().log(), "no object pool named '{}'", name);
    return nullptr;
  }
  SceneObject* object = nullptr;
  // Skips idle copies destroyed while they waited: with idle 4, 7, 9 and 4 destroyed, 4 is
  // forgotten, 7 is returned and 9 stays.
  while (object == nullptr && !pool->idle.empty()) {
    const int id = pool->idle.front();
    pool->idle.pop_front();
    object = LiveCopy(*pool, id);
  }
  // An exhausted pool grows by one copy; the initial size is not an upper limit.
  if (object == nullptr) object = MakeCopy(*pool);
  object->SetActive(true);
  return object;
}

bool ObjectPoolManager::Release(std::string_view name, SceneObject& object) {
  Log& log = engine().log();
  Pool* pool = FindPool(name);
  if (pool == nullptr) {
    ENGINE_LOG_WARNING(log, "no object pool named '{}' to take back '{}'", name, object.name());
    return false;
  }
  const int id = object.instanceId();
  // Membership is checked by id, so an object from another pool or straight from the scene is
  // refused and left as it was.
  if (pool->members.count(id) == 0 || object.destroyed()) {
    ENGINE_LOG_WARNING(log, "'{}' is not a live object of the pool '{}'", object.name(), name);
    return false;
  }
  // Without this scan a second release would queue the id twice, and two later Get calls would
  // hand out the same object.
  for (int idle : pool->idle) {
    if (idle == id) {
      ENGINE_LOG_WARNING(log, "'{}' is already back in the pool '{}'", object.name(), name);
      return false;
    }
  }
  object.SetActive(false);
  if (object.transform().parent() != &sceneObject().transform()) {
    // A copy the caller moved elsewhere comes home with its local values unchanged; its world
    // position may therefore jump.
    object.transform().SetParent(&sceneObject().transform(), false);
  }
  pool->idle.push_back(id);
  return true;
}

int ObjectPoolManager::available(std::string_view name) const {
  const Pool* pool = FindPool(name);
  if (pool == nullptr) return 0;
  int count = 0;
  for (int id : pool->idle) {
    const SceneObject* object = engine().ObjectById(id);
    // Dead ids are left out of the count but stay queued; Get is what removes them.
    if (object != nullptr && !object->destroyed()) ++count;
  }
  return count;
}

void ObjectPoolManager::DestroyPool(std::string_view name) {
  auto it = pools_.find(std::string(name));
  if (it == pools_.end()) return;
  for (int id : it->second.idle) {
    // Only idle copies are destroyed. Those handed out live on, and releasing them later fails
    // because the pool is gone or a new one does not list them.
    if (SceneObject* object = LiveCopy(it->second, id)) engine().Destroy(*object);
  }
  pools_.erase(it);
}

}  // namespace engine
