#pragma once

// Where the network thread writes the body of a request streamed to a file
// (HttpRequest::StreamToFile). It lives on the network thread only.
//
// What goes into the file is decided once, from the final response head, when the first body
// byte arrives (or when the response ends without a body):
//   - a 206 whose Content-Range starts at the offset asked for continues the file from there
//     (bytes past that offset are cut off first, so old and new data are never spliced);
//   - any other 2xx starts the file over with the body (a server that ignored the range sends
//     the whole file);
//   - a 206 from any other offset, and every non-2xx status, write nothing: the file keeps what
//     it held. The first kMaxKeptBody bytes of a non-2xx body are kept for the error text.
// Bytes are written as they arrive, so a transfer that breaks off leaves in the file everything
// received before the break. A failed write ends the transfer with the system's error text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class HttpFileSink {
 public:
  static constexpr std::size_t kMaxKeptBody = 64 * 1024;

  HttpFileSink(std::string path, std::int64_t resumeFrom);
  ~HttpFileSink();
  HttpFileSink(const HttpFileSink&) = delete;
  HttpFileSink& operator=(const HttpFileSink&) = delete;

  // Takes the final response head into account once; later calls do nothing. False (with
  // error() set) when the file cannot be opened.
  bool Begin(int status, const std::string& contentRange);
  bool begun() const { return begun_; }
  // Writes (or, for a body that is not written, keeps or drops) the bytes. False with error()
  // set when the file did not take them all.
  bool Write(const char* data, std::size_t length);
  // Closes the file. False with error() set when closing reported an error.
  bool Close();

  // Where in the file this body starts; -1 while undecided or when the body is not written.
  std::int64_t start() const { return start_; }
  // Body bytes in the file so far.
  std::int64_t written() const { return written_; }
  const std::string& error() const { return error_; }
  // The start of a body that is not written to the file.
  std::vector<std::uint8_t>& keptBody() { return keptBody_; }

 private:
  bool Fail(const std::string& what);

  std::string path_;
  std::int64_t resumeFrom_ = 0;
  int fd_ = -1;
  bool begun_ = false;
  bool writing_ = false;
  bool keep_ = false;  // a non-2xx body: its start is kept
  std::int64_t start_ = -1;
  std::int64_t written_ = 0;
  std::string error_;
  std::vector<std::uint8_t> keptBody_;
};

// The first byte of a "bytes first-last/total" Content-Range value; -1 when it is not in that
// form.
long long ContentRangeStart(const std::string& value);

}  // namespace engine
