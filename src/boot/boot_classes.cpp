#include "boot/boot_classes.h"

#include "boot/force_update_tip_window.h"
#include "boot/lauch_screen.h"
#include "boot/loading_scene_ctrl.h"
#include "boot/main_entry.h"
#include "boot/scene_loader.h"
#include "boot/tip_window.h"
#include "platform/meta/class_builder.h"

void RegisterBootClasses(engine::ClassRegistry& registry) {
  engine::Describe<LauchScreen>(registry, "LauchScreen", "Component")
      .Field("totalTime", &LauchScreen::totalTime);
  engine::Describe<Main>(registry, "Main", "Component");
  engine::Describe<LoadingSceneCtrl>(registry, "LoadingSceneCtrl", "Component");
  engine::Describe<TipWindow>(registry, "TipWindow", "Component");
  engine::Describe<ForceUpdateTipWindow>(registry, "ForceUpdateTipWindow", "Component");
  engine::Describe<SceneLoader>(registry, "SceneLoader", "Component")
      .Field("sceneName", &SceneLoader::sceneName)
      .Field("additive", &SceneLoader::additive)
      .Field("makeActive", &SceneLoader::makeActive);
}
