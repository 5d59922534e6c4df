/*
 * Runs a framed TCP connection on a private network thread and reports what happens through a
 * shared event queue. SocketClient is the owner's side: it posts work to the io_context, where
 * Connection reads frames, writes queued ones in turn and ends itself on an error or timeout. The
 * two sides share the atomics, the in-flight counter and the event queue. The owner's methods use
 * connection_ without a lock, so they must not be called from several threads at once.
 */
#include "script/socket_client.h"

#include <array>
#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <deque>
#include <optional>
#include <string_view>

namespace {

// The payload of an ending event is its own code, as one 16-bit value.
std::shared_ptr<engine::ByteBuffer> CodeBuffer(int code) {
  auto buffer = std::make_shared<engine::ByteBuffer>();
  buffer->WriteShort(static_cast<std::uint16_t>(code));
  return buffer;
}

}  // namespace

// One connection's state. Everything but the atomics belongs to the network thread.
struct SocketClient::Connection : std::enable_shared_from_this<Connection> {
  Connection(asio::io_context& io, const Options& options, std::shared_ptr<SocketEventQueue> events,
             std::shared_ptr<std::atomic<std::size_t>> inFlight)
      : options(options),
        socket(io),
        connectTimer(io),
        writeTimer(io),
        reader(options.maxFrameLength),
        events(std::move(events)),
        inFlight(std::move(inFlight)) {}

  void Start(const std::vector<asio::ip::tcp::endpoint>& endpoints) {
    if (ended) {
      --*inFlight;  // the connect counted by SocketClient::Connect never started
      return;
    }
    asio::error_code ec;
    socket.open(endpoints.front().protocol(), ec);
    if (!ec) socket.set_option(asio::ip::tcp::no_delay(true), ec);
    if (ec) {
      // No async_connect was started, so no handler will take this attempt off the count.
      --*inFlight;
      End(kSocketError, "cannot open a socket: " + ec.message());
      return;
    }
    // One timeout covers the whole attempt, however many endpoints async_connect tries in turn.
    connectTimer.expires_after(options.connectTimeout);
    connectTimer.async_wait([self = shared_from_this()](const asio::error_code& waited) {
      if (waited || self->ended || self->connected) return;
      self->End(kSocketError, "the connection timed out");
    });
    asio::async_connect(
        socket, endpoints,
        [self = shared_from_this()](const asio::error_code& error, const asio::ip::tcp::endpoint&) {
          // Counted off before the ended check, because this handler also runs after End has
          // closed the socket; returning first would leave the count too high.
          --*self->inFlight;
          if (self->ended) return;
          self->connectTimer.cancel();
          if (error) {
            self->End(kSocketError, "cannot connect: " + error.message());
            return;
          }
          // Set before the event is queued, so an owner that reacts to kSocketConnected by calling
          // Send is not refused.
          self->connected = true;
          if (!self->quiet) {
            self->events->Add({kSocketConnected, std::make_shared<engine::ByteBuffer>(), {}});
          }
          self->Read();
        });
  }

  void Read() {
    socket.async_read_some(asio::buffer(buffer), [self = shared_from_this()](
                                                     const asio::error_code& error, std::size_t n) {
      if (self->ended) return;
      if (error == asio::error::eof || (!error && n == 0)) {
        // Must be read before End, which resets the reader.
        const std::size_t left = self->reader.pending();
        self->End(kSocketDisconnected, left == 0 ? "bytesRead < 1"
                                                 : "bytesRead < 1, " + std::to_string(left) +
                                                       " bytes of an unfinished frame dropped");
        return;
      }
      if (error) {
        self->End(kSocketError, "read failed: " + error.message());
        return;
      }
      std::vector<SocketFrameReader::Frame> frames;
      const bool ok = self->reader.Append(std::string_view(self->buffer.data(), n), frames);
      // Frames handed back are queued even when Append reports failure, so their messages come
      // before the error event. Each payload is the id, the body length and the body: a 5-byte
      // body gives the id, 5, then the five bytes.
      for (SocketFrameReader::Frame& frame : frames) {
        auto data = std::make_shared<engine::ByteBuffer>();
        data->WriteShort(frame.msgid);
        data->WriteShort(static_cast<std::uint16_t>(frame.body.size()));
        data->WriteBytes(frame.body);
        if (!self->quiet) self->events->Add({kSocketMessage, std::move(data), {}});
      }
      if (!frames.empty()) self->awaitingAnswer = false;
      if (!ok) {
        self->End(kSocketError, "bad frame from the server: " + self->reader.error());
        return;
      }
      // The next read starts only after this one is handled, so buffer serves one read at a time.
      self->Read();
    });
  }

  void Queue(std::string frame) {
    if (ended) {
      --*inFlight;
      return;
    }
    // Writes on one socket must not overlap, so a frame arriving during a write only joins the
    // queue. Adding to the back of a deque leaves the front string, which asio is reading, in
    // place.
    writes.push_back(std::move(frame));
    if (!writing) WriteNext();
  }

