#pragma once

// The functions of the "pb" table, each given the schema of its Lua state. They check their
// arguments and report failures by throwing (PbError or any std::exception); the thunks of
// lua_pb.cpp turn that into a Lua error once no C++ frame with live objects is left.

#include <lua.hpp>

namespace engine::pb {

class PbSchema;

using PbFunction = int (*)(lua_State* L, PbSchema& schema);

// Loading and the codec (pb_codec_functions.cpp).
int PbLoad(lua_State* L, PbSchema& schema);      // pb.load(data) -> true | false, message
int PbLoadFile(lua_State* L, PbSchema& schema);  // pb.loadfile(path) -> true | false, message
int PbClear(lua_State* L, PbSchema& schema);     // pb.clear([type_name]) -> [forgotten]
int PbEncode(lua_State* L, PbSchema& schema);    // pb.encode(type_name, table) -> bytes
int PbDecode(lua_State* L, PbSchema& schema);    // pb.decode(type_name, bytes) -> table

// Schema reflection (pb_reflection.cpp).
int PbType(lua_State* L, PbSchema& schema);      // pb.type(name) -> full, base, kind | nil
int PbTypes(lua_State* L, PbSchema& schema);     // pb.types() -> iterator of full, base, kind
int PbField(lua_State* L, PbSchema& schema);     // pb.field(type, name|number) -> 5 values | nil
int PbFields(lua_State* L, PbSchema& schema);    // pb.fields(type) -> iterator of pb.field rows
int PbEnum(lua_State* L, PbSchema& schema);      // pb.enum(type, name|number) -> number|name|nil
int PbDefaults(lua_State* L, PbSchema& schema);  // pb.defaults(type) -> table | nil

}  // namespace engine::pb
