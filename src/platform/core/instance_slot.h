#pragma once

#include "platform/core/engine.h"

namespace engine {

// The one published component of class T in one engine: what a single-instance component
// calls its static `Instance`. The slot is an engine service, so two engines in one process
// (tests, benches, tools) each have their own and never see each other's component.
//
// Read with Get (null when the engine has no slot yet: nothing is made), write with Set. A
// component that leaves clears the slot with Release, which only clears it while it still holds
// that component.
template <class T>
class InstanceSlot {
 public:
  static T* Get(const Engine& engine) {
    const InstanceSlot* slot = engine.FindService<InstanceSlot>();
    return slot != nullptr ? slot->instance_ : nullptr;
  }
  static void Set(Engine& engine, T* instance) {
    if (instance == nullptr) {
      if (InstanceSlot* slot = engine.FindService<InstanceSlot>()) slot->instance_ = nullptr;
      return;
    }
    engine.Service<InstanceSlot>().instance_ = instance;
  }
  // `leaving` may be T or a base of T, so a base class's destructor can call it.
  template <class U>
  static void Release(Engine& engine, const U* leaving) {
    InstanceSlot* slot = engine.FindService<InstanceSlot>();
    if (slot != nullptr && slot->instance_ != nullptr &&
        static_cast<const U*>(slot->instance_) == leaving) {
      slot->instance_ = nullptr;
    }
  }

 private:
  T* instance_ = nullptr;
};

}  // namespace engine
