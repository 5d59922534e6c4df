#include "boot/staged_update.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kJournalKind = "kind";

std::string Describe(int code) {
  return std::system_category().message(code);
}

// Whether `path` is there (a link counts as itself). Every step of a commit and of its roll-back
// is chosen by what is there, so a query that fails for another reason than a missing path
// throws: taken for "absent", it would move a kept file into the staging folder that is then
// removed.
bool Exists(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error && error != std::errc::no_such_file_or_directory &&
      error != std::errc::not_a_directory) {
    throw StagingError("cannot look at " + path.string() + ": " + error.message(), error.value());
  }
  return fs::exists(status);
}

// The same, for clean-up that may not throw: a path that cannot be looked at counts as there.
bool MayExist(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return fs::exists(status) || (error && error != std::errc::no_such_file_or_directory &&
                                error != std::errc::not_a_directory);
}

fs::path Normalised(const fs::path& target) {
  fs::path path = target.lexically_normal();
  if (path.filename().empty() && path.has_parent_path()) path = path.parent_path();
  return path;
}

// The nearest folder at or above `path` that exists.
fs::path ExistingFolder(fs::path path) {
  std::error_code ignored;
  while (!path.empty() && !fs::is_directory(path, ignored)) {
    if (!path.has_parent_path() || path.parent_path() == path) break;
    path = path.parent_path();
  }
  return path.empty() ? fs::path(".") : path;
}

// A file written, and with `flush` also flushed to the disk before it is closed.
void WriteFile(const fs::path& file, std::string_view content, bool flush) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int code = errno;
    throw StagingError("cannot create " + file.string() + ": " + Describe(code), code);
  }
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int code = wrote < 0 ? errno : EIO;
      ::close(fd);
      throw StagingError("cannot write " + file.string() + ": " + Describe(code), code);
    }
    done += static_cast<std::size_t>(wrote);
  }
  const int synced = flush ? ::fsync(fd) : 0;
  const int syncCode = errno;
  if (::close(fd) != 0 || synced != 0) {
    const int code = synced != 0 ? syncCode : errno;
    throw StagingError("cannot write " + file.string() + ": " + Describe(code), code);
  }
}

// The whole of a file; a file that cannot be opened or read throws.
std::string ReadFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    throw StagingError("cannot read " + file.string() + ": " + Describe(code), code);
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int code = errno;
      ::close(fd);
      throw StagingError("cannot read " + file.string() + ": " + Describe(code), code);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Every regular file below `root`, relative, sorted (the order of a journal that is lost).
std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error))
      files.push_back(fs::relative(it->path(), root).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

bool StagingError::OutOfSpace(int code) {
  return code == ENOSPC || code == EDQUOT;
}

StagedUpdate::StagedUpdate(const fs::path& target, Fault fault)
    : target_(Normalised(target)),
      staging_(target_.parent_path() / (target_.filename().string() + ".staging")),
      fault_(std::move(fault)) {}

void StagedUpdate::Step(const char* step, const std::string& what) const {
  if (!fault_) return;
  if (const int code = fault_(step); code != 0) {
    throw StagingError(what + ": " + Describe(code), code);
  }
}

void StagedUpdate::Rename(const fs::path& from, const fs::path& to, const char* step) const {
  const std::string what = "cannot move " + from.string() + " to " + to.string();
  Step(step, what);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int code = errno;
    throw StagingError(what + ": " + Describe(code), code);
  }
}

std::uintmax_t StagedUpdate::FreeSpace() const {
  std::error_code error;
  const fs::space_info space = fs::space(ExistingFolder(staging_), error);
  return error ? 0 : space.available;
}

