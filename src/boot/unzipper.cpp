#include "boot/unzipper.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "boot/entry_path.h"

namespace fs = std::filesystem;

namespace {

// The output buffer of one written file: large enough that the 2048-byte copies do not each
// become a system call.
constexpr std::size_t kOutputBuffer = 1 << 16;

// The cores this process may run on: its affinity mask, which a container or `taskset` may
// narrow below the machine's count.
unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    if (const int count = CPU_COUNT(&set); count > 0) return static_cast<unsigned>(count);
  }
  return std::thread::hardware_concurrency();
}

struct ArchiveCloser {
  // The archive is only read: discarding it frees it without trying to write anything back.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

class UnzipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failed open leaves no archive to ask, so a temporary error object is built from the code. The
// text is copied before zip_error_fini releases it.
std::string OpenErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

struct PlannedEntry {
  zip_uint64_t index;
  std::string name;  // as stored, for messages
  std::string path;  // normalised, relative to Dst; a folder ends in "/"
  std::uint64_t size = 0;
  bool folder() const { return path.back() == '/'; }
};

// Throws, so that a cancelled job leaves by the same way as a failed one and ends up with an
// Error.
void CheckStop(const std::stop_token& stop) {
  if (stop.stop_requested()) throw UnzipError("unpacking was cancelled");
}

void MakeFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw UnzipError("cannot create " + folder.string() + ": " + error.message());
}

std::string Megabytes(std::uintmax_t bytes) {
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      point = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// The entries' paths in the order of the archive, a later entry of the same path replacing an
// earlier one.
std::vector<PlannedEntry> Plan(zip_t* archive, const std::string& src, const std::string& dst) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) throw UnzipError("cannot list the entries of " + src);
  std::vector<PlannedEntry> plan;
  plan.reserve(static_cast<std::size_t>(count));
  std::unordered_map<std::string, std::size_t> byPath;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    // Raw names: the stored bytes, which the game's packages hold as UTF-8 whether or not the
    // archive flags them so.
    const char* raw = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
    if (raw == nullptr) {
      throw UnzipError("cannot read the name of entry " + std::to_string(i) + " of " + src);
    }
    const std::string name = raw;
    if (name.empty()) continue;
    // The journal of the commit records every name, as text.
    if (!IsUtf8(name)) {
      throw UnzipError("archive entry " + std::to_string(i) + " of " + src +
                       " has a name that is not UTF-8");
    }
    std::optional<std::string> path = EntryPath::Normalise(name);
    const bool isFolder = path && path->back() == '/';
    const std::string_view last =
        path ? std::string_view(*path).substr(path->rfind('/') + 1) : std::string_view{};
    if (!path || (!isFolder && last == ".")) {
      throw UnzipError("archive entry '" + name + "' would be written outside " + dst);
    }
    std::string normal = fs::path(*path).lexically_normal().generic_string();
    if (normal.empty() || normal == "." || normal == "./") continue;  // the destination itself
    if (normal.starts_with("./")) normal.erase(0, 2);
    if (isFolder && normal.back() != '/') normal += '/';
    zip_stat_t stat;
    zip_stat_init(&stat);
    std::uint64_t size = 0;
    if (zip_stat_index(archive, i, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
      size = stat.size;
    }
    if (const auto it = byPath.find(normal); it != byPath.end()) {
      plan[it->second].path.clear();  // replaced by this one
    }
    byPath[normal] = plan.size();
    plan.push_back({i, name, std::move(normal), size});
  }
  std::erase_if(plan, [](const PlannedEntry& entry) { return entry.path.empty(); });
  return plan;
}

