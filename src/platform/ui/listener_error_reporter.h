#pragma once

#include <functional>
#include <string>

namespace engine {

class Component;

// An error reporter for a widget's Event: an exception escaping a listener is written to the
// engine log at exception level, naming the widget's object and the event, e.g.
// "Button on 'Canvas/Ok': onClick listener failed: boom". The reporter reaches the engine only
// when it is called, so widgets can build their events in their constructors.
std::function<void(const std::string&)> ListenerErrorReporter(const Component& owner,
                                                              std::string eventName);

}  // namespace engine
