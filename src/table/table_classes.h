#pragma once

namespace engine {
class ClassRegistry;
}

// Describes the table's components and records for scene files and scripts.
void RegisterTableClasses(engine::ClassRegistry& registry);

// The two halves, one per source file: the bodies and zones of the table, and the
// configuration record with the table effects.
void RegisterTableBodyClasses(engine::ClassRegistry& registry);
void RegisterTableEditorClasses(engine::ClassRegistry& registry);
