#pragma once
// The curl command line as the reference client of the download benches.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace bench {

// Runs /usr/bin/curl -s -o `target` on the URL and removes the file; the seconds taken, or -1
// when curl failed or the file does not hold `bytes` bytes.
inline double CurlDownload(const std::string& url, const std::filesystem::path& target,
                           std::int64_t bytes) {
  std::vector<std::string> args = {"/usr/bin/curl", "-s", "-o", target.string(), url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::error_code error;
  const auto size = std::filesystem::file_size(target, error);
  std::filesystem::remove(target, error);
  return !error && static_cast<std::int64_t>(size) == bytes ? seconds : -1;
}

}  // namespace bench
