#pragma once

// An output folder that is built beside its place and moved there whole once it is complete, so
// that a failed or interrupted build never leaves a folder that looks finished. An earlier
// output in that place is replaced in one step; anything else in the way is refused, so that no
// folder of the user's is ever removed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pack {

// The file a staging folder holds until it is moved into place. A folder holding it is a build
// that never completed.
inline constexpr const char* kIncompleteMarker = ".pusher-pack-incomplete";

class StagedFolder {
 public:
  // Checks that `out` may be written: missing, an empty folder, or an earlier output, told by
  // the file `sign` it holds (`what` names that kind of folder in the message). Then creates
  // the staging folder ".<name>.partial-XXXXXX" beside it, holding kIncompleteMarker. nullopt
  // with `error` set when `out` is in the way or the folder cannot be created.
  static std::optional<StagedFolder> Begin(const std::filesystem::path& out, std::string_view sign,
                                           std::string_view what, std::string& error);

  StagedFolder(StagedFolder&& other) noexcept;
  StagedFolder& operator=(StagedFolder&&) = delete;
  StagedFolder(const StagedFolder&) = delete;
  StagedFolder& operator=(const StagedFolder&) = delete;
  // Removes the staging folder unless it was moved into place.
  ~StagedFolder();

  // Where to write the output.
  const std::filesystem::path& path() const { return stage_; }

  // Removes the marker and puts the folder in place of the output, replacing an earlier one.
  // Empty on success, else the reason (the staging folder is then removed).
  std::string Commit();

 private:
  StagedFolder(std::filesystem::path out, std::filesystem::path stage);

  std::filesystem::path out_;    // the output, its links resolved
  std::filesystem::path stage_;  // empty once moved into place or handed on
};

}  // namespace pack
