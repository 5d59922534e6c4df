/*
 * Converts between a byte stream and whole messages. Append collects what arrives in one buffer
 * and walks it with start_, an offset moved past each frame taken, so the buffer is compacted once
 * per call rather than once per frame. A non-empty error_ is the broken state: Append refuses
 * bytes while it is set, and Reset clears it. Encode builds the same layout and touches no reader
 * state.
 */
#include "script/socket_frame_reader.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

// Going through uint8_t stops bytes from 0x80 up being sign-extended where char is signed; 34 12
// gives 0x1234.
std::uint16_t ReadLe16(const char* p) {
  const auto lo = static_cast<std::uint8_t>(p[0]);
  const auto hi = static_cast<std::uint8_t>(p[1]);
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

void AppendLe16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

SocketFrameReader::SocketFrameReader(std::size_t maxFrameLength)
    : maxFrameLength_(std::clamp<std::size_t>(maxFrameLength, kMsgIdSize, kMaxFrameLength)) {}

bool SocketFrameReader::Append(std::string_view bytes, std::vector<Frame>& out) {
  if (failed()) return false;
  buffer_.append(bytes);
  // Frames are taken while more than the length field remains, as the server's own reader does.
  while (buffer_.size() - start_ > kLengthSize) {
    const char* at = buffer_.data() + start_;
    const std::size_t length = ReadLe16(at);
    if (length < kMsgIdSize) {
      error_ = fmt::format("a frame of length {} has no room for its message id", length);
      break;
    }
    if (length > maxFrameLength_) {
      error_ = fmt::format("a frame of {} bytes is longer than the limit of {}", length,
                           maxFrameLength_);
      break;
    }
    // With 05 00 and four more bytes buffered, 4 < 5, so start_ stays on the length field and the
    // next call reads it again.
    if (buffer_.size() - start_ - kLengthSize < length) break;  // wait for the rest
    Frame frame;
    frame.msgid = ReadLe16(at + kLengthSize);
    frame.body.assign(at + kLengthSize + kMsgIdSize, length - kMsgIdSize);
    out.push_back(std::move(frame));
    start_ += kLengthSize + length;
  }
  if (failed()) {
    buffer_.clear();
    buffer_.shrink_to_fit();
    start_ = 0;
    return false;
  }
  // Keep only the unfinished frame's bytes.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return true;
}

void SocketFrameReader::Reset() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  start_ = 0;
  error_.clear();
}

std::string SocketFrameReader::Encode(std::uint16_t msgid, std::string_view body,
                                      std::size_t maxFrameLength) {
  const std::size_t length = kMsgIdSize + body.size();
  // This must precede the 16-bit cast: a 65534-byte body makes length 65536, which would be
  // written as 0.
  if (length > std::min(maxFrameLength, kMaxFrameLength)) return {};
  std::string frame;
  frame.reserve(kLengthSize + length);
  AppendLe16(frame, static_cast<std::uint16_t>(length));
  AppendLe16(frame, msgid);
  frame.append(body);
  return frame;
}
