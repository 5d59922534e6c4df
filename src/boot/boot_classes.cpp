/*
 * Describes the boot layer's components to the class registry, each with its name, its base
 * "Component" and the members it exposes. A member that can be addressed directly is given as a
 * Field, and one that lies behind accessors as a Property with its getter and setter. The registry
 * knows classes and members by these strings, so renaming something in C++ leaves its entry
 * unchanged, and changing a string breaks the data that uses it.
 */
#include "boot/boot_classes.h"

#include "boot/force_update_tip_window.h"
#include "boot/game_manager.h"
#include "boot/lauch_screen.h"
#include "boot/loading_panel_anim.h"
#include "boot/loading_scene_ctrl.h"
#include "boot/main_entry.h"
#include "boot/net_switch.h"
#include "boot/new_version_window.h"
#include "boot/refer_scene_objects.h"
#include "boot/scene_loader.h"
#include "boot/tip_window.h"
#include "boot/unzip_manager.h"
#include "download/download_classes.h"
#include "platform/core/class_builder.h"

void RegisterBootClasses(engine::ClassRegistry& registry) {
  engine::Describe<LauchScreen>(registry, "LauchScreen", "Component")
      .Field("totalTime", &LauchScreen::totalTime);
  // A class described without a Field or Property can be named in a scene but exposes no members
  // of its own.
  engine::Describe<Main>(registry, "Main", "Component");
  // Under its registry name, so that scripts find it on the host object.
  engine::Describe<GameManager>(registry, GameManager::kRegistryName, "Component");
  engine::Describe<UnzipManager>(registry, "UnzipManager", "Component");
  // The download managers sit beside it in the loading scene.
  RegisterDownloadClasses(registry);
  // monos uses the same accessor pair as the script binding, so a change to either accessor
  // affects both.
  engine::Describe<ReferSceneObjects>(registry, "ReferSceneObjects", "Component")
      .Field("names", &ReferSceneObjects::names)
      .Property("monos", &ReferSceneObjects::monos, &ReferSceneObjects::SetMonos);
  engine::Describe<LoadingSceneCtrl>(registry, "LoadingSceneCtrl", "Component")
      .Field("m_DefaultAnimTime", &LoadingSceneCtrl::m_DefaultAnimTime);
  engine::Describe<TipWindow>(registry, "TipWindow", "Component");
  engine::Describe<ForceUpdateTipWindow>(registry, "ForceUpdateTipWindow", "Component");
  // The version check fetches this window through NewVersionWindow::Instance, and goes straight on
  // to the hot-fix check when it gets null.
  engine::Describe<NewVersionWindow>(registry, "NewVersionWindow", "Component")
      .Property("btnClose", &NewVersionWindow::btnClose, &NewVersionWindow::SetBtnClose)
      .Property("btnUpdate", &NewVersionWindow::btnUpdate, &NewVersionWindow::SetBtnUpdate);
  // The registered names keep the m_ prefix although the accessors do not have it.
  engine::Describe<LoadingPanelAnim>(registry, "LoadingPanelAnim", "Component")
      .Field("m_LoadingTime", &LoadingPanelAnim::m_LoadingTime)
      .Property("m_LoadingSlider", &LoadingPanelAnim::loadingSlider,
                &LoadingPanelAnim::SetLoadingSlider)
      .Property("m_LoadingPercentText", &LoadingPanelAnim::loadingPercentText,
                &LoadingPanelAnim::SetLoadingPercentText);
  engine::Describe<NetSwitch>(registry, "NetSwitch", "Component")
      .Property("txt_net", &NetSwitch::txt_net, &NetSwitch::SetTxtNet)
      .Property("txt_log", &NetSwitch::txt_log, &NetSwitch::SetTxtLog);
  engine::Describe<SceneLoader>(registry, "SceneLoader", "Component")
      .Field("sceneName", &SceneLoader::sceneName)
      .Field("additive", &SceneLoader::additive)
      .Field("makeActive", &SceneLoader::makeActive);
}
