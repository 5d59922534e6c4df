/*
 * Supplies a local install id for attribution and opens help pages in the system browser. The
 * attribution part settles its id once, in the constructor, and gives it out only after Start. The
 * help desk takes its two URLs from the settings, and both Show methods pass through Open, which
 * checks the URL and hands it to the launcher as a separate argument. The installed and logged-in
 * flags are only recorded; Open does not consult them.
 */
#include "platform/sdk/desktop_side_services.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/sdk/sdk_files.h"

extern char** environ;

#define ENGINE_LOG_DOMAIN "sdk"

namespace engine {

namespace {

bool IsWebUrl(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  for (const char c : url) {
    // Without the cast, bytes of 0x80 and above would be negative where char is signed, and every
    // URL with UTF-8 text would be refused.
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

DesktopAttribution::DesktopAttribution(Engine& engine, const Settings& settings) : engine_(engine) {
  // An id from the settings wins and leaves the file untouched. Otherwise the stored id is used,
  // and an empty file counts as no id.
  id_ = settings.GetString("services.attribution.id");
  if (id_.empty()) {
    const auto file =
        std::filesystem::path(engine.application().persistentDataPath()) / "attribution-id";
    if (auto stored = sdk_files::ReadAll(file); stored && !stored->empty()) {
      id_ = *stored;
    } else {
      id_ = sdk_files::RandomHex(8) + "-" + sdk_files::RandomHex(12);
      // If the write fails, the new id still serves this run, but it is not kept for the next one.
      if (auto problem = sdk_files::WriteReplacing(file, id_)) {
        ENGINE_LOG_WARNING(engine.log(), "attribution: {}", *problem);
      }
    }
  }
}

void DesktopAttribution::Init(const std::string& developerKey, const std::string& appId) {
  // The key is only checked for presence.
  if (developerKey.empty()) Log("no developer key");
  if (debug_) Log("initialised for " + appId);
}

void DesktopAttribution::Log(const std::string& text) {
  engine_.log().Info("attribution", "{}", text);
}

void DesktopAttribution::Install(Engine& engine, const Settings& settings) {
  engine.SetService<AttributionSdk>(std::make_shared<DesktopAttribution>(engine, settings));
}

// Copies of the returned function share one list of children, because the lambda holds it through
// a shared pointer.
ProgramLauncher SpawnLauncher() {
  // Started programs are reaped without waiting: xdg-open may run as long as the browser it
  // starts, and the game must not stop for it.
  auto children = std::make_shared<std::vector<pid_t>>();
  return [children](const std::vector<std::string>& argv) {
    std::erase_if(*children, [](pid_t child) {
      int status = 0;
      // waitpid gives 0 while the child runs; its pid (now reaped) or -1 (nothing to wait for)
      // both take it off the list.
      return waitpid(child, &status, WNOHANG) != 0;
    });
    if (argv.empty()) return false;
    std::vector<char*> args;
    // The pointers lead into the strings of argv, which must stay unchanged until the spawn call
    // returns. The null added below ends the list.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    children->push_back(pid);
    // True means that the process was started, not that it succeeded or that a page opened.
    return true;
  };
}

DesktopHelpDesk::DesktopHelpDesk(Engine& engine, const Settings& settings, ProgramLauncher launcher)
    : engine_(engine),
      faqUrl_(settings.GetString("services.helpDesk.faqUrl")),
      conversationUrl_(settings.GetString("services.helpDesk.conversationUrl")),
      launcher_(std::move(launcher)) {}

void DesktopHelpDesk::Install(const std::string& apiKey, const std::string& domain,
                              const std::string& platformId) {
  (void)domain;
  (void)platformId;
  if (apiKey.empty()) ENGINE_LOG_WARNING(engine_.log(), "help desk installed without an API key");
  installed_ = true;
}

void DesktopHelpDesk::Login(const std::string& identifier, const std::string& email,
                            const std::string& name) {
  (void)email;
  (void)name;
  // An empty identifier clears the flag, so it works as a logout.
  loggedIn_ = !identifier.empty();
}

void DesktopHelpDesk::ShowFAQs() {
  Open(faqUrl_, "FAQ");
}

void DesktopHelpDesk::ShowConversation() {
  // Without a conversation URL, the FAQ page is opened instead.
  Open(conversationUrl_.empty() ? faqUrl_ : conversationUrl_, "conversation");
}

void DesktopHelpDesk::Open(const std::string& url, const char* what) {
  if (!IsWebUrl(url)) {
    ENGINE_LOG_ERROR(engine_.log(),
                     "help desk {}: no http:// or https:// URL in the settings "
                     "(services.helpDesk.faqUrl)",
                     what);
    return;
  }
  if (!launcher_ || !launcher_({"xdg-open", url})) {
    ENGINE_LOG_ERROR(engine_.log(), "help desk {}: the system browser could not be opened", what);
  }
}

void DesktopHelpDesk::Install(Engine& engine, const Settings& settings, ProgramLauncher launcher) {
  engine.SetService<HelpDesk>(
      std::make_shared<DesktopHelpDesk>(engine, settings, std::move(launcher)));
}

}  // namespace engine
