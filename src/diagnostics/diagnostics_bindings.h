#pragma once

namespace engine {
class LuaState;
}

// What scripts see of the diagnostics: WriteFiles, MailManager, FPSShower, ScreenLog and
// RuntimeLog.
void RegisterDiagnosticsBindings(engine::LuaState& state);
