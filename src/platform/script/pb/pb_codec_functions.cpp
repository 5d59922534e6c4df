/*
 * Implements the load, clear, encode and decode functions that scripts call, each working on the
 * PbSchema it is handed and returning its number of Lua results. Encoding resolves the type name,
 * fills a fresh message from the table and serializes it; decoding parses bytes into a fresh
 * message and turns that into a table. Load failures are returned to the script as values, whereas
 * an unknown type or bad data throws PbError.
 */
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/script/pb/pb_decoder.h"
#include "platform/script/pb/pb_encoder.h"
#include "platform/script/pb/pb_error.h"
#include "platform/script/pb/pb_functions.h"
#include "platform/script/pb/pb_lua_values.h"
#include "platform/script/pb/pb_schema.h"

namespace engine::pb {

namespace gp = google::protobuf;

namespace {

// An empty error means success and gives one result, true. Otherwise there are two: false and the
// reason prefixed with the function name, as in "pb.load: ...".
int LoadResult(lua_State* L, const std::optional<std::string>& error, const char* fn) {
  if (!error) {
    lua_pushboolean(L, 1);
    return 1;
  }
  const std::string message = std::string(fn) + ": " + *error;
  lua_pushboolean(L, 0);
  lua_pushlstring(L, message.data(), message.size());
  return 2;
}

const gp::Descriptor* CheckMessageType(lua_State* L, PbSchema& schema, const char* fn) {
  const std::string_view name = CheckStringArg(L, 1, fn);
  const gp::Descriptor* type = schema.FindMessage(name);
  if (type == nullptr)
    throw PbError(std::string(fn) + ": unknown type '" + std::string(name) + "'");
  return type;
}

// Reads the whole file; the reason, naming the file, on failure (a directory fails to read).
std::optional<std::string> ReadFile(const std::string& path, std::string& data) {
  // Lets unique_ptr close the file on each return path.
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return "cannot open '" + path + "': " + std::strerror(errno);
  // A 40000-byte file arrives as blocks of 16384, 16384 and 7232 bytes.
  char block[16384];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) data.append(block, got);
  // fread returns 0 both at end of file and on error, so only ferror tells a complete read from a
  // broken one.
  if (std::ferror(file.get())) return "cannot read '" + path + "': " + std::strerror(errno);
  return std::nullopt;
}

}  // namespace

int PbLoad(lua_State* L, PbSchema& schema) {
  const std::string_view data = CheckStringArg(L, 1, "pb.load");
  return LoadResult(L, schema.Load(data), "pb.load");
}

int PbLoadFile(lua_State* L, PbSchema& schema) {
  // Copied into a std::string because fopen needs a zero-terminated path, which a string_view does
  // not promise.
  const std::string path(CheckStringArg(L, 1, "pb.loadfile"));
  std::string data;
  if (auto error = ReadFile(path, data)) return LoadResult(L, error, "pb.loadfile");
  return LoadResult(L, schema.Load(data), "pb.loadfile");
}

int PbClear(lua_State* L, PbSchema& schema) {
  // An explicit nil counts as no argument, so pb.clear(nil) also forgets every type.
  if (lua_isnoneornil(L, 1)) {
    schema.Clear();
    return 0;
  }
  lua_pushboolean(L, schema.ClearFileOf(CheckStringArg(L, 1, "pb.clear")));
  return 1;
}

int PbEncode(lua_State* L, PbSchema& schema) {
  const gp::Descriptor* type = CheckMessageType(L, schema, "pb.encode");
  CheckTableArg(L, 2, "pb.encode");
  const std::unique_ptr<gp::Message> message = schema.NewMessage(type);
  EncodeTable(L, 2, *message);
  std::string bytes;
  // The Partial form does not fail when required fields are unset, unlike SerializeToString.
  if (!message->SerializePartialToString(&bytes)) {
    throw PbError("pb.encode: cannot serialize '" + type->full_name() + "'");
  }
  lua_pushlstring(L, bytes.data(), bytes.size());
  return 1;
}

int PbDecode(lua_State* L, PbSchema& schema) {
  const gp::Descriptor* type = CheckMessageType(L, schema, "pb.decode");
  const std::string_view data = CheckStringArg(L, 2, "pb.decode");
  const std::unique_ptr<gp::Message> message = schema.NewMessage(type);
  // The parser takes its length as int, so the size is checked before the narrowing cast; the
  // short-circuit keeps a 3000000000-byte input from reaching it as a wrong length.
  if (data.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      !message->ParsePartialFromArray(data.data(), static_cast<int>(data.size()))) {
    throw PbError("pb.decode: bad data for '" + type->full_name() + "'");
  }
  PushMessage(L, *message);
  return 1;
}

}  // namespace engine::pb
