/*
 * Turns protobuf messages into Lua tables through reflection. PushMessage lists the fields that
 * are present, pushes each through PushValue and stores it under the field's name; message-typed
 * values recurse into PushMessage. A second pass, AddUnknownEnumNumbers, then merges in enum
 * numbers that the parser set aside. Each push helper leaves one value on the stack, and the
 * negative table indices depend on that. PushDefault works from a field descriptor alone and needs
 * no message.
 */
#include "platform/script/pb/pb_decoder.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/script/pb/pb_error.h"
#include "platform/script/pb/pb_lua_values.h"

namespace engine::pb {

namespace gp = google::protobuf;

namespace {

// Gives the value's name when the enum defines the number, else the number itself: with RED = 1, 1
// becomes "RED" and 7 stays 7. If several names share a number, the first one defined is used.
void PushEnum(lua_State* L, const gp::FieldDescriptor* field, int number) {
  if (const gp::EnumValueDescriptor* value = field->enum_type()->FindValueByNumber(number)) {
    lua_pushlstring(L, value->name().data(), value->name().size());
  } else {
    lua_pushnumber(L, number);
  }
}

// The explicit length matters for bytes fields, which may contain zero bytes.
void PushString(lua_State* L, const std::string& text) {
  lua_pushlstring(L, text.data(), text.size());
}

// Pushes the value of `field`: element `index` of a repeated field, or the singular value when
// `index` is negative.
void PushValue(lua_State* L, const gp::Message& message, const gp::FieldDescriptor* field,
               int index) {
  const gp::Reflection* r = message.GetReflection();
  // Reflection has separate getters for singular and repeated fields, and calling the wrong kind
  // is a fatal protobuf error, so each case below chooses by this flag.
  const bool one = index < 0;
  switch (field->cpp_type()) {
    case gp::FieldDescriptor::CPPTYPE_INT32:
      return lua_pushnumber(
          L, one ? r->GetInt32(message, field) : r->GetRepeatedInt32(message, field, index));
    case gp::FieldDescriptor::CPPTYPE_UINT32:
      return lua_pushnumber(
          L, one ? r->GetUInt32(message, field) : r->GetRepeatedUInt32(message, field, index));
    case gp::FieldDescriptor::CPPTYPE_INT64:
      // A double holds every integer exactly only up to 2^53, so 64-bit values go through
      // PushInt64 and PushUInt64 instead of lua_pushnumber.
      return PushInt64(
          L, one ? r->GetInt64(message, field) : r->GetRepeatedInt64(message, field, index));
    case gp::FieldDescriptor::CPPTYPE_UINT64:
      return PushUInt64(
          L, one ? r->GetUInt64(message, field) : r->GetRepeatedUInt64(message, field, index));
    case gp::FieldDescriptor::CPPTYPE_DOUBLE:
      return lua_pushnumber(
          L, one ? r->GetDouble(message, field) : r->GetRepeatedDouble(message, field, index));
    case gp::FieldDescriptor::CPPTYPE_FLOAT:
      return lua_pushnumber(
          L, one ? r->GetFloat(message, field) : r->GetRepeatedFloat(message, field, index));
    case gp::FieldDescriptor::CPPTYPE_BOOL:
      return lua_pushboolean(
          L, one ? r->GetBool(message, field) : r->GetRepeatedBool(message, field, index));
    case gp::FieldDescriptor::CPPTYPE_ENUM:
      // GetEnumValue returns the raw number, so a value that an open enum does not define still
      // reaches PushEnum.
      return PushEnum(
          L, field,
          one ? r->GetEnumValue(message, field) : r->GetRepeatedEnumValue(message, field, index));
    case gp::FieldDescriptor::CPPTYPE_STRING: {
      // The returned reference may point into scratch, which therefore has to live until Lua has
      // copied the text.
      std::string scratch;
      return PushString(L, one ? r->GetStringReference(message, field, &scratch)
                               : r->GetRepeatedStringReference(message, field, index, &scratch));
    }
    case gp::FieldDescriptor::CPPTYPE_MESSAGE:
      return PushMessage(
          L, one ? r->GetMessage(message, field) : r->GetRepeatedMessage(message, field, index));
  }
}

// A closed (proto2) enum keeps numbers it does not define among the message's unknown fields;
// they are added to the table at the top as numbers. A singular field already holding a known
// value keeps it; a repeated field gets them after its known values.
void AddUnknownEnumNumbers(lua_State* L, const gp::Message& message) {
  const gp::UnknownFieldSet& unknown = message.GetReflection()->GetUnknownFields(message);
  for (int i = 0; i < unknown.field_count(); ++i) {
    const gp::UnknownField& entry = unknown.field(i);
    // Enum numbers are varints on the wire; entries of other wire types cannot be one.
    if (entry.type() != gp::UnknownField::TYPE_VARINT) continue;
    const gp::FieldDescriptor* field = message.GetDescriptor()->FindFieldByNumber(entry.number());
    // The unknown set also holds fields the schema does not declare, for which the lookup gives
    // null.
    if (field == nullptr || field->cpp_type() != gp::FieldDescriptor::CPPTYPE_ENUM) continue;
    // Enum values travel as int32 sign-extended to 64 bits.
    const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.varint()));
    lua_getfield(L, -1, field->name().c_str());
    if (field->is_repeated()) {
      // With no known values the field was not listed and has no table yet. The new list is
      // duplicated before being stored, so one copy stays on top for the append; the message table
      // is then at -3.
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, field->name().c_str());
      }
      lua_pushnumber(L, number);
      // Appends after the current end: a list holding only "RED" has length 1, so the number goes
      // to index 2.
      lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
      lua_pop(L, 1);
    } else if (lua_isnil(L, -1)) {
      // The nil is removed first so that the message table is at -2 once the number is pushed.
      lua_pop(L, 1);
      lua_pushnumber(L, number);
      lua_setfield(L, -2, field->name().c_str());
    } else {
      lua_pop(L, 1);
    }
  }
}

}  // namespace

