#pragma once

// Small content folders for the shell's tests, written into a temporary folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace shell::testing {

// Writes `text` to `file`, creating the folders on the way. Fails the test on error.
void WriteFile(const std::filesystem::path& file, std::string_view text);

std::string ReadFile(const std::filesystem::path& file);

// A scene of plain objects (no components): "Main Camera" tagged MainCamera and "Board" with a
// child "Pusher".
std::string PlainScene();

// Makes <dir> a content folder: settings.json naming scenes/Start.json, and that scene.
// `extraSettings` is spliced into the settings object (e.g. R"("targetFrameRate": 30,)").
void WriteContent(const std::filesystem::path& dir, std::string_view extraSettings = {});

}  // namespace shell::testing
