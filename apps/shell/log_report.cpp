/*
 * Brackets a run with the in-game log console and the mailed log report, both steered by the
 * engine's settings service. InstallLogConsole builds the console, and MailLogReport later looks
 * it up through RuntimeLog::Instance, so there is nothing to mail unless a console exists by then.
 * The report saves the console's log to a file, attaches that file to a message and waits for an
 * answer within a time limit.
 */
#include "apps/shell/log_report.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <string>

#include "diagnostics/mail_manager.h"
#include "diagnostics/runtime_log.h"
#include "diagnostics/runtime_log_console.h"
#include "platform/core/engine.h"
#include "platform/core/settings.h"

namespace shell {

void InstallLogConsole(engine::Engine& engine) {
  const auto* settings = engine.FindService<engine::Settings>();
  if (settings == nullptr) return;
  // The log report needs the console's entries, so asking for one brings the console too.
  const bool wanted =
      settings->GetBool("console.enabled", false) || !settings->GetString("mail.to").empty();
  // A console that already exists is kept, so a second call does not build another.
  if (wanted && RuntimeLog::Instance(engine) == nullptr) BuildRuntimeLogConsole(engine);
}

void MailLogReport(engine::Engine& engine, std::ostream& out, std::ostream& err) {
  const auto* settings = engine.FindService<engine::Settings>();
  if (settings == nullptr) return;
  const std::string to = settings->GetString("mail.to");
  if (to.empty()) return;
  RuntimeLog* console = RuntimeLog::Instance(engine);
  if (console == nullptr) {
    err << "pusher-shell: mail: no log console: nothing to send\n";
    return;
  }
  const std::string path = console->WriteLogToFile();
  if (path.empty()) {
    err << "pusher-shell: mail: the log could not be saved, so it was not sent\n";
    return;
  }
  MailMessage message;
  message.host = settings->GetString("mail.host", "127.0.0.1");
  message.port = static_cast<int>(settings->GetInt("mail.port", 0));
  message.subject = settings->GetString("mail.subject", "pusher-shell log report");
  message.body = fmt::format("The log of a pusher-shell run ({} entries), saved as {}.\n",
                             console->log_list().size(), path);
  message.reciver = to;
  message.sender = settings->GetString("mail.user");
  message.password = settings->GetString("mail.password");
  message.attachments = {path};

  MailManager& mailer = MailManager::Of(engine);
  // Stays empty until the callback runs, which keeps three outcomes apart: no answer, sent, and
  // failed with a text.
  std::optional<std::pair<bool, std::string>> answer;
  mailer.Send(std::move(message),
              [&answer](bool ok, std::string text) { answer.emplace(ok, std::move(text)); });
  // The extra five seconds leave room for the mailer's own timeout to be reported first: a timeout
  // of 30 gives a wait of 35.
  const auto wait = std::chrono::seconds(mailer.AccountOptions().timeout.count() + 5);
  mailer.DeliverWhenDone(wait);
  if (!answer) {
    err << "pusher-shell: mail: no answer from " << settings->GetString("mail.host", "127.0.0.1")
        << " in time; the log was not sent\n";
  } else if (answer->first) {
    out << "mail: the saved log " << path << " was sent to " << to << '\n';
  } else {
    err << "pusher-shell: mail: the log was not sent: " << answer->second << '\n';
  }
}

}  // namespace shell
