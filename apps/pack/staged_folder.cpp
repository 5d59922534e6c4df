#include "apps/pack/staged_folder.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

#include "apps/pack/file_io.h"

namespace fs = std::filesystem;

namespace pack {
namespace {

// A fresh folder beside `out` named ".<name>.<kind>-XXXXXX", made as any other folder is (the
// mode the umask gives, which the finished output keeps); empty when it cannot be made.
fs::path MakeFolderBeside(const fs::path& out, std::string_view kind) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix;
    for (int i = 0; i < 6; ++i) suffix += kLetters[random() % kLetters.size()];
    const fs::path folder =
        out.parent_path() / fmt::format(".{}.{}-{}", out.filename().string(), kind, suffix);
    if (::mkdir(folder.c_str(), 0777) == 0) return folder;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

std::string Reason(int code) {
  return std::error_code(code, std::generic_category()).message();
}

}  // namespace

StagedFolder::StagedFolder(fs::path out, fs::path stage)
    : out_(std::move(out)), stage_(std::move(stage)) {}

StagedFolder::StagedFolder(StagedFolder&& other) noexcept
    : out_(std::move(other.out_)), stage_(std::move(other.stage_)) {
  other.stage_.clear();
}

StagedFolder::~StagedFolder() {
  if (stage_.empty()) return;
  std::error_code ignored;
  fs::remove_all(stage_, ignored);
}

std::optional<StagedFolder> StagedFolder::Begin(const fs::path& out, std::string_view sign,
                                                std::string_view what, std::string& error) {
  std::error_code code;
  // A link to the output folder stays a link: the folder it leads to is the one replaced.
  fs::path target = Resolved(out);
  if (target.filename().empty()) target = target.parent_path();
  if (target.filename().empty() || target == target.root_path()) {
    error = fmt::format("{}: not a usable output folder", out.string());
    return std::nullopt;
  }
  const fs::file_status status = fs::status(target, code);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) {
      error = fmt::format("{}: exists and is not a folder", out.string());
      return std::nullopt;
    }
    const bool empty = fs::is_empty(target, code);
    if (!code && !empty && !fs::exists(target / sign, code)) {
      error =
          fmt::format("{}: holds files but is not a {} (no {}); give a new or empty output folder",
                      out.string(), what, sign);
      return std::nullopt;
    }
  }
  fs::create_directories(target.parent_path(), code);
  if (code) {
    error = fmt::format("cannot create {}: {}", target.parent_path().string(), code.message());
    return std::nullopt;
  }
  fs::path stage = MakeFolderBeside(target, "partial");
  if (stage.empty()) {
    error = fmt::format("cannot create a folder beside {}: {}", out.string(), Reason(errno));
    return std::nullopt;
  }
  StagedFolder folder(target, stage);
  std::ofstream marker(stage / kIncompleteMarker, std::ios::binary);
  marker << "pusher-pack is still writing this folder, or stopped before it finished\n";
  marker.close();
  if (!marker) {
    error = fmt::format("cannot write {}", (stage / kIncompleteMarker).string());
    return std::nullopt;
  }
  return folder;
}

std::string StagedFolder::Commit() {
  std::error_code code;
  fs::remove(stage_ / kIncompleteMarker, code);
  if (code) return fmt::format("cannot finish {}: {}", stage_.string(), code.message());

  if (!fs::exists(out_, code)) {
    fs::rename(stage_, out_, code);
    if (code) {
      return fmt::format("cannot rename {} to {}: {}", stage_.string(), out_.string(),
                         code.message());
    }
    stage_.clear();
    return {};
  }
  // Swap the new folder and the earlier output in one step, then remove the earlier one from
  // the staging place. Where the file system cannot swap, the earlier output is moved aside
  // first, and back if the new one cannot take its place.
  if (::renameat2(AT_FDCWD, stage_.c_str(), AT_FDCWD, out_.c_str(), RENAME_EXCHANGE) == 0) {
    fs::remove_all(stage_, code);  // now the earlier output
    stage_.clear();
    return {};
  }
  const int swapError = errno;
  if (swapError != EINVAL && swapError != ENOSYS && swapError != ENOTSUP) {
    return fmt::format("cannot put {} in place of {}: {}", stage_.string(), out_.string(),
                       Reason(swapError));
  }
  const fs::path aside = MakeFolderBeside(out_, "old");
  if (aside.empty()) return fmt::format("cannot move {} aside: {}", out_.string(), Reason(errno));
  fs::rename(out_, aside, code);
  if (code) {
    const std::string why = code.message();
    fs::remove(aside, code);
    return fmt::format("cannot move {} aside: {}", out_.string(), why);
  }
  fs::rename(stage_, out_, code);
  if (code) {
    const std::string why = code.message();
    fs::rename(aside, out_, code);
    return fmt::format("cannot rename {} to {}: {}", stage_.string(), out_.string(), why);
  }
  stage_.clear();
  fs::remove_all(aside, code);
  return {};
}

}  // namespace pack
