#pragma once

// A change of a folder (the data directory) that is prepared aside and then committed all at
// once, so that a kill or a failed write at any moment leaves the folder as it was before or
// as it is after, never a mix.
//
// Next to the target folder T (same parent, so that every move is a rename on one file system)
// lies the staging folder "T.staging":
//   parts/    files being written, under temporary names
//   new/      complete files, at their paths relative to T
//   old/      files of T moved aside by a commit, at the same relative paths
//   journal   present only while a commit or its roll-back is under way
// The journal is a small JSON document written through "journal.temp" and a rename:
//   {"kind": "overlay" | "replace", "state": "commit" | "rollback",
//    "folders": [...], "trees": [...], "files": [...]}
// An overlay commit moves the files of new/ over T one by one, in the listed order (the
// version records are listed last), first moving a file it replaces into old/; "folders" are
// the folders it creates in T ("trees" among them are moved in whole). A replace commit renames T
// to old/ and new/ to T. Every step is a single rename, so what is done can be told from the
// folders alone: new/x present means x is not moved in yet, old/x present means the file it
// replaced is kept.
//
// Removing the journal is the moment the new version exists; old/ and the staging folder are
// removed after it. Recover, run at start before anything reads T, finishes a commit whose
// journal says "commit" (or rolls it back when a step cannot be done), ends a roll-back, and
// removes a staging folder that has no journal (an unpacking that never reached its commit).
// This holds for a killed process and for failed writes. A path that cannot be looked at, or a
// journal that cannot be read, stops the commit or the recovery with an error (the journal stays
// for the next attempt) rather than being taken for a missing one. The journal itself is flushed to
// the disk, but the staged files are not (that would cost the disk's write time for the whole
// package), so after a power loss a finished commit may find staged files the disk lost.
//
// The optional Fault hook is called at every step that writes (with the step's name) and may
// fail it by returning an errno value; tests use it to inject write failures and kills.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A write that failed; `code` is its errno value (ENOSPC for a full disk).
class StagingError : public std::runtime_error {
 public:
  StagingError(const std::string& what, int code) : std::runtime_error(what), code(code) {}
  const int code;
  bool outOfSpace() const { return OutOfSpace(code); }
  // Whether the errno value `code` says the device (or the user's quota) is full.
  static bool OutOfSpace(int code);
};

class StagedUpdate {
 public:
  using Fault = std::function<int(const char* step)>;

  enum class Recovery {
    Nothing,     // no staging folder
    Discarded,   // a staging folder without a journal was removed; T was not touched
    Finished,    // an interrupted commit was finished: T is the new version
    RolledBack,  // an interrupted commit was undone: T is the old version
  };

  explicit StagedUpdate(const std::filesystem::path& target, Fault fault = {});

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& staging() const { return staging_; }
  std::filesystem::path newTree() const { return staging_ / "new"; }
  std::filesystem::path parts() const { return staging_ / "parts"; }
  std::filesystem::path oldTree() const { return staging_ / "old"; }
  std::filesystem::path journal() const { return staging_ / "journal"; }

  // Finishes or undoes an interrupted commit into the target, or drops an unfinished staging
  // folder. Throws StagingError when the folder cannot be brought to one version (the journal
  // then stays for the next attempt).
  Recovery Recover();

  // Recovers, then makes an empty staging folder with parts/ and new/.
  void Begin();
  // Calls the fault hook for `step`; throws StagingError(what) when it fails the step.
  void Step(const char* step, const std::string& what) const;
  // Writes `content` as new/`relative` through a temporary name.
  void StageText(const std::string& relative, std::string_view content) const;
  // Moves the finished temporary `part` to new/`relative`.
  void StagePart(const std::filesystem::path& part, const std::string& relative) const;

  // Moves the staged files (paths relative to the target, in this order) over the target.
  // On a failure the commit is rolled back and the error is thrown: the target is then as it
  // was. `folders` (parents first) are folders the target lacks: each is created, or, when it
  // is also one of `trees`, its staged folder is moved in whole (one rename for all the files
  // below it, which must then hold none that has to wait for the others). A roll-back removes
  // them again.
  void CommitOverlay(const std::vector<std::string>& files,
                     const std::vector<std::string>& folders = {},
                     const std::vector<std::string>& trees = {});
  // Makes new/ the target; the old target is removed.
  void CommitReplace();

  // Removes the staging folder (after a failure before the commit, or after it).
  void Discard() const;

  // Free bytes where the staging folder is written (the nearest existing folder above it).
  std::uintmax_t FreeSpace() const;

  // Free space wanted beyond the staged files' sizes rounded up to 4 KiB blocks: 1/16 of that
  // total, plus this.
  static constexpr std::uintmax_t kSpaceMargin = 8u << 20;
  // The disk blocks a file of `size` bytes takes.
  static constexpr std::uintmax_t Blocks(std::uintmax_t size) {
    return (size + 4095) / 4096 * 4096;
  }
  // The free space staging files that take `blocks` bytes of blocks in all needs.
  static constexpr std::uintmax_t SpaceNeeded(std::uintmax_t blocks) {
    return blocks + blocks / 16 + kSpaceMargin;
  }

 private:
  struct Journal {
    std::string kind;
    std::string state;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::vector<std::string> trees;
  };

  void Commit(Journal journal);
  void WriteJournal(const Journal& journal) const;
  bool ReadJournal(Journal& journal) const;
  void RemoveJournal() const;
  // Does the moves of the commit and removes the journal: the new version then exists.
  void Finish(const Journal& journal) const;
  void FinishOverlay(const Journal& journal) const;
  void RollBackOverlay(const Journal& journal) const;
  void FinishReplace() const;
  void RollBackReplace() const;
  // Marks the journal as a roll-back (unless it is one already), undoes the moves, and removes
  // the journal and the staging folder.
  void RollBack(Journal& journal) const;
  // Runs `forward`; when it fails, marks the journal as a roll-back and undoes.
  Recovery Resolve(Journal journal, bool forward);
  void Rename(const std::filesystem::path& from, const std::filesystem::path& to,
              const char* step) const;

  std::filesystem::path target_;
  std::filesystem::path staging_;
  Fault fault_;
};
