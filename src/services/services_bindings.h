#pragma once

namespace engine {
class LuaState;
}

// The services' classes as scripts see them: SdkUtil, IAPUtil, CloudServicesHelper,
// AttributionHelper, SocialUtil (with the AccessToken its results carry), NotificationManager,
// Vibrator, PlatformTool and ScreenManager. Registered after the ui layer.
void RegisterServicesBindings(engine::LuaState& state);