// A file entry where Dst holds a folder, or a folder needed where Dst holds a file, cannot be
// committed: found before anything is written. Returns the folders below Dst the commit makes,
// parents first.
std::vector<std::string> CheckLayout(const fs::path& root, const std::vector<std::string>& files,
                                     const std::vector<std::string>& folders) {
  std::vector<std::string> missing;
  std::unordered_map<std::string, bool> known;  // folder -> exists
  const auto needFolder = [&](const std::string& folder) {
    if (known.count(folder) != 0) return;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(root / folder, error);
    if (fs::exists(status) && !fs::is_directory(status)) {
      throw UnzipError("cannot create " + (root / folder).string() + ": a file is in its place");
    }
    known[folder] = fs::exists(status);
    if (!fs::exists(status)) missing.push_back(folder);
  };
  const auto needParents = [&](const std::string& path) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos && slash + 1 < path.size();
         slash = path.find('/', slash + 1)) {
      needFolder(path.substr(0, slash));
    }
  };
  for (const std::string& folder : folders) {
    needParents(folder);
    needFolder(folder.substr(0, folder.size() - 1));
  }
  for (const std::string& file : files) {
    needParents(file);
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(root / file, error))) {
      throw UnzipError("cannot replace " + (root / file).string() + ": a folder is in its place");
    }
  }
  return missing;
}

// The first failure of the workers, which stops the others.
class FirstFailure {
 public:
  void Set(std::string what, int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_.exchange(true)) return;
    what_ = std::move(what);
    code_ = code;
  }
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  // Rethrows it on the calling thread (after every worker has ended).
  void Throw() const {
    if (!failed_.load()) return;
    if (code_ != 0) throw StagingError(what_, code_);
    throw UnzipError(what_);
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> failed_{false};
  std::string what_;
  int code_ = 0;
};

// Writes a file through a buffer, each write through the fault hook.
class PartFile {
 public:
  PartFile(const fs::path& path, const StagedUpdate& update, std::string what)
      : path_(path), update_(update), what_(std::move(what)) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) Throw(errno);
    buffer_.reserve(kOutputBuffer);
  }
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  void Append(const char* data, std::size_t size) {
    if (buffer_.size() + size > kOutputBuffer) Drain();
    buffer_.insert(buffer_.end(), data, data + size);
  }
  void Close() {
    Drain();
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) Throw(errno);
  }

 private:
  void Drain() {
    if (buffer_.empty()) return;
    update_.Step("write", what_);
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) Throw(wrote < 0 ? errno : EIO);
      done += static_cast<std::size_t>(wrote);
    }
    buffer_.clear();
  }
  [[noreturn]] void Throw(int code) const {
    throw StagingError(what_ + ": " + std::system_category().message(code), code);
  }

  fs::path path_;
  const StagedUpdate& update_;
  std::string what_;
  int fd_ = -1;
  std::vector<char> buffer_;
};

// The temporary name of an entry: hidden, beside its staged path, and no planned path.
fs::path TempName(const fs::path& tree, const PlannedEntry& entry,
                  const std::unordered_set<std::string>& planned) {
  const fs::path path(entry.path);
  std::string name = "." + path.filename().string() + ".~" + std::to_string(entry.index);
  const fs::path parent = path.parent_path();
  while (planned.count((parent / name).generic_string()) != 0) name += '~';
  return tree / parent / name;
}

