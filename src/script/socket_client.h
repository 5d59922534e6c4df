#pragma once

// The TCP client behind SocketManager: one connection at a time to the game server, run on a
// network thread of its own (Asio).
//
// Connect, read and write completions run on the network thread. They never touch the engine:
// what the scripts must hear goes into the shared event queue (connected, a message, the end
// of the connection with its code and reason), which the main thread empties once a frame.
//
// Bytes read go through a SocketFrameReader. A frame that cannot be right (a length below 2,
// or above the limit) ends the connection as an error, as do a refused connect, a connect that
// does not finish within the connect time-out and a write that does not finish within the send
// time-out. The peer closing the connection ends it as disconnected; the bytes of a frame it
// left unfinished are dropped. Close() from the owner ends it quietly: no event follows.
//
// The public members are for the main thread.

#include <asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "script/socket_event_queue.h"
#include "script/socket_frame_reader.h"

namespace asio {
class io_context;
}

class SocketClient {
 public:
  static constexpr std::size_t kReceiveBufferSize = 8192;

  struct Options {
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds sendTimeout{1000};
    std::size_t maxFrameLength = SocketFrameReader::kMaxFrameLength;
  };

  SocketClient(Options options, std::shared_ptr<SocketEventQueue> events);
  ~SocketClient();
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;

  // Ends any connection quietly and starts connecting to `endpoints` (all of one address
  // family, tried in order).
  void Connect(std::vector<asio::ip::tcp::endpoint> endpoints);
  // Queues one frame for writing; false when not connected.
  bool Send(std::string frame);
  // Ends the connection quietly; harmless when there is none.
  void Close();

  bool connected() const;
  // Connects and writes started and not finished yet, plus one while a frame was sent and no
  // message has come back since (a request waiting for its answer).
  std::size_t inFlight() const;
  const Options& options() const { return options_; }

 private:
  struct Connection;

  Options options_;
  std::shared_ptr<SocketEventQueue> events_;
  std::unique_ptr<asio::io_context> io_;
  std::shared_ptr<Connection> connection_;  // the current one; replaced on the main thread
  std::shared_ptr<std::atomic<std::size_t>> inFlight_;
  std::thread thread_;
};