  void WriteNext() {
    if (writes.empty()) {
      writing = false;
      return;
    }
    writing = true;
    writeTimer.expires_after(options.sendTimeout);
    writeTimer.async_wait([self = shared_from_this()](const asio::error_code& waited) {
      if (waited || self->ended) return;
      self->End(kSocketError, "sending timed out");
    });
    asio::async_write(socket, asio::buffer(writes.front()),
                      [self = shared_from_this()](const asio::error_code& error, std::size_t) {
                        --*self->inFlight;  // this frame
                        if (self->ended) return;
                        self->writeTimer.cancel();
                        self->writes.pop_front();
                        if (error) {
                          self->End(kSocketError, "write failed: " + error.message());
                          return;
                        }
                        self->WriteNext();
                      });
  }

  // Ends the connection once: closes the socket and, unless the owner closed it, queues the
  // event with its code. code 0 (the owner's Close) queues nothing.
  void End(int code, std::string reason) {
    if (ended) return;
    ended = true;
    connected = false;
    awaitingAnswer = false;
    asio::error_code ignored;
    // Cancelled waits still run their handlers, with an error set; these return at once and
    // release their share of the connection.
    connectTimer.cancel();
    writeTimer.cancel();
    socket.close(ignored);
    reader.Reset();
    // Frames that will never be written; one being written is counted off by its handler.
    const std::size_t dropped = writes.size() - (writing && !writes.empty() ? 1 : 0);
    *inFlight -= dropped;
    // With three frames queued and the first being written, dropped is 2 and the write handler
    // counts off the remaining one. That handler sees ended and returns before pop_front, so it
    // does not pop the emptied queue.
    writes.clear();
    if (code != 0 && !quiet) events->Add({code, CodeBuffer(code), std::move(reason)});
  }

  const Options options;
  asio::ip::tcp::socket socket;
  asio::steady_timer connectTimer;
  asio::steady_timer writeTimer;
  std::array<char, kReceiveBufferSize> buffer{};
  SocketFrameReader reader;
  std::deque<std::string> writes;
  bool writing = false;
  bool ended = false;
  std::shared_ptr<SocketEventQueue> events;
  std::shared_ptr<std::atomic<std::size_t>> inFlight;
  std::atomic<bool> connected{false};
  std::atomic<bool> quiet{false};
  // A frame was sent and nothing has come back since.
  std::atomic<bool> awaitingAnswer{false};
};

SocketClient::SocketClient(Options options, std::shared_ptr<SocketEventQueue> events)
    : options_(options),
      events_(std::move(events)),
      io_(std::make_unique<asio::io_context>(1)),
      inFlight_(std::make_shared<std::atomic<std::size_t>>(0)) {
  thread_ = std::thread([io = io_.get()] {
    // Without the guard, run would return as soon as there was no work, and later posts would not
    // be handled.
    auto guard = asio::make_work_guard(*io);
    io->run();
  });
}

SocketClient::~SocketClient() {
  Close();
  // Makes run return without waiting for pending handlers. The join must follow before io_ is
  // destroyed, since the thread uses it through a raw pointer.
  io_->stop();
  thread_.join();
}

void SocketClient::Connect(std::vector<asio::ip::tcp::endpoint> endpoints) {
  Close();
  if (endpoints.empty()) return;
  connection_ = std::make_shared<Connection>(*io_, options_, events_, inFlight_);
  // Counted before posting, so the network thread cannot count it off first and wrap the unsigned
  // counter below zero.
  ++*inFlight_;
  asio::post(*io_, [c = connection_, eps = std::move(endpoints)] { c->Start(eps); });
}

// True means the frame was handed to the network thread, not that it was written; a later failure
// arrives as an event.
bool SocketClient::Send(std::string frame) {
  if (!connected()) return false;
  ++*inFlight_;
  connection_->awaitingAnswer = true;
  asio::post(*io_, [c = connection_, f = std::move(frame)]() mutable { c->Queue(std::move(f)); });
  return true;
}

void SocketClient::Close() {
  std::shared_ptr<Connection> c = std::move(connection_);
  connection_.reset();
  if (!c) return;
  // Takes effect at once, so the old connection stops queueing events without waiting for the
  // posted End.
  c->quiet = true;
  c->connected = false;
  asio::post(*io_, [c] { c->End(0, {}); });
}

bool SocketClient::connected() const {
  return connection_ != nullptr && connection_->connected;
}

std::size_t SocketClient::inFlight() const {
  const bool awaiting = connection_ != nullptr && connection_->awaitingAnswer;
  // After one Send this is 2 until the frame is written, then 1 until any complete frame arrives.
  return *inFlight_ + (awaiting ? 1 : 0);
}
