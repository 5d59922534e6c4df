/*
 * Reads and writes whole files, compares paths and lists the files below a folder, handing file
 * system errors back as values or message text. FilesBelow starts a Walk at the canonical root;
 * the walk calls itself for each subfolder, follows links only while IsWithin finds their target
 * under that root, and adds to the caller's error list without stopping.
 */
#include "apps/pack/file_io.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace pack {

// An empty file gives an empty vector; nullopt is kept for failure, so callers must test the
// optional and not the size.
std::optional<std::vector<std::uint8_t>> ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string WriteAll(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::error_code error;
  // A bare file name has no parent, and an empty path is not a folder that can be made.
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);
  if (error)
    return fmt::format("cannot create {}: {}", file.parent_path().string(), error.message());
  // Written beside the target so that the rename stays within one folder. Until then an existing
  // target is untouched, so a failed write does not damage it.
  const fs::path temp = file.string() + ".temp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the last buffered bytes, so a full disk may show only here; the stream is
    // tested afterwards for that reason.
    out.close();
    if (!out) {
      fs::remove(temp, error);
      return fmt::format("cannot write {}", temp.string());
    }
  }
  fs::rename(temp, file, error);
  if (error) {
    // Saved first, because the remove below overwrites error.
    const std::string why = error.message();
    fs::remove(temp, error);
    return fmt::format("cannot rename {} to {}: {}", temp.string(), file.string(), why);
  }
  return {};
}

fs::path Resolved(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  // Accepts a path whose tail does not exist yet, such as a new output folder: links are resolved
  // in the part that exists.
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

bool IsWithin(const fs::path& outer, const fs::path& inner) {
  // Compares whole elements, so "/out" holds "/out/a" and itself but not "/output". Nothing is
  // looked up on disk; links and ".." must be resolved beforehand.
  const auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  // A trailing separator leaves an empty last element on `outer`.
  return o == outer.end() || (std::next(o) == outer.end() && o->empty());
}

namespace {

// One walk below a canonical top folder. `chain` holds the canonical folders being walked, so
// that a link back to one of them is caught instead of walked for ever.
struct Walk {
  const fs::path& top;
  const fs::path& shownRoot;  // the root as the caller named it, for the messages
  std::vector<std::string>& files;
  std::vector<std::string>& errors;
  std::vector<fs::path> chain;

  void Folder(const fs::path& folder, const std::string& prefix) {
    std::error_code error;
    fs::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
      const std::string name = prefix + it->path().filename().string();
      const fs::path shown = shownRoot / name;
      std::error_code statusError;
      fs::file_status status = it->symlink_status(statusError);
      fs::path real = it->path();
      if (fs::is_symlink(status)) {
        // A missing target is no error here, so a dangling link can pass this test and is caught
        // by the exists test below.
        real = fs::weakly_canonical(it->path(), statusError);
        if (statusError || !IsWithin(top, real)) {
          errors.push_back(
              fmt::format("{}: a symbolic link leading outside {}; copy the file in "
                          "instead",
                          shown.string(), shownRoot.string()));
          continue;
        }
        status = fs::status(real, statusError);
        if (!fs::exists(status)) {
          errors.push_back(fmt::format("{}: a symbolic link to nothing", shown.string()));
          continue;
        }
      }
      if (fs::is_directory(status)) {
        real = fs::canonical(real, statusError);
        if (statusError) {
          errors.push_back(
              fmt::format("cannot list {}: {}", shown.string(), statusError.message()));
          continue;
        }
        // Only the folders above this one are compared, so two links to the same sibling folder
        // are both listed, while "a/loop" pointing to "a" is refused.
        if (std::find(chain.begin(), chain.end(), real) != chain.end()) {
          errors.push_back(
              fmt::format("{}: a symbolic link back to a folder that holds it", shown.string()));
          continue;
        }
        chain.push_back(real);
        // Names are built from the link's own name, not its target's, so the listed path is the
        // one seen below the root.
        Folder(real, name + "/");
        chain.pop_back();
      } else if (fs::is_regular_file(status)) {
        files.push_back(name);
      }
    }
    if (error) {
      errors.push_back(fmt::format("cannot list {}: {}",
                                   (prefix.empty() ? shownRoot : shownRoot / prefix).string(),
                                   error.message()));
    }
  }
};

}  // namespace

std::vector<std::string> FilesBelow(const fs::path& root, std::vector<std::string>& errors) {
  std::vector<std::string> files;
  std::error_code error;
  const fs::path top = fs::canonical(root, error);
  if (error || !fs::is_directory(top, error)) {
    errors.push_back(
        fmt::format("cannot list {}: {}", root.string(), error ? error.message() : "not a folder"));
    return files;
  }
  // The chain starts with the root itself, so a link back to it is caught too.
  Walk walk{top, root, files, errors, {top}};
  walk.Folder(top, "");
  // Directory iteration has no fixed order; sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace pack
