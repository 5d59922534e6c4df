#pragma once

// A real SMTP server on 127.0.0.1 for the mailer's tests: tests/fixtures/mail/smtp_server.py
// (aiosmtpd) run with /usr/bin/python3, behind a test CA made for the test with the openssl
// command (a CA and a server certificate for 127.0.0.1, in the server's own temporary folder).
// AUTH is required; "starttls" requires STARTTLS first, "tls" speaks TLS from the first byte.
// Stopped, and its folder removed, with the object.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/test_engine.h"

class SmtpTestServer {
 public:
  // Starts the server and waits, at most 20 s, for its port. Throws std::runtime_error with the
  // cause when it cannot.
  SmtpTestServer(std::string mode, std::string user, std::string password);
  ~SmtpTestServer();
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  int port() const { return port_; }
  std::filesystem::path caFile() const { return dir_.path() / "ca.pem"; }
  // Where message n (from 1) and its decoded parts are written: <n>.eml, <n>.subject, <n>.body,
  // <n>.<attachment name>.
  std::filesystem::path outDir() const { return dir_.path() / "out"; }
  // The bytes of a file the server wrote, or "" when it is missing.
  std::string Read(const std::string& name) const;

  static bool Available();

 private:
  engine::testing::TempDir dir_;
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int port_ = 0;
};