void StagedUpdate::WriteJournal(const Journal& journal) const {
  Step("journal", "cannot write " + this->journal().string());
  const nlohmann::json document = {{kJournalKind, journal.kind},
                                   {"state", journal.state},
                                   {"folders", journal.folders},
                                   {"trees", journal.trees},
                                   {"files", journal.files}};
  std::string text;
  try {
    text = document.dump();
  } catch (const nlohmann::json::exception& e) {
    throw StagingError("cannot record the commit in " + this->journal().string() + ": " + e.what(),
                       0);
  }
  const fs::path temp = staging_ / "journal.temp";
  WriteFile(temp, text, true);
  Rename(temp, this->journal(), "journal");
  SyncFolder(staging_);
}

bool StagedUpdate::ReadJournal(Journal& journal) const {
  // A journal that cannot be read is not a damaged one: going on by guess could push a roll-back
  // forward, so the error is thrown and the journal stays for the next attempt.
  const std::string text = ReadFile(this->journal());
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return false;
  try {
    journal.kind = document.at(kJournalKind).get<std::string>();
    journal.state = document.at("state").get<std::string>();
    journal.folders = document.at("folders").get<std::vector<std::string>>();
    journal.files = document.at("files").get<std::vector<std::string>>();
    journal.trees = document.at("trees").get<std::vector<std::string>>();
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  return (journal.kind == "overlay" || journal.kind == "replace") &&
         (journal.state == "commit" || journal.state == "rollback");
}

void StagedUpdate::RemoveJournal() const {
  Step("done", "cannot remove " + journal().string());
  if (::unlink(journal().c_str()) != 0 && errno != ENOENT) {
    const int code = errno;
    throw StagingError("cannot remove " + journal().string() + ": " + Describe(code), code);
  }
  SyncFolder(staging_);
}

void StagedUpdate::Discard() const {
  if (!MayExist(staging_)) return;
  // Leftovers do no harm (they are removed at the next start), so the hook cannot fail this.
  if (fault_) fault_("cleanup");
  std::error_code ignored;
  fs::remove_all(staging_, ignored);
}

StagedUpdate::Recovery StagedUpdate::Recover() {
  if (!Exists(staging_)) return Recovery::Nothing;
  if (!Exists(journal())) {
    Discard();
    return Recovery::Discarded;
  }
  Journal journal;
  if (!ReadJournal(journal)) {
    // Written through a rename, a journal is whole or missing; an unreadable one was damaged
    // from outside. The staged files are complete, so the commit goes on over what is there.
    journal = {"overlay", "commit", {}, FilesBelow(newTree()), {}};
  }
  const bool forward = journal.state == "commit";
  return Resolve(std::move(journal), forward);
}

StagedUpdate::Recovery StagedUpdate::Resolve(Journal journal, bool forward) {
  if (forward) {
    try {
      Finish(journal);
      Discard();
      return Recovery::Finished;
    } catch (const StagingError&) {
      // A step of the commit cannot be done: the moves are undone instead.
    }
  }
  RollBack(journal);
  return Recovery::RolledBack;
}

void StagedUpdate::RollBack(Journal& journal) const {
  if (journal.state != "rollback") {
    journal.state = "rollback";
    WriteJournal(journal);
  }
  if (journal.kind == "replace") {
    RollBackReplace();
  } else {
    RollBackOverlay(journal);
  }
  RemoveJournal();
  Discard();
}

void StagedUpdate::Begin() {
  Recover();
  Discard();
  std::error_code error;
  fs::create_directories(parts(), error);
  if (!error) fs::create_directories(newTree(), error);
  if (error) {
    throw StagingError("cannot create " + staging_.string() + ": " + error.message(),
                       error.value());
  }
}

void StagedUpdate::StageText(const std::string& relative, std::string_view content) const {
  const fs::path part = parts() / ("text-" + std::to_string(std::hash<std::string>{}(relative)));
  Step("write", "cannot write " + part.string());
  WriteFile(part, content, false);
  StagePart(part, relative);
}

void StagedUpdate::StagePart(const fs::path& part, const std::string& relative) const {
  const fs::path target = newTree() / relative;
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) {
    throw StagingError("cannot create " + target.parent_path().string() + ": " + error.message(),
                       error.value());
  }
  Rename(part, target, "stage");
}

