#pragma once

// Tunables of the HTTP client. Each request takes a copy of the options in force when it is
// sent, so changing them later affects only requests sent afterwards.

#include <string>

namespace engine {

struct HttpClientOptions {
  // Longest wait for the TCP (and TLS) connection; past it the request ends ConnectionTimedOut.
  double connectTimeoutSeconds = 20.0;
  // Longest time without a single byte received once connected; past it the request ends
  // TimedOut. A transfer held back because the game has not taken its fragments yet does not
  // count as stalled.
  double stallTimeoutSeconds = 60.0;
  // Redirects followed before the request ends with an Error.
  int maxRedirects = 10;
  // A PEM bundle of trusted certificate authorities; empty uses the system store. Peer and host
  // name verification are always on.
  std::string caInfoFile;
};

}  // namespace engine