// Unpacks the file entries into the staging folder on up to kMaxWorkers threads (the calling
// one among them), each reading the archive through its own handle.
void StageEntries(zip_t* own, const std::string& src, const std::string& dst,
                  const StagedUpdate& update, const std::vector<const PlannedEntry*>& work,
                  const std::stop_token& stop, std::atomic<std::int64_t>& unzipSize) {
  // The staged tree's folders first, so that the workers only write files.
  std::vector<std::string> parents;
  for (const PlannedEntry* entry : work) {
    parents.push_back(fs::path(entry->path).parent_path().generic_string());
  }
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  for (const std::string& parent : parents) MakeFolder(update.newTree() / parent);

  std::unordered_set<std::string> planned;
  for (const PlannedEntry* entry : work) planned.insert(entry->path);

  // Largest first, so that no worker is left with a big entry at the end.
  std::vector<const PlannedEntry*> queue = work;
  std::stable_sort(queue.begin(), queue.end(),
                   [](const auto* a, const auto* b) { return a->size > b->size; });
  std::atomic<std::size_t> next{0};
  FirstFailure failure;
  const auto worker = [&](zip_t* archive) {
    try {
      std::vector<char> buffer(Unzipper::kBlockSize);
      for (std::size_t k = next.fetch_add(1); k < queue.size() && !failure.failed();
           k = next.fetch_add(1)) {
        CheckStop(stop);
        const PlannedEntry& entry = *queue[k];
        EntryPtr in(zip_fopen_index(archive, entry.index, 0));
        if (!in) {
          throw UnzipError("cannot read entry '" + entry.name + "': " + zip_strerror(archive));
        }
        // Beside its staged path, so that the rename stays inside one folder (renames across
        // folders take a lock of the whole file system and would queue the workers).
        const fs::path part = TempName(update.newTree(), entry, planned);
        PartFile out(part, update, "cannot write " + (fs::path(dst) / entry.path).string());
        for (;;) {
          CheckStop(stop);
          const zip_int64_t read = zip_fread(in.get(), buffer.data(), buffer.size());
          // libzip reports a damaged entry (a CRC mismatch) only on the last read, as -1.
          if (read < 0) {
            throw UnzipError("cannot read entry '" + entry.name +
                             "': " + zip_file_strerror(in.get()));
          }
          if (read == 0) break;
          out.Append(buffer.data(), static_cast<std::size_t>(read));
          unzipSize.fetch_add(read, std::memory_order_relaxed);
        }
        out.Close();
        update.StagePart(part, entry.path);
      }
    } catch (const StagingError& e) {
      failure.Set(e.what(), e.code);
    } catch (const std::exception& e) {
      failure.Set(e.what(), 0);
    }
  };
  const unsigned hardware = std::max(2u, UsableCores());
  const auto count = static_cast<unsigned>(
      std::clamp<std::size_t>(queue.size(), 1, std::min(Unzipper::kMaxWorkers, hardware)));
  // Each worker reads through a handle of its own (a handle is not shared between threads).
  // They are opened here, one after another: opening reads the entries' times through the C
  // library's time zone state, which is not meant to be set up by several threads at once.
  std::vector<ArchivePtr> archives;
  for (unsigned i = 1; i < count; ++i) {
    int code = 0;
    archives.emplace_back(zip_open(src.c_str(), ZIP_RDONLY, &code));
    if (!archives.back()) throw UnzipError("cannot open " + src + ": " + OpenErrorText(code));
  }
  {
    std::vector<std::jthread> helpers;
    for (const ArchivePtr& archive : archives) {
      helpers.emplace_back([&worker, handle = archive.get()] { worker(handle); });
    }
    worker(own);
  }
  failure.Throw();
}

}  // namespace

Unzipper::Unzipper(std::string src, std::string dst, SuccessCallback onSuccess, FailCallback onFail,
                   UpdateCallback onUpdate)
    : Src(std::move(src)),
      Dst(std::move(dst)),
      OnSuccess(std::move(onSuccess)),
      OnFail(std::move(onFail)),
      OnUpdate(std::move(onUpdate)) {}

