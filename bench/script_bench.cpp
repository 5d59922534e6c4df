// The cost of calls across the script boundary, each bound form beside a hand-written
// lua_CFunction doing the same work in the same run. Every benchmark runs a Lua loop of
// kCalls calls; the reported time per item is the time per call.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <new>

#include "platform/core/engine.h"
#include "platform/script/class_binder.h"
#include "platform/script/global_function.h"
#include "platform/script/lua_call.h"
#include "platform/script/lua_state.h"

namespace bench {

// A class with both fields and methods: the shape that makes naive binders slow.
struct Meter {
  double value = 0;
  // Bound as a raw field, while value is bound through its getter and setter, so the class carries
  // a field, a property and a method at once.
  int count = 0;
  void Add(double d) {
    value += d;
    ++count;
  }
  double Value() const { return value; }
  void SetValue(double v) { value = v; }
};

// Holds nothing: it is only the type that BindClass needs in order to expose Twice as Bound.Twice.
struct Statics {};

double Twice(double x) {
  return 2 * x;
}

}  // namespace bench

// Has to come before Fixture binds Meter, since a specialization must be declared before the first
// use that would instantiate the template.
template <>
struct engine::IsScriptClass<bench::Meter> : std::true_type {};

namespace {

constexpr int kCalls = 10000;
// Registry names of two separate metatables. They stay apart because __index is a table in one and
// a function in the other, and luaL_checkudata rejects an object carrying the wrong one.
constexpr const char* kHandMeta = "bench.HandMeter";
constexpr const char* kHandPropsMeta = "bench.HandMeterProps";

// Hand-written forms.
int HandTwice(lua_State* L) {
  lua_pushnumber(L, 2 * luaL_checknumber(L, 1));
  return 1;
}
int HandAdd(lua_State* L) {
  auto* m = static_cast<bench::Meter*>(luaL_checkudata(L, 1, kHandMeta));
  // The number is checked before Add runs, so a bad argument raises a Lua error and leaves the
  // meter unchanged.
  m->Add(luaL_checknumber(L, 2));
  return 0;
}
// Lua calls this with the object and the key on every read, because a userdata has no raw fields
// of its own. An unknown key reads as nil, whereas HandNewIndex raises an error for one.
int HandIndex(lua_State* L) {
  auto* m = static_cast<bench::Meter*>(luaL_checkudata(L, 1, kHandPropsMeta));
  const char* k = luaL_checkstring(L, 2);
  if (std::strcmp(k, "value") == 0) {
    lua_pushnumber(L, m->Value());
    return 1;
  }
  lua_pushnil(L);
  return 1;
}
int HandNewIndex(lua_State* L) {
  auto* m = static_cast<bench::Meter*>(luaL_checkudata(L, 1, kHandPropsMeta));
  const char* k = luaL_checkstring(L, 2);
  if (std::strcmp(k, "value") == 0) {
    m->SetValue(luaL_checknumber(L, 3));
    return 0;
  }
  return luaL_error(L, "no field %s", k);
}

struct Fixture {
  // Must stay declared before lua, which is constructed from it and destroyed first.
  engine::Engine engine;
  engine::LuaState lua{engine};

