#pragma once

#include "common/my_game_singleton.h"

// The game's entry component, on the scene object "Main" of the scene "SceneMain": the first one
// sets the frame rate and sends the framework command "StartUp", which builds the managers.
class Main : public MyGame::Components::Singleton<Main> {
 public:
  void Start() override;
  void AfterGameSetup() override;
};
