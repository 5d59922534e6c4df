/*
 * Answers script queries about the loaded schema: types, fields, enum values and defaults. Single
 * lookups push their result straight onto the stack, or nil when nothing matches. The listing
 * functions run the same row helpers through a RowCollector, which stores the values flat in a Lua
 * table and returns a NextRow closure over it. A row thus has the same layout in both forms, and a
 * running loop holds Lua values and no descriptors.
 */
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include <cmath>
#include <string>

#include "platform/script/pb/pb_decoder.h"
#include "platform/script/pb/pb_error.h"
#include "platform/script/pb/pb_functions.h"
#include "platform/script/pb/pb_lua_values.h"
#include "platform/script/pb/pb_schema.h"

namespace engine::pb {

namespace gp = google::protobuf;

namespace {

void PushText(lua_State* L, const std::string& text) {
  lua_pushlstring(L, text.data(), text.size());
}

// The schema's lookups strip a leading dot, so a name returned here can be passed back in.
void PushDotted(lua_State* L, const std::string& fullName) {
  PushText(L, "." + fullName);
}

int PushMessageType(lua_State* L, const gp::Descriptor* type) {
  PushDotted(L, type->full_name());
  PushText(L, type->name());
  // The generated entry type of a map field is a message too; its option tells it apart.
  lua_pushstring(L, type->options().map_entry() ? "map" : "message");
  return 3;
}

int PushEnumType(lua_State* L, const gp::EnumDescriptor* type) {
  PushDotted(L, type->full_name());
  PushText(L, type->name());
  lua_pushstring(L, "enum");
  return 3;
}

// name, number, type, default (nil when none declared), label.
int PushFieldInfo(lua_State* L, const gp::FieldDescriptor* field) {
  PushText(L, field->name());
  lua_pushnumber(L, field->number());
  if (field->message_type() != nullptr) {
    PushDotted(L, field->message_type()->full_name());
  } else if (field->enum_type() != nullptr) {
    PushDotted(L, field->enum_type()->full_name());
  } else {
    lua_pushstring(L, field->type_name());
  }
  // PushDefault also yields implicit defaults, so without this test an undeclared 0 or "" would
  // look declared.
  if (field->has_default_value()) {
    PushDefault(L, field);
  } else {
    lua_pushnil(L);
  }
  lua_pushstring(L, field->is_required()   ? "required"
                    : field->is_repeated() ? "repeated"
                                           : "optional");
  return 5;
}

// Iterator over rows of a fixed width kept flat in upvalue 1 (the width in upvalue 2, the row
// count in upvalue 3, the next row in upvalue 4). Rows are snapshots, so clearing or loading
// types during the loop is harmless. Only Lua calls happen here; nothing can throw.
int NextRow(lua_State* L) {
  const int width = static_cast<int>(lua_tonumber(L, lua_upvalueindex(2)));
  const int rows = static_cast<int>(lua_tonumber(L, lua_upvalueindex(3)));
  const int row = static_cast<int>(lua_tonumber(L, lua_upvalueindex(4)));
  // Returning nothing gives the for loop a nil, which ends it. Otherwise, with width 3 and row 2,
  // the values come from slots 7, 8 and 9.
  if (row >= rows) return 0;
  lua_pushnumber(L, row + 1);
  lua_replace(L, lua_upvalueindex(4));
  for (int i = 1; i <= width; ++i) lua_rawgeti(L, lua_upvalueindex(1), row * width + i);
  return width;
}

// Collects rows pushed by `push` (each pushes `width` values) into an iterator closure.
class RowCollector {
 public:
  // This table must be on top of the stack whenever Add or Finish is called, as both find it
  // relative to the top.
  RowCollector(lua_State* L, int width) : L_(L), width_(width) { lua_newtable(L); }

  template <typename Push>
  void Add(Push push) {
    push();
    // The last value is on top, so storing runs downwards, and each store pops one value and
    // brings the table a slot nearer. For width 5 the table is at -6 first and at -2 last; the
    // second row fills slots 6 to 10.
    for (int i = width_; i >= 1; --i) lua_rawseti(L_, -1 - i, rows_ * width_ + i);
    ++rows_;
  }

  int Finish() {
    // Together with the table below them, these become upvalues 1 to 4 in push order; the 0 is the
    // first row to return.
    lua_pushnumber(L_, width_);
    lua_pushnumber(L_, rows_);
    lua_pushnumber(L_, 0);
    lua_pushcclosure(L_, &NextRow, 4);
    return 1;
  }

