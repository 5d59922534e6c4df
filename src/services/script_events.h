#pragma once

#include <string_view>

#include "platform/meta/value.h"

namespace engine {
class Engine;
}

namespace services_detail {

// Calls the function `func` of the script table `module` with `args` through the script
// utility library's call by name: dropped while no script machine runs, nothing when the
// function does not exist, and a script error is logged by the script host while the bridge
// goes on.
void CallScript(engine::Engine& engine, std::string_view module, std::string_view func,
                const engine::ValueList& args = {});

}  // namespace services_detail
