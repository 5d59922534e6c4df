/*
 * Forwards calls by module and function name to Util::CallMethod, adding no checks itself.
 */
#include "services/script_events.h"

#include "script/util.h"

namespace services_detail {

void CallScript(engine::Engine& engine, std::string_view module, std::string_view func,
                const engine::ValueList& args) {
  Util::CallMethod(engine, module, func, args);
}

}  // namespace services_detail
