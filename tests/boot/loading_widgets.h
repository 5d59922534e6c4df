#pragma once

// The loading scene's controller and dialogs built in code, with the widget names the scene
// file gives them, for the boot tests.

#include "boot/force_update_tip_window.h"
#include "boot/loading_scene_ctrl.h"
#include "boot/new_version_window.h"
#include "boot/tip_window.h"
#include "platform/core/engine.h"

namespace boot_testing {

// "LoadingSceneCtrl" with its ReferSceneObjects table: PreloadPanel, GameSlider, txt_percent,
// pack_count, txt_version.
LoadingSceneCtrl& MakeLoadingScene(engine::Engine& engine);
// "TipWindow" with exitBG/tip, exitBG/keepPlaying_btn (+ "Text" labelled "OK"),
// exitBG/support_btn (+ "Text" labelled "SUPPORT").
TipWindow& MakeTipWindow(engine::Engine& engine);
// "ForceUpdateTipWindow" with exitBG/tip, exitBG/keepPlaying_btn (+ "Text"), exitBG/Button.
ForceUpdateTipWindow& MakeForceUpdateTipWindow(engine::Engine& engine);
// "NewVersionWindow" with exitBG/btn_close and exitBG/btn_update set as its buttons.
NewVersionWindow& MakeNewVersionWindow(engine::Engine& engine);

}  // namespace boot_testing
