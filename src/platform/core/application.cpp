/*
 * Fixes the application's paths at construction and afterwards serves two jobs: a device id kept
 * on disk and requests to open URLs. The constructor turns the configuration into normalized path
 * strings and makes the persistent folder, which the device id file later needs. The id is loaded
 * or created on first request and then cached. OpenURL filters its input, then either records the
 * URL or spawns an opener whose pid is kept until the process can be reaped.
 */
#include "platform/core/application.h"

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <utility>

#define ENGINE_LOG_DOMAIN "core"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDataFolderName = "pusher-shell";
constexpr std::string_view kDeviceIdFile = "device-id";
constexpr size_t kDeviceIdLength = 32;

// Absolute, normalized, forward slashes, no trailing slash (except for the root itself).
std::string PathString(const fs::path& path) {
  // When the working directory cannot be read, the path is used as given instead of throwing.
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  // Normalizing is purely textual: the path need not exist and symbolic links stay unresolved.
  // "/srv/a/../b/" becomes "/srv/b/", and the loop then drops the slash.
  std::string text = absolute.lexically_normal().generic_string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool IsDeviceId(std::string_view text) {
  return text.size() == kDeviceIdLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string NewDeviceId() {
  std::random_device random;
  std::string id;
  // Four draws of 32 bits, each padded to 8 digits, so 255 gives "000000ff". Without the padding a
  // small draw would shorten the id and IsDeviceId would reject it on the next run.
  for (size_t i = 0; i < kDeviceIdLength / 8; ++i) {
    id += fmt::format("{:08x}", static_cast<std::uint32_t>(random()));
  }
  return id;
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Plain char may be signed, and the bytes of UTF-8 sequences would then be negative and count
    // as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

}  // namespace

std::optional<Platform> ParsePlatform(std::string_view name) {
  // Parsing compares against PlatformName, so each spelling exists once. A new enumerator must be
  // added to this list as well, or its name will not parse.
  for (const Platform platform :
       {Platform::DesktopPlayer, Platform::DesktopEditor, Platform::Android, Platform::IPhone}) {
    if (PlatformName(platform) == name) return platform;
  }
  return std::nullopt;
}

std::string_view PlatformName(Platform platform) {
  switch (platform) {
    case Platform::DesktopPlayer:
      return "desktop-player";
    case Platform::DesktopEditor:
      return "desktop-editor";
    case Platform::Android:
      return "android";
    case Platform::IPhone:
      return "iphone";
  }
  return "unknown";
}

bool IsMobile(Platform platform) {
  return platform == Platform::Android || platform == Platform::IPhone;
}

std::optional<Reachability> ParseReachability(std::string_view name) {
  for (const Reachability reachability :
       {Reachability::None, Reachability::LocalNetwork, Reachability::Carrier}) {
    if (ReachabilityName(reachability) == name) return reachability;
  }
  return std::nullopt;
}

std::string_view ReachabilityName(Reachability reachability) {
  switch (reachability) {
    case Reachability::None:
      return "none";
    case Reachability::LocalNetwork:
      return "local-network";
    case Reachability::Carrier:
      return "carrier";
  }
  return "unknown";
}

fs::path DefaultUserDataRoot() {
  const char* xdgDataHome = std::getenv("XDG_DATA_HOME");
  // An empty or relative XDG_DATA_HOME is not absolute and falls through to HOME.
  if (xdgDataHome != nullptr && fs::path(xdgDataHome).is_absolute()) {
    return fs::path(xdgDataHome) / kDataFolderName;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    return fs::path(home) / ".local" / "share" / kDataFolderName;
  }
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  return (error ? fs::path("/tmp") : temp) / kDataFolderName;
}

// The config parameter is moved from first, so reachability_ is read from config_, which is
// declared earlier and therefore already built.
Application::Application(ApplicationConfig config, Log& log)
    : config_(std::move(config)), log_(log), reachability_(config_.reachability) {
  userDataRoot_ = PathString(config_.dataRoot.empty() ? DefaultUserDataRoot() : config_.dataRoot);
  persistentDataPath_ = userDataRoot_ + "/persistent";
  const std::string content = PathString(config_.contentDir);
  switch (config_.platform) {
    case Platform::DesktopPlayer:
    case Platform::DesktopEditor:
      dataPath_ = content;
      contentPath_ = dataPath_ + "/StreamingAssets";
      break;
    case Platform::IPhone:
      dataPath_ = content;
      contentPath_ = dataPath_ + "/Raw";
      break;
    case Platform::Android:
      dataPath_ = content + "/base.apk";
      contentPath_ = "jar:file://" + dataPath_ + "!/assets";
      break;
  }

  std::error_code error;
  fs::create_directories(persistentDataPath_, error);
  if (error) {
    ENGINE_LOG_ERROR(log_, "cannot create the persistent data folder '{}': {}", persistentDataPath_,
                     error.message());
  }
}

Application::~Application() {
  ReapFinishedChildren();
}

const std::string& Application::deviceUniqueIdentifier() const {
  // Concurrent first callers wait here until the id is ready. After that deviceId_ no longer
  // changes, so the returned reference can be read without a lock.
  std::call_once(deviceIdOnce_, [this] { deviceId_ = LoadOrCreateDeviceId(); });
  return deviceId_;
}

std::string Application::LoadOrCreateDeviceId() const {
  const fs::path file = fs::path(persistentDataPath_) / kDeviceIdFile;
  if (std::ifstream in(file, std::ios::binary); in) {
    std::ostringstream text;
    text << in.rdbuf();
    // The file written below holds 33 bytes, the id and a newline, so line ends must go before the
    // length check. An empty file gives an empty string and is replaced.
    std::string stored = std::move(text).str();
    while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) stored.pop_back();
    if (IsDeviceId(stored)) return stored;
    ENGINE_LOG_WARNING(log_, "replacing the malformed device id file '{}'", file.string());
  }

  const std::string id = NewDeviceId();
  // Written under a temporary name and renamed, so a crash never leaves a half-written id.
  fs::path temp = file;
  // The pid keeps two processes that start together from writing the same temporary file. It lies
  // in the target's folder, so the rename stays within one file system.
  temp += fmt::format(".{}.tmp", getpid());
  bool written = false;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << id << '\n';
    // Closing flushes the buffer, so a full disk may show only now; the stream state is read
    // afterwards for that reason.
    out.close();
    written = static_cast<bool>(out);
  }
  std::error_code error;
  if (written) fs::rename(temp, file, error);
  if (!written || error) {
    fs::remove(temp, error);
    ENGINE_LOG_ERROR(log_, "cannot store the device id in '{}'; it holds for this run only",
                     file.string());
  }
  return id;
}