 private:
  lua_State* L_;
  int width_;
  int rows_ = 0;
};

void AddEnums(RowCollector& rows, lua_State* L, const gp::EnumDescriptor* type) {
  rows.Add([&] { PushEnumType(L, type); });
}

// Lists the message, then its enums, then its nested messages depth first. Map entry types are
// nested types, so they get rows of kind "map".
void AddMessage(RowCollector& rows, lua_State* L, const gp::Descriptor* type) {
  rows.Add([&] { PushMessageType(L, type); });
  for (int i = 0; i < type->enum_type_count(); ++i) AddEnums(rows, L, type->enum_type(i));
  for (int i = 0; i < type->nested_type_count(); ++i) AddMessage(rows, L, type->nested_type(i));
}

const gp::FieldDescriptor* FindField(lua_State* L, const gp::Descriptor* type, const char* fn) {
  if (lua_type(L, 2) == LUA_TSTRING) return type->FindFieldByName(lua_tostring(L, 2));
  if (lua_type(L, 2) == LUA_TNUMBER) {
    const lua_Number number = lua_tonumber(L, 2);
    // NaN differs from its own floor and infinity exceeds the bound, so both find nothing. The
    // bound keeps the cast within int and lies above protobuf's highest field number, 536870911.
    if (number != std::floor(number) || std::fabs(number) > 1e9) return nullptr;
    return type->FindFieldByNumber(static_cast<int>(number));
  }
  throw PbError(std::string("bad argument #2 to '") + fn + "' (string or number expected, got " +
                LuaTypeName(L, 2) + ")");
}

}  // namespace

int PbType(lua_State* L, PbSchema& schema) {
  const std::string_view name = CheckStringArg(L, 1, "pb.type");
  if (const gp::Descriptor* type = schema.FindMessage(name)) return PushMessageType(L, type);
  if (const gp::EnumDescriptor* type = schema.FindEnum(name)) return PushEnumType(L, type);
  lua_pushnil(L);
  return 1;
}

int PbTypes(lua_State* L, PbSchema& schema) {
  RowCollector rows(L, 3);
  for (const gp::FileDescriptor* file : schema.files()) {
    for (int i = 0; i < file->enum_type_count(); ++i) AddEnums(rows, L, file->enum_type(i));
    for (int i = 0; i < file->message_type_count(); ++i) AddMessage(rows, L, file->message_type(i));
  }
  return rows.Finish();
}

int PbField(lua_State* L, PbSchema& schema) {
  const gp::Descriptor* type = schema.FindMessage(CheckStringArg(L, 1, "pb.field"));
  // An unknown type gives nil before argument 2 is looked at, so a wrong kind of argument 2 throws
  // only for a known type.
  const gp::FieldDescriptor* field = type ? FindField(L, type, "pb.field") : nullptr;
  if (field == nullptr) {
    lua_pushnil(L);
    return 1;
  }
  return PushFieldInfo(L, field);
}

int PbFields(lua_State* L, PbSchema& schema) {
  // An unknown type leads to an iterator without rows, not to nil, so a for loop over it simply
  // ends.
  const gp::Descriptor* type = schema.FindMessage(CheckStringArg(L, 1, "pb.fields"));
  RowCollector rows(L, 5);
  for (int i = 0; type != nullptr && i < type->field_count(); ++i) {
    rows.Add([&] { PushFieldInfo(L, type->field(i)); });
  }
  return rows.Finish();
}

int PbEnum(lua_State* L, PbSchema& schema) {
  const gp::EnumDescriptor* type = schema.FindEnum(CheckStringArg(L, 1, "pb.enum"));
  // Checked even when the type is unknown, unlike in pb.field.
  const int kind = lua_type(L, 2);
  if (kind != LUA_TSTRING && kind != LUA_TNUMBER) {
    throw PbError(std::string("bad argument #2 to 'pb.enum' (string or number expected, got ") +
                  LuaTypeName(L, 2) + ")");
  }
  const gp::EnumValueDescriptor* value = nullptr;
  if (type != nullptr && kind == LUA_TSTRING) {
    value = type->FindValueByName(lua_tostring(L, 2));
    if (value != nullptr) lua_pushnumber(L, value->number());
  } else if (type != nullptr) {
    const lua_Number number = lua_tonumber(L, 2);
    // Fractions, NaN and infinity fail here and give nil; the bound keeps the cast within int.
    if (number == std::floor(number) && std::fabs(number) <= 2147483647.0) {
      // When several names share the number, the first one declared is found.
      value = type->FindValueByNumber(static_cast<int>(number));
    }
    if (value != nullptr) PushText(L, value->name());
  }
  // No branch above has pushed anything in this case, so there is exactly one result either way.
  if (value == nullptr) lua_pushnil(L);
  return 1;
}

int PbDefaults(lua_State* L, PbSchema& schema) {
  const gp::Descriptor* type = schema.FindMessage(CheckStringArg(L, 1, "pb.defaults"));
  if (type == nullptr) {
    lua_pushnil(L);
    return 1;
  }
  lua_newtable(L);
  for (int i = 0; i < type->field_count(); ++i) {
    const gp::FieldDescriptor* field = type->field(i);
    // Map fields count as repeated, so arrays, maps and nested messages all stay out of the table.
    if (field->is_repeated() || field->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    PushDefault(L, field);
    lua_setfield(L, -2, field->name().c_str());
  }
  return 1;
}

}  // namespace engine::pb