// Joins while the members still exist, because the worker writes to them through this.
Unzipper::~Unzipper() {
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

void Unzipper::Start() {
  // The Complete test covers a job that was already joined or was run directly, where worker_ is
  // not joinable.
  if (worker_.joinable() || Complete.load(std::memory_order_acquire)) return;
  worker_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

void Unzipper::Join() {
  if (worker_.joinable()) worker_.join();
}

void Unzipper::Run(std::stop_token stop) {
  std::string error;
  try {
    Extract(stop);
  } catch (const StagingError& e) {
    error = e.what();
    if (e.outOfSpace()) OutOfSpace = true;
  } catch (const std::exception& e) {
    error = e.what();
    if (error.empty()) error = "unpacking failed";
  } catch (...) {
    error = "unpacking failed";
  }
  if (OutOfSpace && !error.starts_with(kNoSpace)) error = std::string(kNoSpace) + ": " + error;
  Error = std::move(error);
  Complete.store(true, std::memory_order_release);
}

void Unzipper::Extract(const std::stop_token& stop) {
  int code = 0;
  ArchivePtr archive(zip_open(Src.c_str(), ZIP_RDONLY, &code));
  if (!archive) throw UnzipError("cannot open " + Src + ": " + OpenErrorText(code));
  std::error_code sizeError;
  const std::uintmax_t length = fs::file_size(Src, sizeError);
  if (sizeError) throw UnzipError("cannot read the size of " + Src + ": " + sizeError.message());
  // floor(length x 1.5), in integers so that large files stay exact.
  TotalZipSize.store(static_cast<std::int64_t>(length + length / 2), std::memory_order_relaxed);

  // Every name is checked before the first byte is written.
  const std::vector<PlannedEntry> plan = Plan(archive.get(), Src, Dst);

  StagedUpdate update(Dst, Fault);
  update.Recover();

  // The commit order: the archive's, with the records last.
  std::vector<std::string> order;
  std::vector<std::string> folders;
  std::vector<const PlannedEntry*> work;
  for (const PlannedEntry& entry : plan) {
    if (entry.folder()) {
      folders.push_back(entry.path);
      continue;
    }
    work.push_back(&entry);
    if (std::find(LastRecords.entries.begin(), LastRecords.entries.end(), entry.path) ==
        LastRecords.entries.end()) {
      order.push_back(entry.path);
    }
  }
  for (const std::string& record : LastRecords.entries) {
    if (std::any_of(work.begin(), work.end(), [&](auto* e) { return e->path == record; })) {
      order.push_back(record);
    }
  }
  for (const auto& [path, content] : LastRecords.files) {
    std::erase(order, path);
    order.push_back(path);
  }
  const fs::path root = update.target();
  const std::vector<std::string> missing = CheckLayout(root, order, folders);

  std::uintmax_t blocks = 0;
  for (const PlannedEntry* entry : work) blocks += StagedUpdate::Blocks(entry->size);
  for (const auto& [path, content] : LastRecords.files)
    blocks += StagedUpdate::Blocks(content.size());
  const std::uintmax_t needed = StagedUpdate::SpaceNeeded(blocks);
  const std::uintmax_t free = FreeSpaceProbe ? FreeSpaceProbe() : update.FreeSpace();
  if (free < needed) {
    OutOfSpace = true;
    throw UnzipError(std::string(kNoSpace) + " to unpack " + Src + ": it needs " +
                     Megabytes(needed) + " next to " + root.string() + ", " + Megabytes(free) +
                     " are free");
  }

  CheckStop(stop);
  update.Begin();
  try {
    StageEntries(archive.get(), Src, Dst, update, work, stop, UnzipSize);
    for (const auto& [path, content] : LastRecords.files) update.StageText(path, content);
    CheckStop(stop);
    MakeFolder(root);
  } catch (...) {
    update.Discard();
    throw;
  }
  // A missing folder whose parent is there is moved in whole, unless a record lies below it.
  std::vector<std::string> trees;
  const std::unordered_set<std::string> missingSet(missing.begin(), missing.end());
  for (const std::string& folder : missing) {
    const std::string parent = fs::path(folder).parent_path().generic_string();
    if (!parent.empty() && missingSet.count(parent) != 0) continue;
    const std::string prefix = folder + "/";
    const auto below = [&](const std::string& path) { return path.starts_with(prefix); };
    if (std::any_of(LastRecords.entries.begin(), LastRecords.entries.end(), below) ||
        std::any_of(LastRecords.files.begin(), LastRecords.files.end(),
                    [&](const auto& file) { return below(file.first); })) {
      continue;
    }
    trees.push_back(folder);
  }
  // Past this point the job is not cancelled: the commit is a few renames.
  update.CommitOverlay(order, missing, trees);
}
