#pragma once

// What one mail send needs, and the texts of its headers. Kept apart from the sending so the
// header forms can be checked without a server.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

struct MailMessage {
  std::string host;
  int port = 0;  // > 0: this port; otherwise the SMTP default
  std::string subject;
  std::string body;
  std::string reciver;
  std::string sender;
  std::string password;                  // never logged; wiped when the send is done
  std::vector<std::string> attachments;  // file paths; empty ones are skipped
};

// How the connection is secured. Auto: implicit TLS on port 465, STARTTLS (required) on any
// other port.
enum class MailTls { Auto, Implicit, StartTls };

struct MailAccountOptions {
  MailTls tls = MailTls::Auto;
  std::string caFile;  // a CA bundle to validate the server with; empty: the system's
  std::chrono::seconds timeout{60};
};

inline constexpr int kSmtpDefaultPort = 25;

// A header value as RFC 2047 wants it: plain when it is printable ASCII, otherwise one or more
// "=?UTF-8?B?...?=" words (each under the line limit, never splitting a character).
std::string EncodeHeaderWord(std::string_view text);
// "From: <name> <address>" with the display name encoded as above.
std::string AddressHeader(std::string_view field, std::string_view displayName,
                          std::string_view address);
// The URL curl is given: smtps:// for implicit TLS, smtp:// otherwise; an IPv6 host in brackets.
std::string MailUrl(const MailMessage& message, const MailAccountOptions& options);
bool UsesImplicitTls(const MailMessage& message, const MailAccountOptions& options);
