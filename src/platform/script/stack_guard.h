#pragma once

// A scope that pushes or pops on a Lua stack by hand states what it leaves behind:
//
//   StackGuard guard(L);        // leaves the stack as it found it
//   StackGuard guard(L, 1);     // leaves one value more
//   guard.Expect(n);            // the count is known only later (results of a call)
//
// In debug builds the guard checks, when the scope ends, that the top is where the scope said it
// would be, and stops the program with both heights when it is not: an unbalanced stack is a
// bug in the binding code, found at the scope that made it rather than frames later. A scope
// left by a C++ exception is not checked (the code that catches it resets the stack). Release
// builds compile the guard away.
//
// A Lua error is not a C++ exception to the guard: one that unwinds through a guarded scope is
// taken for an unbalanced exit. Binding code raises Lua errors only from frames without C++
// objects, so this only matters for scopes that call Lua operations which may run a script's
// metamethod (a table read through __index) and let its error pass by design. Such a scope
// says so with StackGuard::kLuaErrorsPass and checks its normal exit itself with Check():
//
//   StackGuard guard(L, 0, StackGuard::kLuaErrorsPass);
//   ... lua_getfield(L, index, name) ...
//   guard.Check();

#ifndef NDEBUG
#include <cstdio>
#include <cstdlib>
#include <exception>
#endif

#include "platform/script/lua_api.h"

namespace engine {

#ifndef NDEBUG

struct LuaErrorsPassTag {};

class StackGuard {
 public:
  static constexpr LuaErrorsPassTag kLuaErrorsPass{};

  explicit StackGuard(lua_State* L, int delta = 0)
      : L_(L), base_(lua_gettop(L)), delta_(delta), exceptions_(std::uncaught_exceptions()) {}
  StackGuard(lua_State* L, int delta, LuaErrorsPassTag) : StackGuard(L, delta) { onExit_ = false; }
  ~StackGuard() {
    if (!onExit_ || std::uncaught_exceptions() > exceptions_) return;
    Check();
  }
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;

  // Changes what the scope leaves: `delta` values more than it found (negative: fewer).
  void Expect(int delta) { delta_ = delta; }
  // Checks the top now.
  void Check() const {
    if (const int top = lua_gettop(L_); top != base_ + delta_) Unbalanced(top);
  }

 private:
  [[noreturn]] void Unbalanced(int top) const {
    std::fprintf(stderr,
                 "Lua stack unbalanced: a scope that started at %d and was to leave %+d ended at "
                 "%d\n",
                 base_, delta_, top);
    std::abort();
  }

  lua_State* L_;
  int base_;
  int delta_;
  int exceptions_;
  bool onExit_ = true;
};

#else

struct LuaErrorsPassTag {};

class StackGuard {
 public:
  static constexpr LuaErrorsPassTag kLuaErrorsPass{};
  explicit StackGuard(lua_State*, int = 0) {}
  StackGuard(lua_State*, int, LuaErrorsPassTag) {}
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;
  void Expect(int) {}
  void Check() const {}
};

#endif

}  // namespace engine