void StagedUpdate::CommitOverlay(const std::vector<std::string>& files,
                                 const std::vector<std::string>& folders,
                                 const std::vector<std::string>& trees) {
  Commit({"overlay", "commit", folders, files, trees});
}

void StagedUpdate::CommitReplace() {
  Commit({"replace", "commit", {}, {}, {}});
}

void StagedUpdate::Commit(Journal journal) {
  try {
    WriteJournal(journal);
  } catch (const StagingError&) {
    Discard();  // nothing was moved yet
    throw;
  }
  try {
    Finish(journal);
  } catch (const StagingError&) {
    // Undone at once; when that fails too, its error is thrown and the journal stays for the
    // next start.
    RollBack(journal);
    throw;
  }
  Discard();
}

void StagedUpdate::Finish(const Journal& journal) const {
  if (journal.kind == "replace") {
    FinishReplace();
  } else {
    FinishOverlay(journal);
  }
  RemoveJournal();
}

void StagedUpdate::FinishOverlay(const Journal& journal) const {
  for (const std::string& folder : journal.folders) {
    const fs::path path = target_ / folder;
    if (std::find(journal.trees.begin(), journal.trees.end(), folder) != journal.trees.end() &&
        Exists(newTree() / folder)) {
      Rename(newTree() / folder, path, "move");
      continue;
    }
    Step("folder", "cannot create " + path.string());
    std::error_code error;
    fs::create_directory(path, error);
    if (error) {
      throw StagingError("cannot create " + path.string() + ": " + error.message(), error.value());
    }
  }
  for (const std::string& file : journal.files) {
    const fs::path staged = newTree() / file;
    if (!Exists(staged)) continue;  // moved in before an interruption
    const fs::path path = target_ / file;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::is_directory(status)) {
      throw StagingError("cannot replace " + path.string() + ": a folder is in its place", EISDIR);
    }
    if (fs::exists(status)) {
      const fs::path aside = oldTree() / file;
      fs::create_directories(aside.parent_path(), error);
      if (error) {
        throw StagingError("cannot create " + aside.parent_path().string() + ": " + error.message(),
                           error.value());
      }
      Rename(path, aside, "aside");
    }
    Rename(staged, path, "move");
  }
}

void StagedUpdate::RollBackOverlay(const Journal& journal) const {
  // Each file goes back to the staging folder before the one it replaced returns, so that a
  // roll-back interrupted in turn is told apart from a commit that never reached the file.
  for (auto it = journal.files.rbegin(); it != journal.files.rend(); ++it) {
    const fs::path staged = newTree() / *it;
    const fs::path path = target_ / *it;
    const fs::path aside = oldTree() / *it;
    if (!Exists(staged) && Exists(path)) {
      std::error_code error;
      fs::create_directories(staged.parent_path(), error);  // gone when its tree moved in
      Rename(path, staged, "restore");
    }
    if (Exists(aside)) Rename(aside, path, "restore");
  }
  for (auto it = journal.folders.rbegin(); it != journal.folders.rend(); ++it) {
    std::error_code ignored;
    fs::remove(target_ / *it, ignored);  // only when empty: other files may have come since
  }
}

void StagedUpdate::FinishReplace() const {
  if (!Exists(newTree())) return;  // moved in before an interruption
  if (Exists(target_)) {
    if (Exists(oldTree())) {
      // The target was made again (empty) after it was moved aside.
      std::error_code error;
      if (!fs::remove(target_, error)) {
        throw StagingError("cannot replace " + target_.string() + ": it was made again", EEXIST);
      }
    } else {
      Rename(target_, oldTree(), "aside");
    }
  }
  Rename(newTree(), target_, "move");
}

void StagedUpdate::RollBackReplace() const {
  if (!Exists(newTree()) && Exists(target_)) Rename(target_, newTree(), "restore");
  if (Exists(oldTree()) && !Exists(target_)) Rename(oldTree(), target_, "restore");
}
