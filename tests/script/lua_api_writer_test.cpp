// The editor definitions written from the shell's script surface: they are plain Lua that runs
// in an empty LuaJIT state, every registered class and callable is in them with the Lua types
// of its registration, and every shell class member the demo's scripts name is defined.

#include "platform/script/lua_api_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "apps/shell/script_registrars.h"
#include "apps/shell/shell_classes.h"
#include "platform/script/binder_data.h"
#include "platform/script/lua_api.h"
#include "platform/script/lua_state.h"
#include "support/test_engine.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A bare LuaJIT state with the standard libraries, nothing of ours.
struct PlainLua {
  PlainLua() : L(luaL_newstate()) { luaL_openlibs(L); }
  ~PlainLua() { lua_close(L); }
  PlainLua(const PlainLua&) = delete;
  PlainLua& operator=(const PlainLua&) = delete;
  // The Lua type at a dotted path from the globals ("nil" when a part is missing).
  std::string TypeAt(const std::string& dotted) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (true) {
      std::size_t dot = dotted.find('.', start);
      std::string part = dotted.substr(start, dot == std::string::npos ? dot : dot - start);
      if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return "nil";
      }
      lua_getfield(L, -1, part.c_str());
      lua_remove(L, -2);
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    std::string type = luaL_typename(L, -1);
    lua_pop(L, 1);
    return type;
  }
  lua_State* L;
};

// Lua source with its comments and string literals blanked, so only code is scanned.
std::string CodeOnly(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 4, "--[[") == 0) {
      std::size_t end = text.find("]]", i + 4);
      i = end == std::string::npos ? text.size() : end + 2;
    } else if (text.compare(i, 2, "--") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) i = text.size();
    } else if (text[i] == '"' || text[i] == '\'') {
      const char quote = text[i++];
      while (i < text.size() && text[i] != quote) i += text[i] == '\\' ? 2 : 1;
      ++i;
      out += " ";
    } else {
      out += text[i++];
    }
  }
  return out;
}

class LuaApiWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::RegisterShellClasses(engine->classes());
    shell::AddShellBindings(bindings);
    // Made after the class descriptions, as the script host makes its states.
    stateSlot.emplace(*engine);
    bindings.RegisterAll(state());
    files = engine::LuaApiWriter(state()).Write(engine.dir.path() / "api");
  }
  std::string TextOf(const std::string& section) {
    return ReadFile(engine.dir.path() / "api" / (section + ".lua"));
  }

  engine::testing::TestEngine engine;
  engine::ScriptBindings bindings;
  std::optional<engine::LuaState> stateSlot;
  engine::LuaState& state() { return *stateSlot; }
  std::vector<std::filesystem::path> files;
};

TEST_F(LuaApiWriterTest, FilesRunInAnEmptyStateAndHoldEveryClassAndCallable) {
  ASSERT_GE(files.size(), 2u);
  PlainLua lua;
  for (const auto& file : files) {
    ASSERT_EQ(luaL_dofile(lua.L, file.c_str()), 0) << file << ": " << lua_tostring(lua.L, -1);
  }
  int classes = 0;
  int callables = 0;
  for (const engine::SurfaceEntry& e : state().surface().entries()) {
    if (e.kind == "class") {
      EXPECT_EQ(lua.TypeAt(e.className), "table") << e.className;
      ++classes;
    } else if (e.kind == "method" || e.kind == "static_function") {
      EXPECT_EQ(lua.TypeAt(e.className + "." + e.member), "function")
          << e.className << "." << e.member;
      ++callables;
    } else if (e.kind == "constructor") {
      EXPECT_EQ(lua.TypeAt(e.className + ".New"), "function") << e.className;
    }
  }
  EXPECT_GT(classes, 50);
  EXPECT_GT(callables, 200);
  // The base scripts' value types and events, read from a started state.
  EXPECT_EQ(lua.TypeAt("Vector3.New"), "function");
  EXPECT_EQ(lua.TypeAt("Event.Add"), "function");
}

