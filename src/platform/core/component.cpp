/*
 * Connects a component to its object and engine: state changes are passed on to the engine, and
 * routine calls go to its scheduler with the component as owner.
 */
#include "platform/core/component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/core/engine.h"
#include "platform/meta/class_registry.h"

namespace engine {

Component::Component() = default;

Component::~Component() {
  // A component that was never attached has no engine to leave.
  if (object_ != nullptr) {
    if (!routines_.empty()) engine().routines().StopAll(*this);
    engine().Unregister(*this);
  }
}

Transform& Component::transform() const {
  return object_->transform();
}

Engine& Component::engine() const {
  return object_->engine();
}

std::string Component::typeName() const {
  if (classInfo_ != nullptr) return classInfo_->name;
  int status = 0;
  // __cxa_demangle allocates with malloc, so the buffer is released with std::free.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? demangled.get() : typeid(*this).name();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Before Awake only the flag changes; Engine::AwakeAndEnable reads it later.
  if (object_ != nullptr && object_->activeInHierarchy() && awoken_ && !destroyed()) {
    engine().NotifyEnabled(*this, enabled);
  }
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && object_->activeInHierarchy();
}

bool Component::destroyed() const {
  return destroyed_ || object_->destroyed();
}

RoutineHandle Component::StartRoutine(Routine routine) {
  // A destroyed component gets an empty handle and the routine does not run.
  if (destroyed()) return {};
  return engine().routines().Start(*this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) {
  engine().routines().Stop(*this, handle);
}

void Component::StopAllRoutines() {
  engine().routines().StopAll(*this);
}

}  // namespace engine
