#pragma once

// The first startup task: copies the packaged resources listed in "files.txt" into the data
// directory after an application update, or when the stored resources are older than the
// packaged ones.
//
// Start decides: outside debug mode and when started from the loading scene, the extraction
// runs when CheckIfMainVersionChanged() or the local resource version is below the packaged one;
// otherwise the tips are loaded and the task is skipped.
//
// The extraction runs as a routine on the GameManager's object, one file per frame:
//   1. the data directory is deleted with everything below it (earlier downloads included) and
//      made again;
//   2. "files.txt" is fetched from the packaged content into the data directory;
//   3. each manifest line names a file by the part before its first "|" (the whole line when
//      there is none); the file is fetched to the same relative path, with the progress
//      index x 100 / line count reported before it; blank lines are ignored, a trailing "\r" is
//      dropped;
//   4. "game.version" is written with the application version and the progress reaches 100;
//   5. 0.1 s later the tips are loaded and the task is finished.
// A fetch reads through a web request on Android (inside the application package) and on the
// iPhone ("file://" put in front of the path), and copies the file elsewhere. A fetch that fails
// (a request error, a missing package entry, a failed copy or write) and a manifest line that
// names a path outside the data directory stop the extraction: the error dialog offers a retry,
// which starts the whole extraction again from step 1.

#include <memory>
#include <string>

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

  explicit ExtractResource(GameStartupWorkflow& workflow);
  ~ExtractResource() override;

  void Start() override;
  void Tick() override;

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
  // Fetches `source` (a packaged-content location) to the file `target`; on failure `error`
  // says why and nothing is written as if it were the file.
  engine::Routine Fetch(std::string source, std::string target, std::string& error);
  // Logs the failure and shows the error dialog whose button starts the extraction again.
  void Fail(const std::string& why);

  // Dialog actions may outlive the task; they hold this weakly and do nothing once it is gone.
  std::shared_ptr<ExtractResource*> self_;
};
