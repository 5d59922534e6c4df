#pragma once

// Protocol-buffer message -> Lua table.
//
// The table holds the fields present in the message (for proto3 scalars without explicit
// presence that means a non-default value): repeated fields as arrays, maps as tables keyed by
// the map key, nested messages as tables, strings and bytes as Lua strings, bools as booleans,
// enums as value names (a number unknown to the enum stays a number) and 64-bit integers as
// numbers when |v| <= 2^53, otherwise as decimal strings.

#include <lua.hpp>

namespace google::protobuf {
class FieldDescriptor;
class Message;
}  // namespace google::protobuf

namespace engine::pb {

// Pushes the table for `message`.
void PushMessage(lua_State* L, const google::protobuf::Message& message);

// Pushes the default value of a singular scalar or enum field (declared default, else the zero
// value, "" or the enum's first value name).
void PushDefault(lua_State* L, const google::protobuf::FieldDescriptor* field);

}  // namespace engine::pb
