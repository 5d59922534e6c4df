/*
 * Moves whole files between memory and disk and lists folders for the rest of the tool. Failures
 * come back as values: an empty optional, a reason text or an entry in the caller's list. A write
 * goes to a neighbouring temporary file first, so the target name changes only after all bytes are
 * out.
 */
#include "apps/pack/file_io.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace pack {

std::optional<std::vector<std::uint8_t>> ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first argument stop the line from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string WriteAll(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::error_code error;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);
  if (error)
    return fmt::format("cannot create {}: {}", file.parent_path().string(), error.message());
  const fs::path temp = file.string() + ".temp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late failure such as a full disk shows in the test below.
    out.close();
    if (!out) {
      fs::remove(temp, error);
      return fmt::format("cannot write {}", temp.string());
    }
  }
  fs::rename(temp, file, error);
  if (error) {
    // Taken before the cleanup, which overwrites `error`.
    const std::string why = error.message();
    fs::remove(temp, error);
    return fmt::format("cannot rename {} to {}: {}", temp.string(), file.string(), why);
  }
  return {};
}

std::vector<std::string> FilesBelow(const fs::path& root, std::vector<std::string>& errors) {
  std::vector<std::string> files;
  std::error_code error;
  fs::recursive_directory_iterator it(root, error), end;
  if (error) {
    errors.push_back(fmt::format("cannot list {}: {}", root.string(), error.message()));
    return files;
  }
  for (; it != end; it.increment(error)) {
    if (error) {
      errors.push_back(fmt::format("cannot list {}: {}", root.string(), error.message()));
      break;
    }
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), root).generic_string());
  }
  // Directory order is unspecified; sorting makes results repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace pack
