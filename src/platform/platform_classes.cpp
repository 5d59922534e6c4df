/*
 * Fills the registry it is handed by calling the layers' own registration functions in turn. It
 * keeps no state; render must stay ahead of UI, whose fields refer to render classes.
 */
#include "platform/platform_classes.h"

#include "platform/audio/audio_classes.h"
#include "platform/input/scratch_pointer_input.h"
#include "platform/physics/physics_classes.h"
#include "platform/render/render_classes.h"
#include "platform/ui/scratch_classes.h"
#include "platform/ui/ui_classes.h"

namespace engine {

void RegisterPlatformClasses(ClassRegistry& registry) {
  RegisterRenderClasses(registry);
  RegisterUiClasses(registry);
  RegisterPhysicsClasses(registry);
  RegisterScratchCardClasses(registry);
  RegisterScratchPointerClass(registry);
  RegisterAudioClasses(registry);
}

}  // namespace engine
