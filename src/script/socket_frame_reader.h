#pragma once

// Cuts the bytes received from the game server into messages.
//
// A frame is a 16-bit little-endian length L (the bytes that follow), a 16-bit little-endian
// message id and L - 2 bytes of body. Bytes are appended as they arrive; every complete frame is
// taken out in order and the bytes of an unfinished one wait for the next read. The reader
// holds at most one unfinished frame plus one read's bytes, so its memory is bounded whatever
// the peer sends.
//
// A frame that cannot be right is a protocol error and the connection must end: a length
// below 2 (no room for the message id) or above the reader's limit (kMaxFrameLength unless the
// settings lower it). After an error the reader keeps nothing and takes nothing more until
// Reset.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SocketFrameReader {
 public:
  static constexpr std::size_t kLengthSize = 2;
  static constexpr std::size_t kMsgIdSize = 2;
  // The largest length the 16-bit field can carry.
  static constexpr std::size_t kMaxFrameLength = 0xffff;

  struct Frame {
    std::uint16_t msgid = 0;
    std::string body;
  };

  explicit SocketFrameReader(std::size_t maxFrameLength = kMaxFrameLength);

  // Appends `bytes` and adds every frame they complete to `out`. False once the stream is
  // broken (see error()); the frames completed before the broken one are still added.
  bool Append(std::string_view bytes, std::vector<Frame>& out);
  // Forgets every byte and the error: a new connection starts clean.
  void Reset();

  // Bytes of an unfinished frame waiting for more.
  std::size_t pending() const { return buffer_.size() - start_; }
  bool failed() const { return !error_.empty(); }
  // Why the stream is broken, for the log; empty while it is not.
  const std::string& error() const { return error_; }
  std::size_t maxFrameLength() const { return maxFrameLength_; }

  // The frame for a message: length, message id, body. Empty when the body does not fit in a
  // frame of `maxFrameLength`.
  static std::string Encode(std::uint16_t msgid, std::string_view body,
                            std::size_t maxFrameLength = kMaxFrameLength);

 private:
  std::size_t maxFrameLength_;
  std::string buffer_;
  std::size_t start_ = 0;  // first byte not yet consumed
  std::string error_;
};
