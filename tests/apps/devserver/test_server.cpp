/*
 * Builds the test server's surroundings: the constructor lays out the folders, Serve starts a
 * server on them, and Client connects to its port, so Serve must come first.
 */
#include "test_server.h"

#include <gtest/gtest.h>

#include <fstream>

namespace devserver::testing {

std::string PatternBytes(std::size_t n) {
  std::string bytes(n, '\0');
  // The i / 26 term shifts each run of 26 by one letter: byte 0 is 'a' but byte 26 is 'b'.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return bytes;
}

ServerFixture::ServerFixture() {
  dir_.Write("secret.txt", "top secret outside the root");
  std::filesystem::create_directories(root());
}

void ServerFixture::Serve(Config config) {
  // Replaces any root the caller has set.
  config.root = root().string();
  server_ = std::make_unique<DevServer>(std::move(config), log_);
  ASSERT_GT(server_->Start(0), 0);
}

std::unique_ptr<httplib::Client> ServerFixture::Client() const {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
  client->set_connection_timeout(2);
  client->set_read_timeout(5);
  client->set_write_timeout(5);
  return client;
}

}  // namespace devserver::testing
