// Reloading edited scripts into a running state: the watcher sees a written file between
// frames, the module's table is patched in place, a broken edit keeps the old code.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "binder_fixture.h"
#include "platform/core/engine.h"
#include "platform/script/lua_file_utils.h"
#include "platform/script/script_hot_reload.h"
#include "platform/script/script_reloader.h"

namespace engine::testing {
namespace {

using ::testing::HasSubstr;

class ScriptReloadTest : public ScriptFixture {
 protected:
  // The scripts must be on disk and the search path set before the require calls, and both modules
  // must be loaded before the watcher starts, so that later writes count as edits of loaded
  // modules.
  void SetUp() override {
    ScriptFixture::SetUp();
    root = engine.dir.path() / "content" / "lua";
    Write("Panel.lua", R"(
      local M = { clicks = 0 }
      function M.Greet() return "v1" end
      function M.Click() M.clicks = M.clicks + 1 return M.clicks end
      M.Sub = { Name = function() return "sub v1" end }
      return M)");
    Write("ui/Box.lua", "return { Size = function() return 1 end }");
    files.AddSearchPath(root.string());
    lua->SetFileUtils(&files);
    lua->Start();
    Run(R"(
      panel = require("Panel")
      box = require("ui.Box")
      greet = panel.Greet  -- a function taken by value keeps its code
      reloaded = {}
      function OnScriptReloaded(name) reloaded[#reloaded + 1] = name end
      assert(panel.Click() == 1)
    )");
    // The state is asked for through a callback, so the watcher is given no pointer of its own
    // here.
    reload.emplace(*engine, [this] { return lua.get(); });
    engine->Step(0.02);  // the first frame starts watching
  }
  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // is fully written before the next engine step looks for it.
  void Write(const std::string& relative, const std::string& text) {
    std::filesystem::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::trunc) << text;
  }

  std::filesystem::path root;
  LuaFileUtils files;
  std::optional<ScriptHotReload> reload;
};

TEST_F(ScriptReloadTest, AnEditedModuleIsPatchedInPlaceBetweenFrames) {
  // The edit differs from the loaded module in each way that matters: changed functions, a new
  // field, a nested table, and a data field with another starting value.
  Write("Panel.lua", R"(
    local M = { clicks = 100, added = "new" }
    function M.Greet() return "v2" end
    function M.Click() M.clicks = M.clicks + 10 return M.clicks end
    M.Sub = { Name = function() return "sub v2" end }
    return M)");
  Write("ui/Box.lua", "return { Size = function() return 2 end }");
  Run("assert(panel.Greet() == 'v1')");  // nothing happens before the next frame
  engine->Step(0.02);
  // SetUp's click left clicks at 1, and the new Click adds 10, which gives 11. A result of 110
  // would mean that the edited file's 100 had replaced the data, or that the new function worked
  // on its own fresh table.
  Run(R"(
    assert(panel == require("Panel"), "the same table")
    assert(panel.Greet() == "v2")
    assert(panel.Sub.Name() == "sub v2")
    assert(panel.added == "new")
    assert(panel.Click() == 11, "the module's data stays: " .. panel.clicks)
    assert(box.Size() == 2)
    assert(greet() == "v1")
    assert(#reloaded == 2 and reloaded[1] == "Panel" and reloaded[2] == "ui.Box",
           table.concat(reloaded, ","))
  )");
}

TEST_F(ScriptReloadTest, ABrokenEditIsLoggedWithFileAndLineAndTheOldCodeRuns) {
  // The syntax error sits on the third line of the text, which is the line number the log must
  // name. The file never compiles, so there is a single log line.
  Write("Panel.lua", "local M = {}\nfunction M.Greet()\n  return = 'v2'\nend\nreturn M\n");
  errors.clear();
  engine->Step(0.02);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("script reload of Panel failed: lua/Panel.lua:3:"));
  // This text compiles and fails only when run, which takes the other error path and logs twice.
  // The count of two also shows that the still broken Panel.lua, unchanged since the last frame,
  // is not reported again.
  Write("ui/Box.lua", "error('box is broken')");
  errors.clear();
  engine->Step(0.02);
  ASSERT_EQ(errors.size(), 2u);  // the error with its traceback, then what it means
  EXPECT_THAT(errors[0], HasSubstr("box is broken"));
  EXPECT_THAT(errors[1], HasSubstr("script reload of ui.Box failed"));
  // Neither failure reaches OnScriptReloaded, so the list stays empty.
  Run(R"(
    assert(panel.Greet() == "v1")
    assert(box.Size() == 1)
    assert(#reloaded == 0)
  )");
}

// A module name is the path below the search folder with dots for separators and no extension, so
// ui/Box.lua gives ui.Box. A script outside that folder, or a file with another extension, has no
// name, and Reload turns such a path away with NotAScript.
TEST_F(ScriptReloadTest, OnlyScriptsUnderTheSearchFoldersAreModules) {
  ScriptReloader reloader(*lua);
  EXPECT_EQ(reloader.ModuleName((root / "ui" / "Box.lua").string()), "ui.Box");
  EXPECT_EQ(reloader.ModuleName((engine.dir.path() / "other" / "X.lua").string()), std::nullopt);
  EXPECT_EQ(reloader.ModuleName((root / "notes.txt").string()), std::nullopt);
  EXPECT_EQ(reloader.Reload((engine.dir.path() / "X.lua").string()),
            ScriptReloader::Result::NotAScript);
}

}  // namespace
}  // namespace engine::testing