void PushMessage(lua_State* L, const gp::Message& message) {
  // The parser bounds nesting (100 levels), so the C++ recursion here is bounded too.
  if (!lua_checkstack(L, 8)) throw PbError("Lua stack overflow while decoding");
  const gp::Reflection* r = message.GetReflection();
  std::vector<const gp::FieldDescriptor*> fields;
  // Only fields that are present are listed, so an unset field reads as nil in Lua and an empty
  // repeated field or map gets no table at all.
  r->ListFields(message, &fields);
  lua_createtable(L, 0, static_cast<int>(fields.size()));
  for (const gp::FieldDescriptor* field : fields) {
    // Maps must be tested first, because a map field also counts as repeated; otherwise it would
    // come out as an array of entry tables.
    if (field->is_map()) {
      const int size = r->FieldSize(message, field);
      lua_createtable(L, 0, size);
      const gp::FieldDescriptor* key = field->message_type()->map_key();
      const gp::FieldDescriptor* value = field->message_type()->map_value();
      for (int i = 0; i < size; ++i) {
        // Reflection shows a map as repeated entry messages with singular key and value fields,
        // hence the index -1 in both pushes. An entry "a" to 1 becomes t["a"] = 1.
        const gp::Message& entry = r->GetRepeatedMessage(message, field, i);
        PushValue(L, entry, key, -1);
        PushValue(L, entry, value, -1);
        lua_rawset(L, -3);
      }
    } else if (field->is_repeated()) {
      const int size = r->FieldSize(message, field);
      lua_createtable(L, size, 0);
      for (int i = 0; i < size; ++i) {
        PushValue(L, message, field, i);
        lua_rawseti(L, -2, i + 1);
      }
    } else {
      PushValue(L, message, field, -1);
    }
    // Every branch above ends with the finished value on top and the message table just below it.
    lua_setfield(L, -2, field->name().c_str());
  }
  // Runs after the loop because it must see which known values are already in the table.
  AddUnknownEnumNumbers(L, message);
}

// The accessor has to match the field's C++ type. A field with no declared default gives its
// type's zero value.
void PushDefault(lua_State* L, const gp::FieldDescriptor* field) {
  switch (field->cpp_type()) {
    case gp::FieldDescriptor::CPPTYPE_INT32:
      return lua_pushnumber(L, field->default_value_int32());
    case gp::FieldDescriptor::CPPTYPE_UINT32:
      return lua_pushnumber(L, field->default_value_uint32());
    case gp::FieldDescriptor::CPPTYPE_INT64:
      return PushInt64(L, field->default_value_int64());
    case gp::FieldDescriptor::CPPTYPE_UINT64:
      return PushUInt64(L, field->default_value_uint64());
    case gp::FieldDescriptor::CPPTYPE_DOUBLE:
      return lua_pushnumber(L, field->default_value_double());
    case gp::FieldDescriptor::CPPTYPE_FLOAT:
      return lua_pushnumber(L, field->default_value_float());
    case gp::FieldDescriptor::CPPTYPE_BOOL:
      return lua_pushboolean(L, field->default_value_bool());
    case gp::FieldDescriptor::CPPTYPE_ENUM:
      // Without a declared default this is the enum's first value, given by name as in decoded
      // messages.
      return PushString(L, field->default_value_enum()->name());
    case gp::FieldDescriptor::CPPTYPE_STRING:
      return PushString(L, field->default_value_string());
    case gp::FieldDescriptor::CPPTYPE_MESSAGE:
      return lua_pushnil(L);
  }
}

}  // namespace engine::pb
