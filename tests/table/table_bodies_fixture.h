/*
 * Gives table tests a live engine whose script side records what is called. SetUp clears the
 * pusher's static state, describes the table's classes, adds the engine bindings, then starts a
 * LuaManager and loads a small recorder into its Lua state. Tests name script functions with
 * Define, act through Run, Step and the box makers, and read the recorded calls back from Lua with
 * the Call helpers. Those helpers go through manager, so they work only once SetUp has succeeded.
 */
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/framework/manager_registry.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/physics_world.h"
#include "platform/script/engine_bindings.h"
#include "platform/script/lua_state.h"
#include "script/lua_manager.h"
#include "script/util.h"
#include "support/test_engine.h"
#include "table/pusher_move.h"
#include "table/table_classes.h"

namespace table_testing {

// The tags and the layer the table's scene uses.
inline engine::EngineConfig TableConfig(
    engine::Platform platform = engine::Platform::DesktopPlayer) {
  engine::EngineConfig config;
  config.application.platform = platform;
  config.tags = {
      "Machine", "TouchClickArea", "CoinTrigger", "Coin",           "Slots", "Jackpot", "xx",
      "xxA",     "zhuanji",        "potlight",    "shoujicaocatch", "edgeL", "edgeR"};
  config.layers = {{8, "TouchClickArea"}};
  return config;
}

// Must stay equal to the index given to TouchClickArea in TableConfig, or objects put on this
// layer would not be on the named one.
inline constexpr int kTouchLayer = 8;

// An engine with the table's classes described, a script host whose Lua state has the engine
// surface, and script functions that record their calls. Each test starts from the pusher's
// initial class-wide state.
class TableTest : public ::testing::Test {
 protected:
  explicit TableTest(engine::Platform platform = engine::Platform::DesktopPlayer)
      : test_(TableConfig(platform)) {}

  void SetUp() override {
    // The pusher keeps its state in statics, which outlive each test's engine, so it is cleared
    // before anything else is set up.
    PusherMove::ResetClassState();
    RegisterTableBodyClasses(engine().classes());
    // Added before the manager: the checks below show that its Lua state exists as soon as
    // AddManager returns.
    engine().Service<engine::ScriptBindings>().Add(&engine::RegisterEngineBindings, "platform");
    engine().CreateObject(std::string(engine::ManagerRegistry::kHostName));
    manager = engine().Service<engine::ManagerRegistry>().AddManager<LuaManager>("LuaManager");
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->lua(), nullptr);
    // define("A.B.f") walks or creates the tables A and A.B, keeping those already there, and puts
    // the recorder at f. The argument count is stored apart from the list because a Lua table's
    // length is unreliable once it holds nil. An answer of false is still returned, since only nil
    // means no answer.
    ASSERT_TRUE(manager->lua()->DoString(R"(
      calls = {}
      answers = {}
      -- Defines the function at a dotted name; it records its name and arguments and answers
      -- answers[name] (nothing when that is nil).
      function define(name)
        local parts = {}
        for part in name:gmatch("[^.]+") do parts[#parts + 1] = part end
        local t = _G
        for i = 1, #parts - 1 do
          t[parts[i]] = t[parts[i]] or {}
          t = t[parts[i]]
        end
        t[parts[#parts]] = function(...)
          calls[#calls + 1] = {name = name, n = select("#", ...), args = {...}}
          if answers[name] ~= nil then return answers[name] end
        end
      end
      function callCount() return #calls end
      function callName(i) return calls[i].name end
      function callArgCount(i) return calls[i].n end
      function callArg(i, j) return calls[i].args[j] end
    )"));
  }

  engine::Engine& engine() { return *test_; }
  engine::LuaState& lua() { return *manager->lua(); }

  // The assertion leaves only this helper at the first name that fails; the calling test goes on,
  // marked as failed.
  void Define(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      ASSERT_TRUE(manager->CallFunction("define", {engine::Value(name)}).has_value());
    }
  }
  void Run(const std::string& code) { ASSERT_TRUE(lua().DoString(code, "=test")) << code; }

  // Answers -1 when the script call fails, which no real count can equal and which makes CallNames
  // return an empty list.
  int CallCount() {
    const auto result = manager->CallFunction("callCount", {});
    return result && !result->empty() ? Util::Int(result->front()) : -1;
  }
  // The names of the recorded calls from index `from` (0-based) on.
  std::vector<std::string> CallNames(int from = 0) {
    // Lua counts calls from 1, so from = 2 starts at callName(3). A name that can't be read
    // becomes an empty string, which keeps the later names in their places.
    std::vector<std::string> names;
    const int count = CallCount();
    for (int i = from + 1; i <= count; ++i) {
      const auto result = manager->CallFunction("callName", {engine::Value(i)});
      names.push_back(result && !result->empty() && result->front().get_if<std::string>()
                          ? *result->front().get_if<std::string>()
                          : std::string());
    }
    return names;
  }
  // Argument j (1-based) of call i (0-based).
  engine::Value CallArg(int i, int j) {
    // CallArg(0, 1) asks Lua for callArg(1, 1): only the call index is shifted.
    const auto result = manager->CallFunction("callArg", {engine::Value(i + 1), engine::Value(j)});
    return result && !result->empty() ? result->front() : engine::Value();
  }
  int CallArgCount(int i) {
    const auto result = manager->CallFunction("callArgCount", {engine::Value(i + 1)});
    return result && !result->empty() ? Util::Int(result->front()) : -1;
  }

  void Step(double dt = 0.02) { test_->Step(dt); }
  void Steps(int n, double dt = 0.02) {
    for (int i = 0; i < n; ++i) test_->Step(dt);
  }

  // A static box; a trigger when asked.
  engine::SceneObject& MakeBox(const std::string& name, engine::Vector3 position,
                               engine::Vector3 size, bool trigger = false) {
    // The box has no PhysicsBody, which is what keeps it static.
    engine::SceneObject& o = test_->CreateObject(name);
    o.transform().SetPosition(position);
    auto& box = o.AddComponent<engine::BoxCollider>();
    box.SetSize(size);
    box.SetIsTrigger(trigger);
    return o;
  }
  // A small falling box (dynamic body).
  engine::SceneObject& MakeFalling(const std::string& name, engine::Vector3 position) {
    engine::SceneObject& o = test_->CreateObject(name);
    o.transform().SetPosition(position);
    o.AddComponent<engine::BoxCollider>().SetSize({0.5f, 0.2f, 0.5f});
    o.AddComponent<engine::PhysicsBody>().SetMass(0.1f);
    return o;
  }

  // Owns the engine, and with it the objects that manager and the makers' references point to.
  engine::testing::TestEngine test_;
  LuaManager* manager = nullptr;
};

// A component class described as "Slots", standing for the slot display of the table.
class SlotsStandIn : public engine::Component {};

}  // namespace table_testing
