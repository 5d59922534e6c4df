// Feeds arbitrary bytes to the settings reader: the first line is a command-line override
// ("key=value"), the rest the settings file. Settings errors are expected; any other exception,
// a crash or a sanitizer report is a bug.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view assignment = input.substr(0, newline);
  const std::string_view document =
      newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);
  try {
    nlohmann::json root = nlohmann::json::parse(document);
    engine::Settings settings = engine::Settings::FromJson(std::move(root), "fuzz.json");
    settings.Override(assignment);
    (void)settings.GetString("a.b", "");
    (void)settings.GetInt("a", 0);
    (void)settings.GetDouble("a", 0.0);
    (void)settings.GetBool("a", false);
    (void)settings.GetStringList("a");
  } catch (const nlohmann::json::exception&) {
  } catch (const engine::SettingsError&) {
  }
  return 0;
}
