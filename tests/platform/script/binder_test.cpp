/*
 * Binds small sample classes and functions to a Lua state and checks from both sides how calls,
 * objects, errors and callbacks cross between C++ and scripts. The fixture creates the state,
 * registers the classes and starts it; after that a test runs Lua chunks whose own asserts do most
 * of the checking. Failures are read from the engine's log, which the base fixture collects. The
 * sample functions each stand for one kind of signature that the binder has to convert.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "binder_fixture.h"
#include "platform/core/engine.h"
#include "platform/script/class_binder.h"
#include "platform/script/script_error.h"

namespace sample {

// A class owned by scripts, with fields, properties and methods.
struct Counter {
  // Counts destructor runs for the whole process, so tests compare it with an earlier reading or
  // use a lower bound.
  static inline int destroyed = 0;
  double value = 0;
  int steps = 0;
  std::string label;
  Counter() = default;
  // Declaring a move constructor removes the implicit copy constructor, so a Counter can only be
  // moved; a binding that tried to copy one would not compile.
  Counter(Counter&& o) noexcept : value(o.value), steps(o.steps), label(std::move(o.label)) {}
  ~Counter() { ++destroyed; }
  void Add(double d) {
    value += d;
    ++steps;
  }
  double Total() const { return value; }
  const std::string& Label() const { return label; }
  void SetLabel(const std::string& s) { label = s; }
  static Counter Make(double start, std::optional<std::string> label) {
    Counter c;
    c.value = start;
    // A label left out by the script becomes "none".
    c.label = label.value_or("none");
    return c;
  }
};

struct Derived : Counter {
  int Extra() const { return 7; }
};

// Has no data: it only serves as the type under which free functions are registered as static
// members.
struct Fx {};

int Twice(int x) {
  return 2 * x;
}
// This and the next two share one script name; the binder picks by argument type and count, so a
// number, a string and two numbers each reach a different one.
std::string KindOfNumber(double) {
  return "number";
}
std::string KindOfText(std::string_view) {
  return "text";
}
std::string KindOfPair(double, double) {
  return "pair";
}
std::string Join(std::string_view a, std::optional<std::string> b) {
  return std::string(a) + "|" + b.value_or("-");
}
// The caller's handle is answered as a second result.
bool TakeHandle(int& handle) {
  // For a handle of 1005 the script receives true and -1; passing that -1 back gives false and -1.
  bool had = handle > 0;
  handle = -1;
  return had;
}
std::vector<int> Range(int n) {
  std::vector<int> out;
  for (int i = 1; i <= n; ++i) out.push_back(i * i);
  return out;
}
int Sum(const std::vector<int>& v) {
  int s = 0;
  for (int x : v) s += x;
  return s;
}
std::map<std::string, int> Lengths(const std::vector<std::string>& words) {
  std::map<std::string, int> out;
  for (const auto& w : words) out[w] = static_cast<int>(w.size());
  return out;
}
void Fails() {
  // The script sees this message as it stands, while the exception below is reported with the name
  // of the called function in front.
  throw engine::ScriptError("the helper refused");
}
void Breaks() {
  throw std::runtime_error("internal failure");
}
std::size_t ObjectCount(engine::Engine& e) {
  // The engine is supplied by the binder and not by the script, which calls this with no
  // arguments.
  return e.objectCount();
}
engine::Vector3 Scale(const engine::Vector3& v, float k) {
  return v * k;
}
std::string NameOf(engine::SceneObject& o) {
  // A reference cannot be empty, so nil from a script is refused before this runs.
  return o.name();
}
engine::Value Echo(const engine::Value& v) {
  return v;
}

}  // namespace sample

// Marks the type as one that scripts handle as an object. A specialisation has to come before the
// first use that would instantiate the template, hence its place ahead of the fixture.
template <>
struct engine::IsScriptClass<sample::Counter> : std::true_type {};
// The base's specialisation does not cover derived types, so this one needs its own.
template <>
struct engine::IsScriptClass<sample::Derived> : std::true_type {};

namespace engine::testing {
namespace {

using ::testing::HasSubstr;

class BinderTest : public ScriptFixture {
 protected:
  void SetUp() override {
    // Creates the Lua state that the registrations below write into, so it has to come first.
    ScriptFixture::SetUp();
    // The factory takes the place of a constructor. A property given only a getter, such as
    // "total", is read-only, and the same C++ function may also be bound as a method.
    BindClass<sample::Counter>(*lua, "Sample.Counter")
        .Constructor<&sample::Counter::Make>()
        .Method<&sample::Counter::Add>("Add")
        .Method<&sample::Counter::Total>("Total")
        .Property<&sample::Counter::Label, &sample::Counter::SetLabel>("label")
        .Property<&sample::Counter::Total>("total")
        .Field<&sample::Counter::steps>("steps");
    // Names its base class so that lookups reach the inherited members. It gets no constructor, so
    // scripts cannot create one.
    BindClass<sample::Derived, sample::Counter>(*lua, "Sample.Derived")
        .Method<&sample::Derived::Extra>("Extra");
    BindClass<sample::Counter>(*lua, "Ignored");  // a second registration keeps the first
    // Several functions in one StaticFunction call form an overload set under a single name. The
    // false passed for "destroyed" makes that variable read-only to scripts.
    BindClass<sample::Fx>(*lua, "Fx")
        .StaticFunction<&sample::Twice>("Twice")
        .StaticFunction<&sample::KindOfNumber, &sample::KindOfText, &sample::KindOfPair>("Kind")
        .StaticFunction<&sample::Join>("Join")
        .StaticFunction<&sample::TakeHandle>("TakeHandle")
        .StaticFunction<&sample::Range>("Range")
        .StaticFunction<&sample::Sum>("Sum")
        .StaticFunction<&sample::Lengths>("Lengths")
        .StaticFunction<&sample::Fails>("Fails")
        .StaticFunction<&sample::Breaks>("Breaks")
        .StaticFunction<&sample::ObjectCount>("ObjectCount")
        .StaticFunction<&sample::Scale>("Scale")
        .StaticFunction<&sample::NameOf>("NameOf")
        .StaticFunction<&sample::Echo>("Echo")
        .StaticVariable<&sample::Counter::destroyed>("destroyed", false)
        .Constant("limit", 99)
        .EnumValue("x", 0);
    lua->Start();
  }
};

TEST_F(BinderTest, StaticFunctionsConvertArgumentsAndResults) {
  // An optional argument may be left out or given as nil with the same result. Vectors and maps
  // arrive as plain tables, with sequences starting at index 1, so the fourth square is 16.
  Run(R"(
    assert(Fx.Twice(21) == 42)
    assert(Fx.Kind(1.5) == "number" and Fx.Kind("a") == "text" and Fx.Kind(1, 2) == "pair")
    assert(Fx.Join("a") == "a|-" and Fx.Join("a", "b") == "a|b" and Fx.Join("a", nil) == "a|-")
    local squares = Fx.Range(4)
    assert(#squares == 4 and squares[4] == 16)
    assert(Fx.Sum({1, 2, 3}) == 6)
    local lengths = Fx.Lengths({"ab", "xyz"})
    assert(lengths.ab == 2 and lengths.xyz == 3)
    local v = Fx.Scale(Vector3(1, 2, 3), 2)
    assert(getmetatable(v) == Vector3 and v == Vector3(2, 4, 6))
    assert(Fx.limit == 99 and Fx.x == 0)
    assert(not pcall(function() Fx.limit = 1 end) and Fx.limit == 99)
    assert(Fx.ObjectCount() == 0)
    assert(Fx.Echo(3) == 3 and Fx.Echo("s") == "s" and Fx.Echo(nil) == nil)
  )");
}

TEST_F(BinderTest, ByReferenceResultComesBackAsSecondResult) {
  Run(R"(
    local had, handle = Fx.TakeHandle(1005)
    assert(had == true and handle == -1)
    local had2, handle2 = Fx.TakeHandle(handle)
    assert(had2 == false and handle2 == -1)
  )");
}

TEST_F(BinderTest, OwnedObjectsHaveMethodsPropertiesAndFields) {
  Run(R"(
    local c = Sample.Counter(10, "coins")
    assert(tostring(c) == "Sample.Counter")
    c:Add(2.5)
    c:Add(0.5)
    assert(c:Total() == 13 and c.total == 13)
    assert(c.steps == 2 and c.label == "coins")
    c.label = "gems"
    c.steps = 7
    assert(c.label == "gems" and c.steps == 7)
    assert(Sample.Counter.New(1).label == "none")
    local d = Sample.Derived.New  -- the derived class has no constructor of its own
    assert(d == nil)
  )");
  // Writing to a known member without a setter and writing to an unknown name give different
  // messages.
  EXPECT_THAT(Fail("local c = Sample.Counter(1) c.total = 3"),
              HasSubstr("'total' of Sample.Counter is read-only"));
  EXPECT_THAT(Fail("local c = Sample.Counter(1) c.nothing = 3"),
              HasSubstr("cannot set 'nothing' on Sample.Counter"));
}

TEST_F(BinderTest, CollectedObjectsAreDestroyedOnce) {
  int before = sample::Counter::destroyed;
  // The first collection runs the finalisers and the second frees the finalised userdata. The
  // expected 10 also depends on the factory's local being built directly in the result, since a
  // move would add one destruction per object.
  Run("for i = 1, 10 do Sample.Counter(i) end collectgarbage() collectgarbage()");
  // The factory's result is built in place inside the userdata: one destruction per object.
  EXPECT_EQ(sample::Counter::destroyed - before, 10);
  // Other tests may have destroyed counters as well, so only a lower bound holds here.
  Run("assert(Fx.destroyed >= 10)");
  EXPECT_THAT(Fail("Fx.destroyed = 0"), HasSubstr("'destroyed' of Fx is read-only"));
}

TEST_F(BinderTest, BadArgumentsRaiseErrorsNamingTheMember) {
  // Pairs a chunk that must fail with a fragment its message has to contain.
  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"Fx.Twice('x')", "bad argument #1 to 'Fx.Twice' (number expected, got string)"},
      {"Fx.Twice()", "bad argument #1 to 'Fx.Twice' (number expected, got no value)"},
      {"Fx.Kind({})", "no form of 'Fx.Kind' takes (table)"},
      {"Fx.Sum(3)", "bad argument #1 to 'Fx.Sum' (table expected, got number)"},
      {"Fx.NameOf(nil)", "bad argument #1 to 'Fx.NameOf' (SceneObject expected, got nil)"},
      {"Sample.Counter(1).Add(2)",
       "'Sample.Counter:Add' needs Sample.Counter as self (use ':'), got number"},
      {"Sample.Counter(1):Add('many')",
       "bad argument #1 to 'Sample.Counter:Add' (number expected, got string)"},
      {"Fx.Fails()", "the helper refused"},
      {"Fx.Breaks()", "Fx.Breaks: internal failure"},
  };
  // Fail clears the log first and expects exactly one error, so a case cannot pass on the message
  // of an earlier one.
  for (const Case& c : cases) {
    EXPECT_THAT(Fail(c.code), HasSubstr(c.message)) << c.code;
  }
  // A script's own pcall sees the same error and the state goes on.
  Run(R"(
    local ok, err = pcall(Fx.Twice, "x")
    assert(not ok and err:find("Fx.Twice", 1, true))
    assert(Fx.Twice(2) == 4)
  )");
}

TEST_F(BinderTest, DerivedClassesInheritMembersAndPassAsTheirBase) {
  lua->engine();  // the derived object is made in C++ and handed to the script
  // Lives on the stack and is gone before TearDown closes the state, so the pushed pointer must
  // not give Lua ownership.
  sample::Derived d;
  d.value = 4;
  lua_State* L = lua->L();
  LuaType<sample::Derived*>::Push(L, &d);
  lua_setglobal(L, "derived");
  Run(R"(
    assert(derived:Extra() == 7)
    derived:Add(1)
    assert(derived:Total() == 5 and derived.total == 5)
  )");
  // The call from the script changed this very object, 4 + 1, which shows that a pointer was
  // pushed and not a copy.
  EXPECT_EQ(d.value, 5);
}

TEST_F(BinderTest, EngineObjectsAreHandlesThatNoticeDestruction) {
  SceneObject& coin = engine->CreateObject("Coin");
  lua_State* L = lua->L();
  PushSceneObject(L, &coin);
  lua_setglobal(L, "coin");
  // Pushing the same object again must give the identical Lua value, or the two could not be used
  // as the same table key.
  PushSceneObject(L, &coin);
  lua_setglobal(L, "same");
  Run(R"(
    assert(rawequal(coin, same))
    local t = {}
    t[coin] = "kept"
    assert(t[same] == "kept")
    assert(coin.name == "Coin" and Fx.NameOf(coin) == "Coin")
    assert(tostring(coin):find("SceneObject 'Coin'", 1, true))
  )");
  engine->Destroy(coin);
  // A frame runs after the request to destroy, so the checks see the object gone. The C++
  // reference must not be used from here on.
  engine->Step(0.02);
  EXPECT_THAT(Fail("return coin.name"), HasSubstr("the object was destroyed"));
  EXPECT_THAT(Fail("return Fx.NameOf(coin)"), HasSubstr("used after it was destroyed"));
  // Converting a dead handle to text still works, so logging one does not raise an error.
  Run("assert(tostring(coin):find('a destroyed SceneObject', 1, true))");
}

TEST_F(BinderTest, ScriptErrorsAreLoggedWithTheirTraceback) {
  EXPECT_FALSE(lua->DoString("local function f() error('broken rule') end\nf()", "@lua/Rules.lua"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("lua/Rules.lua:1: broken rule"));
  EXPECT_THAT(traces[0], HasSubstr("stack traceback:"));
  EXPECT_THAT(traces[0], HasSubstr("lua/Rules.lua:2"));
  errors.clear();
  // This fails while compiling, before any code runs, yet is logged in the same way.
  EXPECT_FALSE(lua->DoString("this is not lua", "@lua/Bad.lua"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("lua/Bad.lua:1:"));
}

TEST_F(BinderTest, CallsByDottedName) {
  Run(R"(
    calls = 0
    Panel = { OnButtonClick = function(id) calls = calls + 1 return id * 2, "clicked" end }
    function Add(a, b) return a + b end
  )");
  auto results = lua->CallFunction("Panel.OnButtonClick", {Value(21)});
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 2u);
  // The result has to compare equal to an integer value: 21 doubled is 42.
  EXPECT_EQ((*results)[0], Value(std::int64_t{42}));
  EXPECT_EQ((*results)[1], Value("clicked"));
  // A missing function, a missing table and an attempt to index a number all give an empty result.
  EXPECT_FALSE(lua->CallFunction("Panel.Missing", {}));
  EXPECT_FALSE(lua->CallFunction("Nowhere.OnButtonClick", {}));
  EXPECT_FALSE(lua->CallFunction("calls.x", {}));
  EXPECT_TRUE(lua->Invoke("Add", {Value(1), Value(2)}));
  // Confirms that the failed lookups logged nothing. It has to precede the next Run, which clears
  // the list.
  EXPECT_TRUE(errors.empty());
  Run("assert(calls == 1)");
}

TEST_F(BinderTest, CallbacksAreReleasedAfterTheirLastCall) {
  Run("hits = 0 function hit(n) hits = hits + (n or 1) return hits end");
  ScriptFunction fn = lua->GetFunction("hit");
  // Copies refer to the same callback, so releasing it through one of them invalidates the other
  // too.
  ScriptFunction copy = fn;
  ASSERT_TRUE(fn.valid());
  EXPECT_TRUE(fn.Call({Value(2)}));
  auto r = copy.CallWithResults({Value(3)});
  ASSERT_TRUE(r);
  // The two calls share the script's counter: 2 from the original and 3 from the copy make 5.
  EXPECT_EQ(r->at(0), Value(std::int64_t{5}));
  EXPECT_TRUE(fn.SameFunction(lua->GetFunction("hit")));
  // Called without an argument, the function adds 1 and brings the total to 6. The callback is
  // then released, so the refused call further down leaves the total alone.
  EXPECT_TRUE(copy.CallOnce());
  EXPECT_FALSE(fn.valid());
  EXPECT_FALSE(fn.Call());
  Run("assert(hits == 6)");

  ScriptFunction broken;
  Run("function broken() error('nope') end");
  broken = lua->GetFunction("broken");
  EXPECT_FALSE(broken.Call());
  // Run emptied the list before this call, so the one entry is the callback's own error.
  EXPECT_EQ(errors.size(), 1u);

  ScriptFunction outlives = lua->GetFunction("hit");
  // Closes the state while a callback is still held; the handle must notice this instead of
  // calling into a closed state. The reset in TearDown then finds an empty pointer and does
  // nothing.
  lua.reset();
  EXPECT_FALSE(outlives.valid());
  EXPECT_FALSE(outlives.Call());
}

TEST_F(BinderTest, NativeModulesAreOpenedUnderTheirNames) {
  // A match in lpeg answers the position after the matched text, hence 4 for three letters. The
  // safe variant of cjson returns nil on bad input where the plain one raises. With both search
  // paths empty, require cannot find modules on disk.
  Run(R"(
    for _, name in ipairs({"pb", "lpeg", "bit", "socket.core", "cjson", "cjson.safe"}) do
      assert(package.loaded[name] ~= nil, name)
    end
    assert(require("cjson").encode({1, 2}) == "[1,2]")
    assert(require("cjson.safe").decode("{bad") == nil)
    assert(bit.band(6, 3) == 2)
    assert(require("lpeg").match(require("lpeg").P("a") ^ 1, "aaa") == 4)
    assert(package.path == "" and package.cpath == "")
  )");
}

TEST_F(BinderTest, PrintWritesToTheEngineLog) {
  Run("print('hello', 3, nil)");
  // Arguments are joined with tabs as in Lua's own print, and a trailing nil is kept. Other info
  // lines may be present, so the test only looks for this one.
  EXPECT_THAT(infos, ::testing::Contains("hello\t3\tnil"));
}

TEST_F(BinderTest, SurfaceRecordsEveryMemberWithKindAndAccess) {
  const ScriptSurface& s = lua->surface();
  struct Row {
    const char* cls;
    const char* member;
    const char* kind;
    const char* access;
    int overloads;
  };
  // An empty member name stands for the class itself. The three functions bound as "Kind" make one
  // entry with three overloads.
  const Row rows[] = {
      {"Sample.Counter", "", "class", "r", 1},
      {"Sample.Counter", "Counter", "constructor", "call", 1},
      {"Sample.Counter", "Add", "method", "call", 1},
      {"Sample.Counter", "label", "property", "rw", 1},
      {"Sample.Counter", "total", "property", "r", 1},
      {"Sample.Counter", "steps", "field", "rw", 1},
      {"Fx", "Kind", "static_function", "call", 3},
      {"Fx", "destroyed", "static_property", "r", 1},
      {"Fx", "limit", "constant", "r", 1},
      {"Fx", "x", "enum_value", "r", 1},
  };
  for (const Row& r : rows) {
    const SurfaceEntry* e = s.Find(r.cls, r.member);
    // Stops the test here, since the lines below dereference the entry.
    ASSERT_NE(e, nullptr) << r.cls << "." << r.member;
    EXPECT_EQ(e->kind, r.kind) << r.member;
    EXPECT_EQ(e->access, r.access) << r.member;
    EXPECT_EQ(e->overloads, r.overloads) << r.member;
  }
  // The second registration of the same type must leave no trace under its other name.
  EXPECT_EQ(s.Find("Ignored", ""), nullptr);
}

}  // namespace
}  // namespace engine::testing
