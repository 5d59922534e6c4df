#pragma once

// `pusher-pack init DIR`: a new game's content folder, ready to run in a desktop editor
// (`pusher-shell --content DIR --platform desktop-editor`):
//   settings.json                  with a fresh cipher key and IV (random, 8 characters each)
//   scenes/Launch.json             the launch screen, which loads the loading scene
//   scenes/SceneLoading.json       the loading scene, which brings in the main scene
//   scenes/Main.json               the main scene with the boot objects: "Main" (sends the
//                                  startup command), "GameManager", "GlobalGenerator"
//   MyPlugins/Tessel/Lua/Main.lua  the entry script with MainFunc (where an editor run reads
//                                  plain scripts first)
//   bundles/                       asset bundle sources (none yet; `pusher-pack bundles
//                                  bundles StreamingAssets` packs them)
//   StreamingAssets/               the packaged content: the bundles' manifest bundle
// The main scene is called "Main", not "SceneMain": a game started from another scene than
// "SceneMain" skips the game server's version check and the resource updates, so the new game
// runs with no server. README.md ("Your first game") says how to take the full road.

#include <filesystem>
#include <string>
#include <vector>

namespace pack {

struct InitResult {
  std::vector<std::filesystem::path> written;  // below DIR
  std::vector<std::string> errors;
};

// Writes the folder. DIR must be missing or an empty folder: nothing is ever overwritten.
InitResult InitContent(const std::filesystem::path& dir);

// A random text of `length` letters and digits from the system's random source (the cipher
// key and IV of a new game).
std::string RandomKey(std::size_t length);

}  // namespace pack
