/*
 * Fills a fresh Lua state with the engine's script bindings and has a writer turn the state's
 * recorded surface into definition files.
 */
#include "apps/shell/lua_api_export.h"

#include <fmt/format.h>

#include <exception>

#include "apps/shell/shell.h"
#include "platform/core/engine.h"
#include "platform/script/lua_api_writer.h"
#include "platform/script/lua_state.h"

namespace shell {

int EmitLuaApi(engine::Engine& engine, const std::filesystem::path& dir, std::ostream& out,
               std::ostream& err) {
  try {
    engine::LuaState state(engine);
    // Registration comes before writing, since the writer and the summary count both read what the
    // state holds by then.
    engine.Service<engine::ScriptBindings>().RegisterAll(state);
    const auto files = engine::LuaApiWriter(state).Write(dir);
    for (const auto& file : files) out << "wrote " << file.string() << '\n';
    out << fmt::format("{} classes and members in {} files under {}\n",
                       state.surface().entries().size(), files.size(), dir.string());
    return kExitOk;
  } catch (const std::exception& e) {
    err << "pusher-shell: " << e.what() << '\n';
    return kExitBadCommandLine;
  }
}

}  // namespace shell
