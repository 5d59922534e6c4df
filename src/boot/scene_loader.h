#pragma once

#include <string>

#include "platform/core/component.h"

// Loads a scene of the build list when it starts: the content uses it to bring one scene in from
// another (the loading scene brings in "SceneMain").
class SceneLoader : public engine::Component {
 public:
  // The scene's name in the build list.
  std::string sceneName;
  // Added to the loaded scenes instead of replacing them.
  bool additive = false;
  // Made the active scene once loaded (new objects go there).
  bool makeActive = false;

  // An empty or unknown name, or a file that cannot be read, is an error line; nothing loads.
  void Start() override;
};
