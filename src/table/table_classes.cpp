/*
 * Registers the table's classes by calling its three part functions in turn.
 */
#include "table/table_classes.h"

void RegisterTableClasses(engine::ClassRegistry& registry) {
  RegisterTableBodyClasses(registry);
  RegisterTableEditorClasses(registry);
  RegisterTableMiniGameClasses(registry);
}
