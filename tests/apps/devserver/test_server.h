#pragma once

// A temporary static root and a DevServer on an ephemeral 127.0.0.1 port, both removed when the
// fixture goes away.

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "apps/devserver/config.h"
#include "apps/devserver/server.h"
#include "support/test_engine.h"

namespace devserver::testing {

// The shared temporary folder of the test support library.
using TempDir = engine::testing::TempDir;

// The bytes 0..n-1 of a repeating, position-dependent pattern, so that a wrong offset shows.
std::string PatternBytes(std::size_t n);

// Lays out <tmp>/root (the static root) and <tmp>/secret.txt (outside it); Serve() starts the
// server with the given config, its root set to <tmp>/root.
class ServerFixture {
 public:
  ServerFixture();
  void Serve(Config config);
  std::unique_ptr<httplib::Client> Client() const;  // bounded timeouts
  const TempDir& dir() const { return dir_; }
  std::filesystem::path root() const { return dir_.path() / "root"; }
  DevServer& server() { return *server_; }
  std::string log() const { return log_.str(); }

 private:
  TempDir dir_;
  std::ostringstream log_;
  std::unique_ptr<DevServer> server_;
};

}  // namespace devserver::testing
