#pragma once

// The first startup task: copies the packaged resources listed in "files.txt" into the data
// directory after an application update, or when the stored resources are older than the
// packaged ones.
//
// Start decides: outside debug mode and when started from the loading scene, the extraction
// runs when CheckIfMainVersionChanged() or the local resource version is below the packaged one;
// otherwise the tips are loaded and the task is skipped.
//
// The extraction runs as a routine on the GameManager's object, one file per frame, into a
// staging folder next to the data directory (StagedUpdate), each file through a temporary name:
//   1. "files.txt" is fetched from the packaged content;
//   2. each manifest line names a file by the part before its first "|" (the whole line when
//      there is none); blank lines are ignored, a trailing "\r" is dropped; the free space is
//      checked against the listed files' sizes with a margin (where they can be measured);
//   3. each file is fetched to the same relative path, with the progress
//      index x 100 / line count reported before it;
//   4. "game.version" is staged with the application version, and the staged folder replaces
//      the data directory (earlier downloads go with it) in one journaled commit; the progress
//      reaches 100;
//   5. 0.1 s later the tips are loaded and the task is finished.
// Until step 4 the data directory is not touched; a kill at any point leaves the old one or the
// new one whole, and the next start finishes or undoes an interrupted commit.
// A fetch reads through a web request on Android (inside the application package) and on the
// iPhone ("file://" put in front of the path), and copies the file elsewhere. A fetch that fails
// (a request error, a missing package entry, a failed copy or write) and a manifest line that
// names a path outside the data directory stop the extraction: the error dialog offers a retry,
// which starts the whole extraction again from step 1. Not enough space (found by the check or
// by a write) shows kNoSpaceError instead, with the same retry.

#include <cstdint>
#include <memory>
#include <string>

#include "boot/staged_update.h"
#include "boot/startup_task.h"
#include "platform/core/routine.h"

namespace engine {
class Engine;
}  // namespace engine

class ExtractResource : public StartupTask {
 public:
  // The text of the error dialog when the extraction fails.
  static constexpr const char* kExtractError =
      "An error happens when preparing the game files. Please retry.";
  // The text of the error dialog when the device lacks the space for the game files.
  static constexpr const char* kNoSpaceError =
      "Not enough free storage to prepare the game files. Please free some space and retry.";
  // Free space wanted beyond the files' sizes rounded up to 4 KiB blocks: 1/16 of that, plus
  // this.
  static constexpr std::uintmax_t kSpaceMargin = StagedUpdate::kSpaceMargin;

  explicit ExtractResource(GameStartupWorkflow& workflow);
  ~ExtractResource() override;

  void Start() override;
  void Tick() override;

  // Test seam, set before the extraction starts: the fault hook of its staging and commit.
  StagedUpdate::Fault Fault;

  // The data directory joined with "game.version".
  static std::string GetVersionFilePath(engine::Engine& engine);
  // Replaces "game.version" with the application version string as its whole content. The text
  // goes to a temporary name first and is renamed over the file, so a crash leaves the old file
  // or the new one, never half of one. False (with an error line) when it cannot be written.
  static bool SaveCurrentApplicationVersion(engine::Engine& engine);
  // True when "game.version" holds another text than the application version. A missing file
  // is a first installation and counts as unchanged; an unreadable one counts as changed.
  static bool CheckIfMainVersionChanged(engine::Engine& engine);

 private:
  engine::Engine& engine() const;
  engine::Routine Extract();
  // Fetches `source` (a packaged-content location) into the staging folder as `relative`; on
  // failure `error` says why (`code` is the errno value of a failed write, else 0) and nothing
  // is staged.
  engine::Routine Fetch(std::string source, const StagedUpdate& update, std::string relative,
                        std::string& error, int& code);
  // Logs the failure and shows the error dialog whose button starts the extraction again.
  void Fail(const std::string& why, bool outOfSpace = false);

  // Dialog actions may outlive the task; they hold this weakly and do nothing once it is gone.
  std::shared_ptr<ExtractResource*> self_;
};
