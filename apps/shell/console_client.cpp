/*
 * Holds a line-by-line conversation with a console on the loopback interface: wait for a prompt,
 * print what came before it, send one line, wait again. Connection owns the socket and cuts the
 * byte stream into answers at the prompts; AttachConsole chooses where the next line comes from by
 * which prompt arrived. The console speaks first, so an answer must be read before anything is
 * sent.
 */
#include "apps/shell/console_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// libedit's readline interface (BSD licence), for line editing and history on a terminal.
#include <editline/readline.h>

#include "apps/shell/shell.h"

namespace shell {

namespace {

class Connection {
 public:
  explicit Connection(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket() skips connect(), so errno still belongs to the call that failed. The
    // constructor does not throw: a non-empty error() is the only sign of failure and must be
    // checked before Send or Answer.
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      error_ = std::strerror(errno);
    }
  }
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  const std::string& error() const { return error_; }

  bool Send(std::string_view text) {
    while (!text.empty()) {
      // send() may take only part of the text, so the loop drops what went out and sends the rest.
      // MSG_NOSIGNAL makes a closed connection come back as an error instead of a SIGPIPE that
      // would end the process.
      const ssize_t n = send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // The console's answer up to its next prompt, with the prompt cut off and returned apart;
  // nullopt when the console closed (what it sent before is in `text`).
  std::optional<std::string> Answer(std::string& text) {
    text.clear();
    char buffer[4096];
    while (true) {
      // A prompt has no newline after it, so the end of an answer is found by comparing the tail
      // of all the text so far. That also finds a prompt split over two reads, such as "tok" and
      // then "en: ".
      for (std::string_view prompt : {std::string_view("> "), std::string_view("token: ")}) {
        if (text.size() >= prompt.size() &&
            text.compare(text.size() - prompt.size(), prompt.size(), prompt) == 0) {
          text.resize(text.size() - prompt.size());
          return std::string(prompt);
        }
      }
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  std::string error_;
};

// One line of input; nullopt at the end. On a terminal with line editing and history.
std::optional<std::string> ReadLine(std::istream& in, bool terminal, const char* prompt) {
  if (terminal) {
    // readline() returns a malloc'ed line that the caller must free, or null at the end of input.
    // Empty lines are returned but kept out of the history.
    char* line = readline(prompt);
    if (!line) return std::nullopt;
    std::string text(line);
    std::free(line);
    if (!text.empty()) add_history(text.c_str());
    return text;
  }
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  return text;
}

}  // namespace

int AttachConsole(std::uint16_t port, std::istream& in, std::ostream& out, std::ostream& err) {
  Connection console(port);
  if (!console.error().empty()) {
    err << "pusher-shell: cannot attach to the console on 127.0.0.1:" << port << ": "
        << console.error() << '\n';
    return kExitBadContent;
  }
  // Line editing works on the process's standard input, not on `in`, so it is used only when `in`
  // is std::cin itself and that is a terminal.
  const bool terminal = &in == &std::cin && isatty(STDIN_FILENO) != 0;
  std::string text;
  std::optional<std::string> prompt = console.Answer(text);
  while (true) {
    out << text << std::flush;
    if (!prompt) {
      err << "pusher-shell: the console closed the connection\n";
      return kExitBadContent;
    }
    std::optional<std::string> line;
    if (*prompt == "token: ") {
      // The environment variable wins even on a terminal, so nothing is typed when it is set.
      if (const char* token = std::getenv("PUSHER_CONSOLE_TOKEN")) {
        line = token;
      } else if (terminal) {
        line = getpass("token: ");  // not echoed, not kept in the history
      } else {
        line = ReadLine(in, false, "");
      }
    } else {
      line = ReadLine(in, terminal, "> ");
    }
    if (!line) return kExitOk;
    // The line sources strip the newline, so it is put back here to end the line.
    if (!console.Send(*line + "\n")) {
      err << "pusher-shell: the console closed the connection\n";
      return kExitBadContent;
    }
    prompt = console.Answer(text);
  }
}

}  // namespace shell
