#pragma once

// The shell's diagnostics around a run: the in-game log console, made before the first scene so
// that it records the whole start, and the mailed log report at the end of a run.
//
// Settings: "console.enabled" (default false, so that a run's picture is the game's alone)
// makes the console; "mail.to" set asks for the report, and makes the console too: the console's
// log is saved under "Log" in the persistent data folder and mailed as an attachment from the
// account "mail.user" (password "mail.password", never logged) through "mail.host":"mail.port"
// (with "mail.tls" and "mail.caFile", see MailManager), subject "mail.subject" (default
// "pusher-shell log report"). The shell waits for the answer at most "mail.timeoutSeconds" plus a
// few seconds and says how it went on stdout (sent) or stderr (not sent); the run's exit code does
// not change.

#include <ostream>

namespace engine {
class Engine;
}

namespace shell {

void InstallLogConsole(engine::Engine& engine);
// Does nothing unless "mail.to" is set.
void MailLogReport(engine::Engine& engine, std::ostream& out, std::ostream& err);

}  // namespace shell
