/*
 * Creates a new game's starter folder from texts held as raw string constants, plus a cipher key
 * and IV drawn fresh for its settings. InitContent refuses a target that is a file or a folder
 * with something in it, then writes a table of files in order and stops at the first that fails.
 * Last it has BuildBundles turn the still empty bundles folder into StreamingAssets. File faults
 * come back in the result, while a failing random source leaves RandomKey, and so InitContent, as
 * an exception.
 */
#include "apps/pack/init.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "apps/pack/bundles.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

// The notes in these scenes are ordinary "// note" keys, since JSON has no comments. In a raw
// string the \" of this note reaches the file unchanged, where it is a JSON escape.
constexpr const char* kLaunchScene = R"({
  "objects": [
    {
      "name": "Main Camera",
      "tag": "MainCamera",
      "position": [0, 1, -10],
      "components": [{ "type": "Camera", "fieldOfView": 60, "depth": -1 }]
    },
    {
      "name": "Canvas",
      "layer": "UI",
      "components": [{ "type": "RectTransform" }, { "type": "Canvas", "renderMode": 0 }],
      "children": [
        {
          "name": "Title",
          "layer": "UI",
          "components": [
            { "type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
              "sizeDelta": [800, 120] },
            { "type": "Text", "text": "My game", "fontSize": 64, "alignment": 4,
              "color": [1, 1, 1, 1] }
          ]
        }
      ]
    },
    {
      "// note": "Shows this scene for a second, then loads the scene \"SceneLoading\".",
      "name": "LauchScreen",
      "components": [{ "type": "LauchScreen", "totalTime": 1.0 }]
    }
  ]
}
)";

// The sceneName "Main" has to match scenes/Main.json in both the build list of Settings and the
// table in InitContent, so a rename touches all three.
constexpr const char* kLoadingScene = R"({
  "objects": [
    {
      "name": "Main Camera",
      "tag": "MainCamera",
      "position": [0, 1, -10],
      "components": [{ "type": "Camera", "fieldOfView": 60, "depth": -1 }]
    },
    {
      "name": "Canvas",
      "layer": "UI",
      "components": [{ "type": "RectTransform" }, { "type": "Canvas", "renderMode": 0 }],
      "children": [
        {
          "name": "Loading",
          "layer": "UI",
          "components": [
            { "type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
              "sizeDelta": [600, 120] },
            { "type": "Text", "text": "Loading...", "fontSize": 48, "alignment": 4,
              "color": [1, 1, 1, 1] }
          ]
        }
      ]
    },
    {
      "// note": "Brings in the main scene and makes it the active one.",
      "name": "SceneLoader",
      "components": [
        { "type": "SceneLoader", "sceneName": "Main", "additive": true, "makeActive": true }
      ]
    }
  ]
}
)";

// GameManager is written without components because, as the note says, the startup command adds
// them. The object's name is therefore what ties the two together.
constexpr const char* kMainScene = R"({
  "objects": [
    {
      "// note": "Sends the startup command, which puts the managers on GameManager; the startup ends by running Main.lua and its MainFunc.",
      "name": "Main",
      "components": [{ "type": "Main" }]
    },
    { "name": "GameManager" },
    { "name": "GlobalGenerator" }
  ]
}
)";

// The raw string ends at the first closing parenthesis followed directly by a quote, so no Lua
// line may hold that pair; the endings of the print calls have the quote first. OnFrame prints at
// frames 60, 120 and so on, about once a second at the targetFrameRate of 60.
constexpr const char* kMainLua =
    R"(-- The game's entry script. The shell runs this file when the startup is over, then calls
-- MainFunc with the scene object that holds the script host.
--
-- Edit it while the game runs with `pusher-shell --content <this folder> --platform
-- desktop-editor --watch`: a saved change is loaded between frames, and OnScriptReloaded is
-- called with the module's name.

local frames = 0

local function OnFrame()
  frames = frames + 1
  if frames % 60 == 0 then
    print(string.format("Main.lua: %d frames, %.1f s of game time", frames, Time.time))
  end
end

function MainFunc(host)
  print("Main.lua: the game is running")
  FrameEvent:Add(OnFrame)
end

function OnScriptReloaded(name)
  print("Main.lua: reloaded " .. name)
