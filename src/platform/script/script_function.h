#pragma once

// A script callback: a Lua function held by a C++ object.
//
// Lifecycle: made from a Lua function passed to a bound member, called any number of times on
// the main thread, released (explicitly, or when the last copy of the handle goes away, or when
// the Lua state closes). Calling a released or empty handle does nothing and answers false.
// Copies share one reference: releasing through one copy releases it for all.
//
// A call is protected: a Lua error inside the function is logged with its traceback at error
// level and the call answers false; nothing is thrown. This header knows nothing of Lua, so
// components that keep callbacks stay free of it.

#include <memory>
#include <optional>

#include "platform/meta/value.h"

namespace engine {

class LuaState;

class ScriptFunction {
 public:
  struct Ref;  // defined by the binding layer

  ScriptFunction() = default;
  explicit ScriptFunction(std::shared_ptr<Ref> ref) : ref_(std::move(ref)) {}

  // True while the handle refers to a live function of a live state.
  bool valid() const;
  explicit operator bool() const { return valid(); }

  // Calls with the arguments and drops the results. False when empty, released or failed.
  bool Call(const ValueList& args = {}) const;
  // Calls and returns the results (nullopt when empty, released or failed).
  std::optional<ValueList> CallWithResults(const ValueList& args = {}) const;
  // Calls once and releases: for completion callbacks that are called at most once.
  bool CallOnce(const ValueList& args = {});
  // Frees the Lua reference now; every copy of this handle becomes released.
  void Release();

  // True when both refer to the same Lua function (also for two handles made from the same
  // function at different times). Empty handles are equal to each other.
  bool SameFunction(const ScriptFunction& other) const;

  const std::shared_ptr<Ref>& ref() const { return ref_; }

 private:
  std::shared_ptr<Ref> ref_;
};

}  // namespace engine
