/*
 * Unpacks an archive in two passes: the first turns entry names into checked relative paths and
 * collects a plan, the second writes the planned entries. Problems are thrown from any depth and
 * caught in Run, which turns them into the Error text, so no exception leaves the worker thread
 * and ends the program. Archive, entry and file handles sit in owning pointers, which release them
 * when an error unwinds the work.
 */
#include "boot/unzipper.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "boot/entry_path.h"

namespace fs = std::filesystem;

namespace {

// The output buffer of one written file: large enough that the 2048-byte copies do not each
// become a system call.
constexpr std::size_t kOutputBuffer = 1 << 16;

struct ArchiveCloser {
  // The archive is only read: discarding it frees it without trying to write anything back.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
// Serves the error paths, where the result of closing no longer matters; the normal path closes
// the file itself and checks.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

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

// Entries are reopened by index, since the normalised path may differ from the stored name and
// names may repeat.
struct PlannedEntry {
  zip_uint64_t index;
  std::string name;  // as stored, for messages
  std::string path;  // normalised, relative to Dst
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
  } catch (const std::exception& e) {
    error = e.what();
    // The manager takes an empty Error for success, so a failure must carry some text.
    if (error.empty()) error = "unpacking failed";
  } catch (...) {
    error = "unpacking failed";
  }
  // Must precede the store: in the other order the main thread could read the string while it is
  // being written.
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
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) throw UnzipError("cannot list the entries of " + Src);
  std::vector<PlannedEntry> plan;
  plan.reserve(static_cast<std::size_t>(count));
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    // Raw names: the stored bytes, which the game's packages hold as UTF-8 whether or not the
    // archive flags them so.
    const char* raw = zip_get_name(archive.get(), i, ZIP_FL_ENC_RAW);
    if (raw == nullptr) {
      throw UnzipError("cannot read the name of entry " + std::to_string(i) + " of " + Src);
    }
    const std::string name = raw;
    if (name.empty()) continue;
    std::optional<std::string> path = EntryPath::Normalise(name);
    const bool isFolder = path && path->back() == '/';
    // For "a/b.txt" this is "b.txt". Without a slash, npos + 1 wraps to 0 and the whole path is
    // taken.
    const std::string_view last =
        path ? std::string_view(*path).substr(path->rfind('/') + 1) : std::string_view{};
    // A file entry ending in the segment "." would name a folder rather than a file in it, so it
    // is refused too.
    if (!path || (!isFolder && last == ".")) {
      throw UnzipError("archive entry '" + name + "' would be written outside " + Dst);
    }
    plan.push_back({i, name, std::move(*path)});
  }

  const fs::path root(Dst);
  MakeFolder(root);
  std::vector<char> buffer(kBlockSize);
  for (const PlannedEntry& entry : plan) {
    CheckStop(stop);
    const fs::path path = root / entry.path;
    if (entry.path.back() == '/') {
      MakeFolder(path);
      continue;
    }
    // An archive may list a file without an earlier entry for its folder.
    MakeFolder(path.parent_path());
    std::error_code error;
    // Removing first creates a new file instead of writing through a link at this path. Nothing
    // there is no error; a folder that is not empty fails the job.
    fs::remove(path, error);
    if (error) throw UnzipError("cannot replace " + path.string() + ": " + error.message());

    EntryPtr in(zip_fopen_index(archive.get(), entry.index, 0));
    if (!in) {
      throw UnzipError("cannot read entry '" + entry.name + "': " + zip_strerror(archive.get()));
    }
    FilePtr out(std::fopen(path.c_str(), "wb"));
    if (!out) {
      throw UnzipError("cannot create " + path.string() + ": " +
                       std::system_category().message(errno));
    }
    // Has to come before the first write to the stream.
    std::setvbuf(out.get(), nullptr, _IOFBF, kOutputBuffer);
    for (;;) {
      // Checked for each block, so a stop request need not wait for the end of a large entry.
      CheckStop(stop);
      const zip_int64_t read = zip_fread(in.get(), buffer.data(), buffer.size());
      // libzip reports a damaged entry (a CRC mismatch) only on the last read, as -1.
      if (read < 0) {
        throw UnzipError("cannot read entry '" + entry.name + "': " + zip_file_strerror(in.get()));
      }
      if (read == 0) break;
      if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(read), out.get()) !=
          static_cast<std::size_t>(read)) {
        throw UnzipError("cannot write " + path.string() + ": " +
                         std::system_category().message(errno));
      }
      UnzipSize.fetch_add(read, std::memory_order_relaxed);
    }
    // The buffered rest is written only on closing, so a full disk may show up just here. Calling
    // release keeps FileCloser from closing the file twice.
    const int closed = std::fclose(out.release());
    if (closed != 0) {
      throw UnzipError("cannot write " + path.string() + ": " +
                       std::system_category().message(errno));
    }
  }
}
