// Feeds arbitrary bytes to the game socket's frame reader as a server would send them. The
// first byte chooses the reader's length limit and the size of each read, so frames arrive
// split and coalesced in every way. A broken stream is expected; a crash, a sanitizer report,
// memory that grows past one frame, or frames that depend on how the bytes were split are bugs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "script/socket_frame_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 17;
  const std::size_t limit = data[0] & 0x80 ? 64 : SocketFrameReader::kMaxFrameLength;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  SocketFrameReader whole(limit);
  std::vector<SocketFrameReader::Frame> once;
  const bool wholeOk = whole.Append(stream, once);

  SocketFrameReader split(limit);
  std::vector<SocketFrameReader::Frame> pieces;
  bool splitOk = true;
  for (std::size_t at = 0; at < stream.size() && splitOk; at += chunk) {
    splitOk = split.Append(stream.substr(at, chunk), pieces);
    if (split.pending() > SocketFrameReader::kLengthSize + limit) std::abort();
  }
  if (wholeOk != splitOk || once.size() != pieces.size()) std::abort();
  for (std::size_t i = 0; i < once.size(); ++i) {
    if (once[i].msgid != pieces[i].msgid || once[i].body != pieces[i].body) std::abort();
    if (once[i].body.size() + SocketFrameReader::kMsgIdSize > limit) std::abort();
  }
  if (!wholeOk && (whole.pending() != 0 || whole.error().empty())) std::abort();
  return 0;
}
