#pragma once

namespace engine {
class ClassRegistry;
}  // namespace engine

namespace shell {

// Describes every component class the shell's scene files name: the engine layer's, the boot
// layer's (with the download managers), the script toolkit's and the pusher table's.
void RegisterShellClasses(engine::ClassRegistry& registry);

}  // namespace shell
