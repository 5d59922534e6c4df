#pragma once

// Lua table -> protocol-buffer message.
//
// Every field of the message type is looked up in the table by name (through __index, so
// tables with metatables work); absent (nil) fields are not set and other keys are ignored.
// Values: numbers for integer and float kinds (integer kinds need an integral number in range;
// 64-bit kinds also take a decimal string), booleans for bool, Lua strings for string/bytes (a
// proto3 string must be well-formed UTF-8, as every reader of it requires), enum value names or
// numbers for enums, tables for messages, arrays 1..n for repeated fields and tables keyed by the
// map key for map fields. Of several members of one oneof, the last in declaration order wins. A
// bad value throws PbError "bad value for field '<field>' of '<type>' (<reason>)". Nesting deeper
// than 100 tables (for instance a table that contains itself) throws as well.

#include <lua.hpp>

namespace google::protobuf {
class Message;
}

namespace engine::pb {

// Fills `message` from the table at stack `index`.
void EncodeTable(lua_State* L, int index, google::protobuf::Message& message);

}  // namespace engine::pb
