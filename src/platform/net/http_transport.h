#pragma once

// Where an HttpClient's requests go: the seam between the client, which keeps the requests and
// runs their callbacks on the main thread, and whatever moves the bytes.
//
//   NetworkHttpTransport  the real one: the network thread of http_network_thread.h (curl)
//   MemoryHttpTransport   answers from the process itself (memory_http_transport.h), for tests
//                         that need HTTP answers and no socket, so they run on the virtual clock
//
// A transport takes jobs and aborts and hands back, on Take(), the fragments and outcomes
// produced so far, with the same promises as the network thread: every job started ends with
// exactly one outcome (an aborted one with Aborted, if it had not ended already), and a job's
// fragments come before its outcome. Start and Abort may be called from any thread; Take from
// the main thread only.

#include <cstdint>
#include <memory>

#include "platform/net/http_network_thread.h"

namespace engine {

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;

  // `job.id` is unique.
  virtual void Start(HttpJob job) = 0;
  virtual void Abort(std::uint64_t id) = 0;
  // How many transfers to one server run at the same time; values below 1 count as 1.
  virtual void SetMaxConnectionsPerServer(int limit) = 0;
  virtual HttpDelivery Take() = 0;
};

// The network thread behind the transport interface.
class NetworkHttpTransport : public HttpTransport {
 public:
  // Throws std::runtime_error when curl cannot make a multi handle.
  NetworkHttpTransport() = default;

  void Start(HttpJob job) override { thread_.Start(std::move(job)); }
  void Abort(std::uint64_t id) override { thread_.Abort(id); }
  void SetMaxConnectionsPerServer(int limit) override { thread_.SetMaxConnectionsPerServer(limit); }
  HttpDelivery Take() override { return thread_.Take(); }

 private:
  HttpNetworkThread thread_;
};

}  // namespace engine
