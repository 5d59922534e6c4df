#pragma once

// The resource version ("small" version) of the game: the record shipped in the packaged
// content and the one stored in the data directory after an extraction or a download.
//
//   "game.version"               data directory: the application version that was current when
//                                the stored resources were written (plain text)
//   "lua/main_version.txt"       data directory: the stored resource version record (enciphered)
//   "main_version.txt"           packaged content: the shipped resource version record
//                                (enciphered)
//
// A record deciphers to a JSON object {"datetime": "...", "version": N}.

#include <optional>
#include <stdexcept>
#include <string>

namespace engine {
class Engine;
}  // namespace engine

// The resource version record after deciphering. `datetime` is a build time stamp the game does
// not interpret.
struct VersionInfo {
  std::string datetime;
  int version = 0;
};

// A version record that is not a JSON object with an integer "version".
class VersionRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the data directory's "game.version" holds, read without ever throwing.
struct GameVersionFile {
  bool exists = false;
  // The whole text; nullopt when the file exists but cannot be read (a folder in its place, a
  // permission or read error).
  std::optional<std::string> text;
};

class VersionReader {
 public:
  VersionReader() = delete;

  static constexpr const char* kRecordName = "main_version";
  static constexpr const char* kGameVersionFile = "game.version";

  // The value meaning "unknown".
  static constexpr int initversion = 0;
  // The local resource version, read once and kept for the run.
  static inline int version = initversion;

  // The local resource version: the stored record when "game.version" names the running
  // application version and that record gives a version, else the packaged record ("game.version"
  // that cannot be read counts as empty text). Cached:
  // later extractions or downloads show only in the next run. Throws VersionRecordError for a
  // record that is not valid.
  static int Version(engine::Engine& engine);
  // The packaged resource version, read afresh every time (0 on Android, where packaged content
  // cannot be read this way).
  static int PackVersion(engine::Engine& engine);
  // The "version" of a record's JSON text; initversion for empty text. Throws
  // VersionRecordError for text that is not a JSON object with an integer "version".
  static int ReadVersion(engine::Engine& engine, const std::string& jsonstr);
  // The deciphered text of the data directory's "lua/" + jsonFilename + ".txt" ("" when missing).
  static std::string ReadJsonFiletoStr(engine::Engine& engine, const std::string& jsonFilename);
  // The deciphered text of the packaged content's jsonFilename + ".txt" ("" when missing).
  static std::string ReadPackJsonFiletoStr(engine::Engine& engine, const std::string& jsonFilename);

  // Reads "game.version" in the data directory; logs nothing.
  static GameVersionFile ReadGameVersionFile(engine::Engine& engine);

  // Forgets the cached version, as a new run would (for a second engine in the same process).
  static void Forget() { version = initversion; }
};
