// Feeds arbitrary bytes to the unzipper as a downloaded resource package: the bytes are the ZIP
// file and the job unpacks it into a scratch folder on the calling thread. A failed job is
// expected; an escaping exception, a crash, a sanitizer report or a file written outside the
// destination is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "boot/unzipper.h"
#include "fuzz_scratch.h"

namespace {

// True when every path below `dir` stays below it (no link leads out).
bool StaysInside(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::weakly_canonical(dir, ec);
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_symlink(ec)) return false;
    const std::filesystem::path real = std::filesystem::weakly_canonical(it->path(), ec);
    const auto rel = real.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..") return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::Scratch scratch("unzip");
  const std::filesystem::path package = scratch.Write("package.zip", data, size);
  const std::filesystem::path out = scratch.root() / "out";
  {
    Unzipper job(package.string(), out.string());
    job.Run();
    if (!job.Complete.load()) std::abort();
    if (job.Error.empty() && job.UnzipSize.load() < 0) std::abort();
  }
  // Nothing may land beside the destination: only the package and the destination are there.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.root(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "package.zip" && name != "out") std::abort();
  }
  if (std::filesystem::exists(out, ec) && !StaysInside(out)) std::abort();
  scratch.Clean();
  return 0;
}
