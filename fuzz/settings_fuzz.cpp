// Feeds arbitrary bytes to the settings file reader: the first line is a command-line override
// ("key=value"), the rest the settings file, which is read from disk as the shell reads it. The
// settings are then copied and read back the way the shell and its services do. Settings errors
// are expected; any other exception, a crash or a sanitizer report is a bug.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_scratch.h"
#include "platform/core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::Scratch scratch("settings");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view assignment = input.substr(0, newline);
  const std::size_t documentAt = newline == std::string_view::npos ? size : newline + 1;
  const std::filesystem::path file =
      scratch.Write("settings.json", data + documentAt, size - documentAt);
  try {
    engine::Settings settings = engine::Settings::Load(file);
    const engine::Settings kept = settings;
    settings.Override(assignment);
    for (const engine::Settings* s : {static_cast<const engine::Settings*>(&settings), &kept}) {
      (void)s->GetString("a.b", "");
      (void)s->GetInt("a", 0);
      (void)s->GetDouble("a", 0.0);
      (void)s->GetBool("a", false);
      (void)s->GetStringList("a");
    }
  } catch (const engine::SettingsError&) {
  }
  return 0;
}
