#pragma once

#include "platform/meta/class_registry.h"

// Describes the user interface toolkit's scene components (MultiDelay, Delay, CountDown,
// RollNum, RollingNumber, SuperWinNumber) for scene files and template copies.
void RegisterUiToolkitClasses(engine::ClassRegistry& registry);
