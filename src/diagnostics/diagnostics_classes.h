#pragma once

namespace engine {
class ClassRegistry;
}

// Describes the diagnostics components and the fields their scenes set: RuntimeLog,
// RuntimeLogItem, FPSShower and ScreenLog.
void RegisterDiagnosticsClasses(engine::ClassRegistry& registry);
