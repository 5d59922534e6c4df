#pragma once

namespace engine {
class ClassRegistry;
}

// Describes the table's components and records for scene files and scripts.
void RegisterTableClasses(engine::ClassRegistry& registry);

// The parts, one per source file: the bodies and zones of the table, the configuration record
// with the table effects, and the bonus-game widgets with the digit reels. The scratch-card
// widget refers to the platform's scratch-card classes, which are described before these.
void RegisterTableBodyClasses(engine::ClassRegistry& registry);
void RegisterTableEditorClasses(engine::ClassRegistry& registry);
void RegisterTableMiniGameClasses(engine::ClassRegistry& registry);
