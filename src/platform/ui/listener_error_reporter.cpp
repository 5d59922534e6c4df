/*
 * Builds the callback an Event runs when a listener throws.
 */
#include "platform/ui/listener_error_reporter.h"

#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "ui"

namespace engine {

std::function<void(const std::string&)> ListenerErrorReporter(const Component& owner,
                                                              std::string eventName) {
  // The owner is held by reference, so the callback must not run after the component is destroyed;
  // the event name is moved into the callback.
  return [&owner, eventName = std::move(eventName)](const std::string& message) {
    ENGINE_LOG_EXCEPTION(owner.engine().log(), "{} on '{}': {} listener failed: {}",
                         owner.typeName(), owner.sceneObject().path(), eventName, message);
  };
}

}  // namespace engine
