/*
 * Appends values at the end of a byte string and reads them back from a separate position, so
 * writing does not move the reader. Integer reads go through Take, which checks the length before
 * a byte is touched; ReadBytes does its own check and returns what is left. No operation clears
 * the overrun mark, so a reader can test it once after a whole message.
 */
#include "platform/framework/byte_buffer.h"

#include <algorithm>

namespace engine {

void ByteBuffer::WriteByte(std::uint8_t v) {
  bytes_.push_back(static_cast<char>(v));
}

void ByteBuffer::WriteShort(std::uint16_t v) {
  bytes_.push_back(static_cast<char>(v & 0xff));
  bytes_.push_back(static_cast<char>(v >> 8));
}

void ByteBuffer::WriteInt(std::int32_t v) {
  // Unsigned, so that the shifts bring in zeros for negative values too: -2 is written as FE FF FF
  // FF.
  const auto u = static_cast<std::uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8)
    bytes_.push_back(static_cast<char>((u >> shift) & 0xff));
}

void ByteBuffer::WriteBytes(std::string_view bytes) {
  bytes_.append(bytes);
}

void ByteBuffer::WriteString(std::string_view text) {
  const std::size_t n = std::min<std::size_t>(text.size(), 0xffff);
  WriteShort(static_cast<std::uint16_t>(n));
  bytes_.append(text.substr(0, n));
}

bool ByteBuffer::Take(std::size_t count) {
  if (remaining() < count) {
    // Gives up the leftover bytes: with 3 left, ReadInt answers 0 and those 3 are not read later
    // as smaller values. On success the position stays put and the caller advances it.
    position_ = bytes_.size();
    overrun_ = true;
    return false;
  }
  return true;
}

std::uint8_t ByteBuffer::ReadByte() {
  if (!Take(1)) return 0;
  return static_cast<std::uint8_t>(bytes_[position_++]);
}

std::uint16_t ByteBuffer::ReadShort() {
  if (!Take(2)) return 0;
  const auto lo = static_cast<std::uint8_t>(bytes_[position_]);
  const auto hi = static_cast<std::uint8_t>(bytes_[position_ + 1]);
  position_ += 2;
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

std::int32_t ByteBuffer::ReadInt() {
  if (!Take(4)) return 0;
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) {
    u |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[position_ + i])) << (8 * i);
  }
  position_ += 4;
  return static_cast<std::int32_t>(u);
}

std::string ByteBuffer::ReadBytes(std::size_t count) {
  const std::size_t n = std::min(count, remaining());
  if (n < count) overrun_ = true;
  std::string out = bytes_.substr(position_, n);
  position_ += n;
  return out;
}

std::string ByteBuffer::ReadString() {
  const std::size_t before = remaining();
  // Too short for the length field; Take(2) is called for its failure path, which skips a lone
  // byte and sets the mark.
  if (before < 2) {
    Take(2);
    return {};
  }
  return ReadBytes(ReadShort());
}

}  // namespace engine
