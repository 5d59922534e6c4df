#pragma once

#include "platform/meta/class_registry.h"

// Describes the user interface toolkit's scene components (MultiDelay, Delay, CountDown).
void RegisterUiToolkitClasses(engine::ClassRegistry& registry);
