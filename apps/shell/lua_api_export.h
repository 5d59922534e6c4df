#pragma once

#include <filesystem>
#include <ostream>

namespace engine {
class Engine;
}  // namespace engine

namespace shell {

// `--emit-lua-api DIR`: writes the editor definitions of every class the engine's script
// bindings register (a Lua state is made for it, no script runs) and lists the files written.
// Exit code 0, or 1 with the cause when a file cannot be written.
int EmitLuaApi(engine::Engine& engine, const std::filesystem::path& dir, std::ostream& out,
               std::ostream& err);

}  // namespace shell
