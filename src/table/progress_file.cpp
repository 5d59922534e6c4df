/*
 * Provides the file steps that LoadProgressTable joins: reading a whole file, replacing it through
 * a temporary one, and renaming a corrupt one out of the way. Failures come back as false or
 * nullopt instead of exceptions from the filesystem calls, so the loader can fall back to its
 * defaults. The log helpers word each outcome for the loader.
 */
#include "table/progress_file.h"

#include <fstream>
#include <sstream>

#define ENGINE_LOG_DOMAIN "table"

namespace Com::Zq::Pushfield {

std::filesystem::path ProgressFolder(engine::Engine& engine) {
  return std::filesystem::path(engine.application().dataPath()) / "Resources";
}

bool WriteProgressFile(engine::Log& log, const std::filesystem::path& path, std::string_view text) {
  std::error_code ec;
  // The result is not checked here: if the folder could not be made, opening the temporary file
  // fails and the stream check below reports it.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    // The inner scope closes the stream before the rename, which Windows can refuse for a file
    // that is still open.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing pushes buffered bytes out now, so an error such as a full disk shows in the check
    // that follows.
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(temp, ec);
      ENGINE_LOG_ERROR(log, "cannot write {}: the file keeps its old content", path.string());
      return false;
    }
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    // A second error code keeps the removal from overwriting ec, whose message is logged next.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    ENGINE_LOG_ERROR(log, "cannot replace {}: {}", path.string(), ec.message());
    return false;
  }
  return true;
}

std::optional<std::string> ReadProgressFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file adds no characters and gives an empty string, not nullopt.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::optional<std::filesystem::path> MoveAsideProgressFile(engine::Log& log,
                                                           const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path aside = path;
  aside += ".corrupt";
  // For Rank.json the names tried are Rank.json.corrupt, Rank.json.corrupt.1 and so on, so earlier
  // copies are kept. exists also answers false on an error, which ends the loop and leaves the
  // rename to report the trouble.
  for (int n = 1; std::filesystem::exists(aside, ec); ++n) {
    aside = path;
    aside += ".corrupt." + std::to_string(n);
  }
  std::filesystem::rename(path, aside, ec);
  if (ec) {
    ENGINE_LOG_ERROR(log, "cannot move {} aside: {}", path.string(), ec.message());
    return std::nullopt;
  }
  return aside;
}

namespace progress_file_detail {

void LogText(engine::Log& log, const std::filesystem::path& /*path*/, const std::string& text) {
  ENGINE_LOG_INFO(log, "{}", text);
}

void LogCorrupt(engine::Log& log, const std::filesystem::path& path, const std::string& error,
                const std::optional<std::filesystem::path>& aside) {
  // The wording follows what the loader does next: it writes a new file only when the old one was
  // moved aside.
  if (aside) {
    ENGINE_LOG_WARNING(log,
                       "{} does not parse ({}): kept as {}, the built-in table is used and "
                       "written anew",
                       path.string(), error, aside->string());
  } else {
    ENGINE_LOG_WARNING(log,
                       "{} does not parse ({}): the built-in table is used, the file is left "
                       "as it is",
                       path.string(), error);
  }
}

void LogUnreadable(engine::Log& log, const std::filesystem::path& path) {
  ENGINE_LOG_ERROR(log, "cannot read {}: the built-in table is used", path.string());
}

}  // namespace progress_file_detail

}  // namespace Com::Zq::Pushfield
