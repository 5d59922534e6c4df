#include "diagnostics/mail_message.h"

#include <array>

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool PlainAscii(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7e) return false;
  }
  return text.find("=?") == std::string_view::npos;
}

}  // namespace

std::string EncodeHeaderWord(std::string_view text) {
  if (PlainAscii(text)) return std::string(text);
  // 45 bytes make 60 base64 characters: each word stays under 76 with its frame.
  constexpr std::size_t kChunk = 45;
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.size(), at + kChunk);
    // Never cut inside a UTF-8 sequence.
    while (end < text.size() && end > at &&
           (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) {
      --end;
    }
    if (end == at) end = std::min(text.size(), at + kChunk);
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(text.substr(at, end - at)) + "?=";
    at = end;
  }
  return out;
}

std::string AddressHeader(std::string_view field, std::string_view displayName,
                          std::string_view address) {
  std::string name = EncodeHeaderWord(displayName);
  if (name == displayName) {
    // A plain name goes in quotes, so an address used as its own name stays one word.
    std::string quoted = "\"";
    for (char c : displayName) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    name = quoted + "\"";
  }
  return std::string(field) + ": " + name + " <" + std::string(address) + ">";
}

bool UsesImplicitTls(const MailMessage& message, const MailAccountOptions& options) {
  switch (options.tls) {
    case MailTls::Implicit:
      return true;
    case MailTls::StartTls:
      return false;
    case MailTls::Auto:
      return message.port == 465;
  }
  return false;
}

std::string MailUrl(const MailMessage& message, const MailAccountOptions& options) {
  const int port = message.port > 0 ? message.port : kSmtpDefaultPort;
  std::string host = message.host;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  return std::string(UsesImplicitTls(message, options) ? "smtps://" : "smtp://") + host + ":" +
         std::to_string(port);
}
