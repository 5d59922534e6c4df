// Feeds arbitrary bytes to the packaged-content URL reader. The first line is a "jar:" URL; the
// rest is the package, a ZIP file. The URL is parsed as given, and when it parses its entry is
// read from the package the rest of the input forms. Refusals are expected; an exception, a
// crash or a sanitizer report is a bug, and so is an entry name that could leave the package.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_scratch.h"
#include "platform/net/jar_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::Scratch scratch("jar");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view url = input.substr(0, newline);
  const std::size_t packageAt = newline == std::string_view::npos ? size : newline + 1;

  std::string error;
  (void)engine::JarUrl::IsJarUrl(url);
  const std::optional<engine::JarUrl> parsed = engine::JarUrl::Parse(url, error);
  if (!parsed) return 0;
  const std::string& entry = parsed->entryName();
  if (entry.empty() || entry.front() == '/') std::abort();
  for (const auto& segment : std::filesystem::path(entry)) {
    if (segment == ".." || segment == ".") std::abort();
  }

  // The same entry, read from the package of this input.
  const std::filesystem::path package =
      scratch.Write("base.apk", data + packageAt, size - packageAt);
  const std::size_t bang = url.find("!/");
  const std::string local =
      "jar:file://" + package.string() +
      std::string(url.substr(bang == std::string_view::npos ? url.size() : bang));
  if (const std::optional<engine::JarUrl> inside = engine::JarUrl::Parse(local, error)) {
    std::vector<std::uint8_t> bytes;
    (void)inside->ReadEntry(bytes, error);
  }
  return 0;
}
