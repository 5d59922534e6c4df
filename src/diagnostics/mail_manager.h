#pragma once

// Mail for scripts: reports with attachments sent over SMTP with TLS (libcurl).
//
// A send runs on the mailer's own thread; its completion comes back on the main thread in the
// engine's completion phase, exactly once per send: callback(true, "Success"), callback(false,
// the error's message) or callback(false, "Canceled") when the engine goes first. The
// callback is kept under the send's token (the local time's tick count in decimal, made unique)
// and forgotten once called. The server certificate is validated (the settings may name a CA
// file); the password goes to the server only, never to a log line or an error message, and is
// wiped from memory when the send is done. Sends in flight count as outside work (PendingWork).
//
// Settings ("mail" group, the account and transport): "mail.tls" ("auto": implicit TLS on port
// 465, STARTTLS on any other; "implicit"; "starttls"), "mail.caFile" (a CA bundle to validate
// the server with) and "mail.timeoutSeconds" (default 60). The shell's log report also reads
// "mail.host", "mail.port", "mail.user", "mail.password", "mail.to" (MailLogReport).

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/mail_message.h"
#include "platform/core/pending_work.h"

namespace engine {
class Engine;
}

class MailManager {
 public:
  using Callback = std::function<void(bool success, std::string message)>;

  explicit MailManager(engine::Engine& engine);
  ~MailManager();
  MailManager(const MailManager&) = delete;
  MailManager& operator=(const MailManager&) = delete;

  static void SendEmail(engine::Engine& engine, std::string host, int port, std::string subject,
                        std::string body, std::string reciver, std::string sender,
                        std::string password, Callback callback);
  // Answers the send's token.
  static std::string SendEmailWithAttachments(engine::Engine& engine, std::string host, int port,
                                              std::string subject, std::string body,
                                              std::string reciver, std::string sender,
                                              std::string password,
                                              std::vector<std::string> attachments,
                                              Callback callback);

  // The engine's mailer (made on first use).
  static MailManager& Of(engine::Engine& engine);
  std::string Send(MailMessage message, Callback callback);
  // Waits (at most `timeout`) until every send has its answer and delivers them now, on the
  // calling main thread: for a program that stops frames before it ends.
  void DeliverWhenDone(std::chrono::milliseconds timeout);
  // Sends not completed yet (queued, on the wire, or waiting for the main thread).
  std::size_t inFlight() const;
  // The account options the settings give now.
  MailAccountOptions AccountOptions() const;

 private:
  struct Worker;
  void Deliver();

  engine::Engine& engine_;
  std::shared_ptr<Worker> worker_;
  std::map<std::string, Callback> callbacks_;  // main thread only
  engine::PendingWork::Registration pending_;
  int hook_ = 0;
};
