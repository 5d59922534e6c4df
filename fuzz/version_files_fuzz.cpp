// Feeds arbitrary bytes to the readers of the version files the startup trusts:
//   - as "files.txt", the packaged manifest: each line names a file the extraction copies, and
//     the name must stay below the data directory;
//   - as a plain resource version record ({"datetime": "...", "version": N});
//   - as a stored, enciphered version record read back from disk.
// Refusals are expected; an exception other than the record error, a crash or a sanitizer report
// is a bug, and so is an accepted manifest name that could leave its folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "boot/entry_path.h"
#include "boot/version_reader.h"
#include "diagnostics/crypt_util.h"
#include "fuzz_engine.h"
#include "fuzz_scratch.h"
#include "platform/core/engine.h"
#include "script/util.h"

namespace {

engine::Engine& FuzzEngine() {
  static engine::Engine engine(fuzz::EngineConfig());
  return engine;
}

// The manifest rule: the part of a line before its first '|' names a file below the folder.
void ReadManifest(std::string_view text) {
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::optional<std::string> safe = EntryPath::Normalise(line.substr(0, line.find('|')));
    if (!safe) continue;
    const std::filesystem::path path(*safe);
    if (path.is_absolute()) std::abort();
    for (const auto& segment : path) {
      if (segment == "..") std::abort();
    }
  }
}

int ReadRecord(engine::Engine& engine, const std::string& text) {
  try {
    return VersionReader::ReadVersion(engine, text);
  } catch (const VersionRecordError&) {
    return VersionReader::initversion;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::Scratch scratch("version");
  engine::Engine& engine = FuzzEngine();
  static const bool configured = [&] {
    return engine.Service<CryptUtil>().Configure("fuzzkey1", "fuzz-iv2");
  }();
  if (!configured) std::abort();

  const std::string text(reinterpret_cast<const char*>(data), size);
  ReadManifest(text);
  ReadRecord(engine, text);
  const std::filesystem::path stored = scratch.Write("main_version.txt", data, size);
  ReadRecord(engine, Util::ReadCryptedFileText(engine, stored.string()));
  return 0;
}
