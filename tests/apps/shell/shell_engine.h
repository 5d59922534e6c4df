#pragma once

// The engine as the shell sets it up for a content folder, before the classes of its scenes
// are registered: the engine config of the options, the runtime settings, the settings as a
// service, the app constants, the advertising id and the vendor stand-ins. (The cipher is the
// caller's to check.)

#include <memory>

#include "apps/shell/content.h"
#include "apps/shell/options.h"
#include "platform/core/engine.h"

namespace shell {

std::unique_ptr<engine::Engine> MakeShellEngine(const Content& content, const Options& options);

}  // namespace shell