  Fixture() {
    engine.log().SetEnabled(false);
    engine::BindClass<bench::Meter>(lua, "Meter")
        .Method<&bench::Meter::Add>("Add")
        .Property<&bench::Meter::Value, &bench::Meter::SetValue>("value")
        .Field<&bench::Meter::count>("count");
    engine::BindClass<bench::Statics>(lua, "Bound").StaticFunction<&bench::Twice>("Twice");
    lua_State* L = lua.L();
    lua_register(L, "HandTwice", &HandTwice);
    // The bound object, owned by Lua.
    void* mem = engine::NewOwned(L, engine::ScriptTypeKey<bench::Meter>(), sizeof(bench::Meter));
    // Constructs the meter in the Lua-owned block before the global makes it reachable from
    // scripts.
    new (mem) bench::Meter();
    lua_setglobal(L, "bound");
    // Two hand-written objects: methods through an __index table, properties through __index
    // and __newindex functions.
    luaL_newmetatable(L, kHandMeta);
    lua_newtable(L);
    lua_pushcfunction(L, &HandAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    // Only the stack slot goes; the registry keeps the metatable, and luaL_getmetatable fetches it
    // by name below.
    lua_pop(L, 1);
    // Lua frees this block without running a destructor, which is enough because Meter is
    // trivially destructible.
    new (lua_newuserdata(L, sizeof(bench::Meter))) bench::Meter();
    luaL_getmetatable(L, kHandMeta);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "handMethods");
    luaL_newmetatable(L, kHandPropsMeta);
    lua_pushcfunction(L, &HandIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &HandNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pop(L, 1);
    new (lua_newuserdata(L, sizeof(bench::Meter))) bench::Meter();
    luaL_getmetatable(L, kHandPropsMeta);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "handProps");
    lua.Start();
    // The static loops cache the function in a local, so the global lookup stays outside the loop,
    // while o:Add looks the method up on each pass. For n = 3, boundStatic returns 2 + 4 + 6 = 12.
    lua.DoString(R"(
      function Add(a, b) return a + b end
      loops = {
        boundStatic = function(n) local f, s = Bound.Twice, 0 for i = 1, n do s = s + f(i) end return s end,
        handStatic = function(n) local f, s = HandTwice, 0 for i = 1, n do s = s + f(i) end return s end,
        boundMethod = function(n) local o = bound for i = 1, n do o:Add(1) end end,
        handMethod = function(n) local o = handMethods for i = 1, n do o:Add(1) end end,
        boundRead = function(n) local o, s = bound, 0 for i = 1, n do s = s + o.value end return s end,
        handRead = function(n) local o, s = handProps, 0 for i = 1, n do s = s + o.value end return s end,
        boundWrite = function(n) local o = bound for i = 1, n do o.value = i end end,
        handWrite = function(n) local o = handProps for i = 1, n do o.value = i end end,
      }
    )");
  }
};

// Built on the first call, which the benchmarks make before their timed loop, then shared, so
// meter values carry over from one benchmark to the next.
Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void RunLoop(benchmark::State& state, const char* loop) {
  Fixture& f = TheFixture();
  lua_State* L = f.lua.L();
  for (auto _ : state) {
    lua_getglobal(L, "loops");
    lua_getfield(L, -1, loop);
    lua_pushinteger(L, kCalls);
    if (lua_pcall(L, 1, 0, 0) != 0) {
      // The message is passed on before the stack is cleared, since its pointer is only guaranteed
      // while the string is on the stack.
      state.SkipWithError(lua_tostring(L, -1));
      lua_settop(L, 0);
      return;
    }
    // lua_pcall removes the function and its argument but leaves the loops table, which would
    // otherwise pile up by one slot per iteration.
    lua_settop(L, 0);
  }
  // Each iteration counts as kCalls items: 50 iterations give 500,000.
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_StaticBound(benchmark::State& s) {
  RunLoop(s, "boundStatic");
}
void BM_StaticHand(benchmark::State& s) {
  RunLoop(s, "handStatic");
}
void BM_MethodBound(benchmark::State& s) {
  RunLoop(s, "boundMethod");
}
void BM_MethodHand(benchmark::State& s) {
  RunLoop(s, "handMethod");
}
void BM_PropertyReadBound(benchmark::State& s) {
  RunLoop(s, "boundRead");
}
void BM_PropertyReadHand(benchmark::State& s) {
  RunLoop(s, "handRead");
}
void BM_PropertyWriteBound(benchmark::State& s) {
  RunLoop(s, "boundWrite");
}
void BM_PropertyWriteHand(benchmark::State& s) {
  RunLoop(s, "handWrite");
}

// Calls from C++ of the global function Add with two arguments. The bound forms are protected
// with the traceback handler and do nothing when no function is at the name. The plain
// hand-written call (getglobal, two pushes, pcall) has no message handler and no check that a
// function is there, so it does less than the bound forms; the hand-written call with a handler
// does the same work as a call by name, and is its fair comparison.
void BM_CallByNameBound(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::CallByName(f.lua, "Add", 1.0, 2.0));
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_CallHandleLiveBound(benchmark::State& state) {
  Fixture& f = TheFixture();
  const engine::GlobalFunction add(f.lua, "Add");
  for (auto _ : state) {
    benchmark::DoNotOptimize(add.Call(1.0, 2.0));
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_CallHandlePinnedBound(benchmark::State& state) {
  Fixture& f = TheFixture();
  const engine::GlobalFunction add(f.lua, "Add", engine::GlobalFunction::Pinned);
  for (auto _ : state) {
    benchmark::DoNotOptimize(add.Call(1.0, 2.0));
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_CallByNameHand(benchmark::State& state) {
  lua_State* L = TheFixture().lua.L();
  for (auto _ : state) {
    lua_getglobal(L, "Add");
    lua_pushnumber(L, 1.0);
    lua_pushnumber(L, 2.0);
    benchmark::DoNotOptimize(lua_pcall(L, 2, 0, 0));
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_CallByNameHandWithHandler(benchmark::State& state) {
  Fixture& f = TheFixture();
  lua_State* L = f.lua.L();
  const int handler = f.lua.tracebackRef();
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
    lua_getglobal(L, "Add");
    if (!lua_isfunction(L, -1)) {
      lua_settop(L, -3);
      continue;
    }
    lua_pushnumber(L, 1.0);
    lua_pushnumber(L, 2.0);
    benchmark::DoNotOptimize(lua_pcall(L, 2, 0, -4));
    lua_settop(L, -2);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_StaticBound);
BENCHMARK(BM_StaticHand);
BENCHMARK(BM_MethodBound);
BENCHMARK(BM_MethodHand);
BENCHMARK(BM_PropertyReadBound);
BENCHMARK(BM_PropertyReadHand);
BENCHMARK(BM_PropertyWriteBound);
BENCHMARK(BM_PropertyWriteHand);
BENCHMARK(BM_CallByNameBound);
BENCHMARK(BM_CallHandleLiveBound);
BENCHMARK(BM_CallHandlePinnedBound);
BENCHMARK(BM_CallByNameHand);
BENCHMARK(BM_CallByNameHandWithHandler);

}  // namespace
