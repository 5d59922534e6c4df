/*
 * Builds the content folders that shell tests run on and reads written files back, with
 * WriteContent assembling a folder from WriteFile and PlainScene.
 */
#include "apps/shell/content_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace shell::testing {

void WriteFile(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << "cannot write " << file;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string PlainScene() {
  return R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10]},
  {"name": "Board", "children": [{"name": "Pusher"}]}
]})";
}

// `extraSettings` lands directly before "scenes", so non-empty text must end with a comma.
void WriteContent(const std::filesystem::path& dir, std::string_view extraSettings) {
  WriteFile(dir / "settings.json",
            std::string("{") + std::string(extraSettings) + R"( "scenes": ["scenes/Start.json"]})");
  WriteFile(dir / "scenes" / "Start.json", PlainScene());
  std::filesystem::create_directories(dir / "StreamingAssets");
}

}  // namespace shell::testing
