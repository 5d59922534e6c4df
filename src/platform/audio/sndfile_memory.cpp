/*
 * Serves libsndfile's file calls from a Reader's bytes, with Seek and Read moving the one position
 * that Tell reports and keeping it between 0 and the size.
 */
#include "platform/audio/sndfile_memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace engine::sndfile_memory {
namespace {

sf_count_t Length(void* user) {
  return static_cast<sf_count_t>(static_cast<Reader*>(user)->bytes.size());
}

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* reader = static_cast<Reader*>(user);
  const auto size = static_cast<sf_count_t>(reader->bytes.size());
  sf_count_t base = 0;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = reader->position;
      break;
    case SEEK_END:
      base = size;
      break;
    default:
      return -1;
  }
  const sf_count_t target = base + offset;
  // The end itself is a valid target: with 100 bytes, SEEK_END plus 0 gives 100, while plus 1
  // fails and leaves the position unchanged.
  if (target < 0 || target > size) return -1;
  reader->position = target;
  return reader->position;
}

sf_count_t Read(void* out, sf_count_t count, void* user) {
  auto* reader = static_cast<Reader*>(user);
  const auto size = static_cast<sf_count_t>(reader->bytes.size());
  if (count <= 0 || reader->position >= size) return 0;
  // Near the end the read is short: at position 90 of 100, a request for 32 copies 10.
  const sf_count_t n = std::min(count, size - reader->position);
  std::memcpy(out, reader->bytes.data() + reader->position, static_cast<std::size_t>(n));
  reader->position += n;
  return n;
}

sf_count_t Write(const void*, sf_count_t, void*) {
  return 0;
}

sf_count_t Tell(void* user) {
  return static_cast<Reader*>(user)->position;
}

}  // namespace

SF_VIRTUAL_IO& Callbacks() {
  // One table can serve several open files because the position lives in each Reader; the
  // initializers follow SF_VIRTUAL_IO's member order.
  static SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  return io;
}

}  // namespace engine::sndfile_memory
