/*
 * Writes a minimal JSON scene by joining strings; names go in unescaped, so they must hold no
 * quotes or backslashes.
 */
#include "scene_files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace boot_testing {

std::filesystem::path WriteScene(const std::filesystem::path& dir, const std::string& name,
                                 const std::vector<std::string>& objects) {
  std::string json = R"({"objects": [)";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Names A and B give {"objects": [{"name": "A"}, {"name": "B"}]}; no names give an empty
    // array.
    json += (i == 0 ? "" : ", ") + std::string(R"({"name": ")") + objects[i] + R"("})";
  }
  json += "]}";
  const std::filesystem::path file = dir / (name + ".json");
  std::ofstream out(file);
  out << json;
  EXPECT_TRUE(out.good()) << "cannot write " << file;
  return file;
}

}  // namespace boot_testing
