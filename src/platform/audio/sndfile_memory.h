#pragma once

// libsndfile's virtual I/O over bytes in memory, shared by whole-clip decoding and streaming.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <span>

namespace engine::sndfile_memory {

// A read-only view over the bytes handed to libsndfile.
struct Reader {
  std::span<const std::uint8_t> bytes;
  sf_count_t position = 0;
};

// The callbacks for sf_open_virtual; the user pointer is a Reader.
SF_VIRTUAL_IO& Callbacks();

struct Close {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using File = std::unique_ptr<SNDFILE, Close>;

}  // namespace engine::sndfile_memory