void Application::OpenURL(std::string_view url) {
  // Finished openers are collected here and in the destructor; until then they stay in the process
  // table.
  ReapFinishedChildren();
  if (url.empty()) {
    ENGINE_LOG_ERROR(log_, "refusing to open an empty URL");
    return;
  }
  if (HasControlCharacter(url)) {
    // The URL itself is left out of the line: it could forge log lines.
    ENGINE_LOG_ERROR(log_, "refusing to open a URL that contains control characters");
    return;
  }
  // The earlier checks make front() valid and let this message print the URL.
  if (url.front() == '-') {
    ENGINE_LOG_ERROR(log_, "refusing to open a URL that starts with '-': {}", url);
    return;
  }
  if (config_.recordUrls) {
    openedUrls_.emplace_back(url);
    ENGINE_LOG_INFO(log_, "opening URL {}", url);
    return;
  }
  LaunchOpener(std::string(url));
}

void Application::LaunchOpener(const std::string& url) {
  // The URL is passed as the single argument vector entry, never through a shell, so quotes,
  // spaces and ';' in it reach the opener unchanged.
  std::string program = "xdg-open";
  std::string argument = url;
  std::array<char*, 3> argv = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself instead of setting errno, hence message(result)
  // below.
  const int result = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (result != 0) {
    ENGINE_LOG_ERROR(log_, "cannot start {} to open a URL: {}", program,
                     std::generic_category().message(result));
    return;
  }
  children_.push_back(pid);
}

void Application::ReapFinishedChildren() {
  std::erase_if(children_, [](pid_t pid) {
    int status = 0;
    // With WNOHANG a running child gives 0 and stays listed. ECHILD means there is no such child
    // left to wait for, so the pid is dropped too. Asking for single pids leaves other children of
    // the process alone.
    const pid_t result = waitpid(pid, &status, WNOHANG);
    return result == pid || (result == -1 && errno == ECHILD);
  });
}

}  // namespace engine
