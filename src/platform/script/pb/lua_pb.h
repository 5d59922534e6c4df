#pragma once

// The "pb" Lua module: protocol-buffer schemas and messages for scripts.
//
// luaopen_pb returns the module table (the caller stores it as package.loaded["pb"]). The
// loaded schema belongs to the Lua state: it lives in a userdata kept in the registry and is
// freed by its __gc when the state closes, so every state has its own types and a second open
// in the same state shares them.
//
//   pb.load(data)            data is a serialized FileDescriptorSet (protoc --include_imports
//                            --descriptor_set_out). true, or false plus a message (malformed
//                            bytes, missing import, bad definition) with the loaded types
//                            unchanged. Loads accumulate; a file already loaded is skipped.
//   pb.loadfile(path)        the same, reading the file; an unreadable file gives false and a
//                            message naming it.
//   pb.encode(type, table)   the wire bytes as a string (see pb_encoder.h for the values).
//   pb.decode(type, bytes)   a table of the fields present (see pb_decoder.h). Malformed data
//                            (including invalid UTF-8 in a proto3 string) raises
//                            "pb.decode: bad data for '<type>'"; unknown fields are skipped.
//                            Missing proto2 required fields are neither written nor reported.
//   pb.clear()               forgets every loaded type.
//   pb.clear(type)           forgets the file declaring that type and every loaded file that
//                            imports it; true, or false when the type is not loaded.
//   pb.type(name)            full name (".pkg.Msg"), base name, kind ("message", "enum", or
//                            "map" for a map-entry type); nil when unknown.
//   pb.types()               iterator: for full, base, kind in pb.types() — every loaded message
//                            (map entries included) and enum; file by file, imports first, each
//                            file's top-level enums first, then each message before its nested
//                            types. The rows are taken when pb.types() is called.
//   pb.field(type, name|number)  name, number, type (scalar kind such as "int32", or ".pkg.Msg"
//                            for messages and enums), declared default (nil when none), label
//                            ("optional", "required", "repeated"; a map field is "repeated" of
//                            its entry type); nil when unknown.
//   pb.fields(type)          iterator over the same rows in declaration order (no rows for an
//                            unknown type).
//   pb.enum(type, name|number)   the number of a value name or the name of a number; nil when
//                            unknown.
//   pb.defaults(type)        the default of each singular scalar and enum field (declared or zero
//                            value, "" and the first value name); nil for an unknown type.
//
// Type names are accepted with or without the leading ".". Encoding or decoding an unknown type
// and arguments of the wrong Lua type raise Lua errors with a message naming the problem. No
// C++ exception crosses into Lua: failures are caught at each function's boundary and raised
// as Lua errors after the C++ scopes are left.

#include <lua.hpp>

extern "C" int luaopen_pb(lua_State* L);