end
)";

// The text is a fmt format string, so each literal brace is doubled and only the two {} of
// "cipher" are filled, key first. Every call draws new values.
std::string Settings() {
  const std::string key = RandomKey(8);
  const std::string iv = RandomKey(8);
  return fmt::format(R"({{
  "_about": [
    "Build settings of this game, read by pusher-shell at start; --set key=value overrides one.",
    "scenes: the build list; the first loads at start. The main scene is \"Main\", so the startup skips the game server's version check and updates: rename it \"SceneMain\" (here, in scenes/SceneLoading.json and the file) and run pusher-devserver to take the full road.",
    "cipher.key and cipher.iv: this game's own cipher key and IV (8 characters each), made for it by pusher-pack init; pusher-pack enciphers the scripts of packaged content with them. Keep them out of public places."
  ],
  "applicationVersion": "0.1.0",
  "platform": "desktop-editor",
  "scenes": ["scenes/Launch.json", "scenes/SceneLoading.json", "scenes/Main.json"],
  "targetFrameRate": 60,
  "screen": {{ "width": 1080, "height": 1920 }},
  "log": {{ "enabled": true }},
  "server": {{
    "releaseUrl": "http://127.0.0.1:8000/",
    "testUrl": "http://127.0.0.1:8001/",
    "webUrl": "http://127.0.0.1:8000/StreamingAssets/"
  }},
  "appId": "0",
  "cipher": {{ "key": "{}", "iv": "{}" }}
}}
)",
                     key, iv);
}

}  // namespace

std::string RandomKey(std::size_t length) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  // Another 32 bytes are drawn when the length exceeds what one round yields or too many bytes
  // were dropped. A length of 0 returns an empty text without asking for any.
  while (out.size() < length) {
    std::array<unsigned char, 32> bytes{};
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    // The remainder picks the character: 0 gives 'A', 61 gives '9', 62 gives 'A' again and 247 = 3
    // * 62 + 61 gives '9'. The bytes 248 to 255 are dropped, as they would favour the first eight
    // letters.
    for (unsigned char b : bytes) {
      // 248 = 4 * 62: bytes above it are dropped so that every character is equally likely.
      if (b < 248 && out.size() < length) out += kAlphabet[b % kAlphabet.size()];
    }
  }
  return out;
}

InitResult InitContent(const fs::path& dir) {
  InitResult result;
  std::error_code ec;
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) {
      result.errors.push_back(fmt::format("{} is a file, not a folder", dir.string()));
      return result;
    }
    if (!fs::is_empty(dir, ec)) {
      result.errors.push_back(
          fmt::format("{} is not empty: init writes a new content folder and never overwrites one",
                      dir.string()));
      return result;
    }
  }
  // Settings() runs while this table is built, before anything is created, so a failing random
  // source leaves the disk untouched.
  const std::pair<const char*, std::string> files[] = {
      {"settings.json", Settings()},
      {"scenes/Launch.json", kLaunchScene},
      {"scenes/SceneLoading.json", kLoadingScene},
      {"scenes/Main.json", kMainScene},
      {"MyPlugins/Tessel/Lua/Main.lua", kMainLua},
  };
  for (const auto& [relative, text] : files) {
    const fs::path path = dir / relative;
    // This also makes `dir` itself when it is missing. `ec` is not looked at here, because a
    // folder that could not be made shows up as a failed write below.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffered text, so a full disk may show only now; the stream is tested
    // after it for that reason.
    out.close();
    if (!out) {
      result.errors.push_back(fmt::format("cannot write {}", path.string()));
      return result;
    }
    result.written.emplace_back(relative);
  }
  // Bundle sources go here, one folder per bundle (see bundles.h); none yet.
  fs::create_directories(dir / "bundles", ec);
  // The packaged content the resource manager starts from: the manifest of the (no) bundles.
  const BundleSet bundles = BuildBundles(dir / "bundles", dir / "StreamingAssets");
  result.errors.insert(result.errors.end(), bundles.errors.begin(), bundles.errors.end());
  for (const PackedFile& f : bundles.files)
    result.written.emplace_back("StreamingAssets/" + f.path);
  return result;
}

}  // namespace pack