TEST_F(LuaApiWriterTest, AnnotationsCarryTheRegisteredTypes) {
  // All files as one text: which file a class lands in follows its registering folder.
  std::string all;
  for (const auto& file : files) all += ReadFile(file);
  const char* expected[] = {
      // a static function: its parameter and result
      "---@param a1 string\n---@return string\nfunction Util.md5(a1) end\n",
      // a method of a component class, under its base
      "---@class LuaManager : Component\n",
      "---@param a1 string\n---@return boolean\nfunction LuaManager:DoFile(a1) end\n",
      // a static read-only property naming a bound class, in a nested namespace
      "Com.Zq.Utils = Com.Zq.Utils or {}\n---@class Com.Zq.Utils.TimerTools : Component\n"
      "---@field Instance Com.Zq.Utils.TimerTools (static) read-only\n",
      // an engine object crossing as its class
      "---@class SceneObject\n",
      // a value type's instance fields, read from a value it made
      "---@class Vector3\n---@field x number\n---@field y number\n---@field z number\n",
  };
  for (const char* text : expected) {
    EXPECT_NE(all.find(text), std::string::npos) << "missing:\n" << text;
  }
  // Every further overload of a callable is one ---@overload line.
  for (const engine::SurfaceEntry& e : state().surface().entries()) {
    if (e.kind != "method" || e.overloads < 2) continue;
    const std::string text = TextOf(e.section);
    const std::string fn = "function " + e.className + ":" + e.member + "(";
    const std::size_t at = text.find(fn);
    ASSERT_NE(at, std::string::npos) << fn;
    const std::size_t blockStart = text.rfind("\n\n", at);
    const std::string block = text.substr(blockStart, at - blockStart);
    int overloads = 0;
    for (std::size_t p = block.find("---@overload"); p != std::string::npos;
         p = block.find("---@overload", p + 1)) {
      ++overloads;
    }
    EXPECT_EQ(overloads, e.overloads - 1) << e.className << ":" << e.member;
  }
}

// What the demo's scripts call on the shell's classes is all in the definitions, so an editor
// shows no unknown member for them.
TEST_F(LuaApiWriterTest, EveryShellMemberTheDemoScriptsNameIsDefined) {
  std::map<std::string, std::set<std::string>> members;
  std::map<std::string, std::string> baseOf;
  for (const engine::SurfaceEntry& e : state().surface().entries()) {
    members[e.className].insert(e.kind == "constructor" ? "New" : e.member);
  }
  for (const auto& cls : state().binder().classes) {
    if (cls->base) baseOf[cls->name] = cls->base->name;
  }
  auto has = [&](std::string cls, const std::string& member) {
    for (; !cls.empty(); cls = baseOf.count(cls) ? baseOf[cls] : std::string()) {
      if (members[cls].count(member)) return true;
    }
    return false;
  };
  const std::regex dotted(R"(\b([A-Z][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)+))");
  int checked = 0;
  std::string unknown;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(PUSHER_CONTENT_DIR "/lua")) {
    if (entry.path().extension() != ".lua") continue;
    const std::string text = CodeOnly(ReadFile(entry.path()));
    for (std::sregex_iterator it(text.begin(), text.end(), dotted), end; it != end; ++it) {
      const std::string name = (*it)[1];
      // The longest prefix that is a registered class; the part after it must be its member.
      for (std::size_t dot = name.rfind('.'); dot != std::string::npos;
           dot = dot == 0 ? std::string::npos : name.rfind('.', dot - 1)) {
        const std::string cls = name.substr(0, dot);
        if (!members.count(cls)) continue;
        const std::size_t next = name.find('.', dot + 1);
        const std::string member =
            name.substr(dot + 1, next == std::string::npos ? next : next - dot - 1);
        ++checked;
        if (!has(cls, member)) unknown += name + " in " + entry.path().filename().string() + "\n";
        break;
      }
    }
  }
  EXPECT_GT(checked, 0);
  EXPECT_TRUE(unknown.empty()) << "not in the definitions:\n" << unknown;
}

TEST(LuaApiWriterErrors, AFolderThatCannotBeMadeNamesIt) {
  engine::testing::TestEngine engine;
  engine::LuaState state(*engine);
  const auto file = engine.dir.path() / "plain-file";
  std::ofstream(file) << "x";
  try {
    engine::LuaApiWriter(state).Write(file / "api");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("plain-file"), std::string::npos) << e.what();
  }
}

}  // namespace
