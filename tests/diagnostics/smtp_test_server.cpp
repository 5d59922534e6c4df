/*
 * Runs a Python SMTP server as a child process for as long as the object lives. The constructor
 * makes the certificates with openssl, forks the server with pipes on its input and output, and
 * waits for the line that announces its port. The server leaves its results as files under
 * outDir(), where Read fetches them. The write end of the input pipe stays open in stdinFd_ for
 * the whole time, because closing it is how the destructor asks the server to stop.
 */
#include "smtp_test_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* kPython = "/usr/bin/python3";

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

// Asks for the file first, so the slower shell commands run only when Python is there.
bool SmtpTestServer::Available() {
  return ::access(kPython, X_OK) == 0 &&
         std::system("/usr/bin/python3 -c 'import aiosmtpd' >/dev/null 2>&1") == 0 &&
         std::system("openssl version >/dev/null 2>&1") == 0;
}

SmtpTestServer::SmtpTestServer(std::string mode, std::string user, std::string password) {
  const std::string d = dir_.path().string();
  std::filesystem::create_directories(outDir());
  // The test CA and the server's certificate for 127.0.0.1, signed by it.
  Run("cd '" + d +
      "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
      "-subj '/CN=pusher test CA' >/dev/null 2>&1 && "
      "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
      "-subj '/CN=127.0.0.1' >/dev/null 2>&1 && "
      "printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > server.ext && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem "
      "-days 2 -extfile server.ext >/dev/null 2>&1");

  const std::string script = std::string(PUSHER_TEST_DATA) + "/mail/smtp_server.py";
  std::vector<std::string> args = {kPython,      script,
                                   "--mode",     mode,
                                   "--cert",     d + "/server.pem",
                                   "--key",      d + "/server.key",
                                   "--user",     user,
                                   "--password", password,
                                   "--out",      outDir().string()};
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
  const std::string errPath = d + "/server.err";
  // Holds pointers into the strings of args, so args must stay unchanged until execv. The closing
  // nullptr marks the end of the list for execv.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    // The server's error output goes to a file, which the parent quotes if the start fails. If the
    // file cannot be opened, the child keeps the error output it inherited.
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) ::dup2(err, 2);
    ::close(in[1]);
    ::close(out[0]);
    ::execv(kPython, argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  stdinFd_ = in[1];
  std::string line;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{out[0], POLLIN, 0};
    // Waits in slices of 200 ms, so the loop comes back to check the 20 s limit even when the
    // server stays silent.
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[128];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    // A read of 0 means that the server has closed its output, for example by exiting. The parent
    // closed its own copy of the write end above; with that open, this end would not be seen.
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // Covers a timeout, an early exit and unexpected output alike.
  if (line.rfind("listening ", 0) != 0) {
    std::ifstream err(errPath);
    std::stringstream text;
    text << err.rdbuf();
    throw std::runtime_error("the SMTP test server did not start: " + text.str());
  }
  // "listening " has 10 characters, so "listening 40123" gives 40123; stoi stops at the line end.
  port_ = std::stoi(line.substr(10));
}

SmtpTestServer::~SmtpTestServer() {
  if (stdinFd_ >= 0) ::close(stdinFd_);  // the server stops when its input closes
  if (pid_ > 0) {
    int status = 0;
    // Allows about 5 s, 100 tries of 50 ms, for a normal exit. After that the child is killed and
    // waited for, so no zombie process is left.
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
      ::usleep(50'000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
}

// An empty file and a missing one give the same answer, so a caller cannot tell them apart.
std::string SmtpTestServer::Read(const std::string& name) const {
  std::ifstream in(outDir() / name, std::ios::binary);
  if (!in) return "";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
