#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/engine.h"

namespace Com::Zq::Pushfield {

// The progress files of the table's managers (Rank.json, Items.json, Quests.json under
// "<data folder>/Resources/").
//
// Writing is all or nothing: the text goes to "<file>.tmp" beside the file, which then replaces
// the file by a rename, so a crash leaves the old file or the new one, never half of one. A
// failure (a read-only folder, a full disk) is logged and leaves the old file as it was.
//
// Loading (LoadProgressTable) follows the managers' start: a missing file is created with the
// built-in table; the file is read and its whole text logged; its table replaces the built-in
// one. A file that does not parse is not thrown away: it is renamed to "<file>.corrupt" (or
// "<file>.corrupt.1", ".2", ... when that name is taken) with a warning naming the cause and the
// new name, and a fresh file with the built-in table takes its place, so the player's data can
// still be looked at and mended.

// Writes `text` to `path` through a temporary file; false (logged) on failure.
bool WriteProgressFile(engine::Log& log, const std::filesystem::path& path, std::string_view text);

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadProgressFile(const std::filesystem::path& path);

// Renames a file that does not parse out of the way; the new path, or nullopt (logged) when
// the rename fails.
std::optional<std::filesystem::path> MoveAsideProgressFile(engine::Log& log,
                                                           const std::filesystem::path& path);

// Loads the table kept in `path` as described above. `parse` is Parse*(text, &error).
template <class Table, class Parse>
Table LoadProgressTable(engine::Engine& engine, const std::filesystem::path& path, Table defaults,
                        Parse parse);

// The folder the progress files live in: the application's data folder + "/Resources".
std::filesystem::path ProgressFolder(engine::Engine& engine);

namespace progress_file_detail {
void LogText(engine::Log& log, const std::filesystem::path& path, const std::string& text);
void LogCorrupt(engine::Log& log, const std::filesystem::path& path, const std::string& error,
                const std::optional<std::filesystem::path>& aside);
void LogUnreadable(engine::Log& log, const std::filesystem::path& path);
}  // namespace progress_file_detail

template <class Table, class Parse>
Table LoadProgressTable(engine::Engine& engine, const std::filesystem::path& path, Table defaults,
                        Parse parse) {
  namespace detail = progress_file_detail;
  engine::Log& log = engine.log();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    if (!WriteProgressFile(log, path, ToJson(defaults))) return defaults;
  }
  std::optional<std::string> text = ReadProgressFile(path);
  if (!text) {
    detail::LogUnreadable(log, path);
    return defaults;
  }
  detail::LogText(log, path, *text);
  std::string error;
  if (std::optional<Table> parsed = parse(*text, &error)) return std::move(*parsed);
  std::optional<std::filesystem::path> aside = MoveAsideProgressFile(log, path);
  detail::LogCorrupt(log, path, error, aside);
  if (aside) WriteProgressFile(log, path, ToJson(defaults));
  return defaults;
}

}  // namespace Com::Zq::Pushfield
