#pragma once

// The script framework's byte buffer: bytes written and read in order, integers little-endian.
//
// Messages that cross from the network to the scripts travel in one: the socket manager writes
// an event's bytes, the script reads them back with the Read operations. A read past the end
// answers 0 (or empty bytes) and marks the buffer as overrun, so a script that misreads a
// message gets zeros, never bytes of another message. The buffer is a shared value (held by
// std::shared_ptr like an asset), so the script and the sender can hold the same one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/asset.h"

namespace engine {

class ByteBuffer : public Asset {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string_view kind() const override { return "ByteBuffer"; }

  void WriteByte(std::uint8_t v);
  void WriteShort(std::uint16_t v);
  void WriteInt(std::int32_t v);
  // Raw bytes with no length in front.
  void WriteBytes(std::string_view bytes);
  // A 16-bit length, then the bytes; text longer than 65535 bytes is cut to that length.
  void WriteString(std::string_view text);

  std::uint8_t ReadByte();
  std::uint16_t ReadShort();
  std::int32_t ReadInt();
  // `count` raw bytes (fewer at the end of the buffer).
  std::string ReadBytes(std::size_t count);
  // A 16-bit length, then that many bytes.
  std::string ReadString();

  const std::string& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  std::size_t position() const { return position_; }
  std::size_t remaining() const { return bytes_.size() - position_; }
  bool overrun() const { return overrun_; }

 private:
  bool Take(std::size_t count);

  std::string bytes_;
  std::size_t position_ = 0;
  bool overrun_ = false;
};

}  // namespace engine
