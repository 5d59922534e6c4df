#include "platform/script/pb/pb_encoder.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/script/pb/pb_error.h"
#include "platform/script/pb/pb_lua_values.h"
#include "platform/script/stack_guard.h"

namespace engine::pb {

namespace gp = google::protobuf;

namespace {

// The top table is at depth 0 and depth 100 still passes. Without a bound, a cyclic table would
// recurse until the C++ stack ran out.
constexpr int kMaxDepth = 100;

// The map field whose entries have type `entry`.
const gp::FieldDescriptor* MapFieldOf(const gp::Descriptor* entry) {
  // Protobuf generates the entry type and nests it in the message that declares the map, so the
  // search runs over that owner's fields. With no owner or no match the result is null and
  // BadValue reports the entry's own field.
  const gp::Descriptor* owner = entry->containing_type();
  for (int i = 0; owner != nullptr && i < owner->field_count(); ++i) {
    if (owner->field(i)->message_type() == entry) return owner->field(i);
  }
  return nullptr;
}

// Names the field as scripts see it: a map's key and value are reported against the map field.
[[noreturn]] void BadValue(const gp::FieldDescriptor* field, const std::string& reason) {
  const char* what = "value";
  // In an entry type, number 1 is the key and 2 the value. `what` must be set before `field` is
  // replaced, as the map field's own number says nothing about this. A string key in an
  // int32-keyed map `names` of `Team` gives "bad key for field 'names' of 'Team' (number expected,
  // got string)".
  if (field->containing_type()->options().map_entry()) {
    if (const gp::FieldDescriptor* map = MapFieldOf(field->containing_type())) {
      what = field->number() == 1 ? "key" : "value";
      field = map;
    }
  }
  throw PbError(std::string("bad ") + what + " for field '" + field->name() + "' of '" +
                field->containing_type()->full_name() + "' (" + reason + ")");
}

// Being noreturn, it can end a function that returns a value, as in ToInteger and ToEnum.
[[noreturn]] void Expected(lua_State* L, int index, const gp::FieldDescriptor* field,
                           const char* kind) {
  BadValue(field, std::string(kind) + " expected, got " + LuaTypeName(L, index));
}

// The integer of kind T at `index`: an integral number in T's range or, when `fromString`, a
// decimal string.
template <typename T>
T ToInteger(lua_State* L, int index, const gp::FieldDescriptor* field, bool fromString) {
  using Limits = std::numeric_limits<T>;
  if (lua_type(L, index) == LUA_TNUMBER) {
    const lua_Number value = lua_tonumber(L, index);
    // Infinity equals its own floor, so it needs the separate test to be reported as a non-integer
    // and not as out of range.
    if (!std::isfinite(value) || std::floor(value) != value) {
      BadValue(field, "integer expected, got " + FormatNumber(value));
    }
    // Both bounds are powers of two and so exact as doubles.
    const lua_Number upper = std::ldexp(1.0, Limits::digits);
    // `digits` leaves out the sign bit: int32 gets 2^31 and accepts -2147483648 to 2147483647,
    // uint32 gets 2^32 and starts at 0. The upper bound is exclusive because 2^63 - 1 and 2^64 - 1
    // have no exact double.
    const lua_Number lower = Limits::is_signed ? -upper : 0.0;
    if (value < lower || value >= upper) {
      BadValue(field, "value " + FormatNumber(value) + " out of range for " + field->type_name());
    }
    // Converting a double outside T's range is undefined behaviour, so the cast has to follow the
    // check.
    return static_cast<T>(value);
  }
  if (fromString && lua_type(L, index) == LUA_TSTRING) {
    std::size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    T value{};
    // from_chars skips no spaces and takes no plus sign, and a minus only for signed T. "12x"
    // stops before the end and is refused by the `end` test; a number too large for T sets
    // `error`.
    const auto [end, error] = std::from_chars(text, text + size, value);
    if (size == 0 || error != std::errc{} || end != text + size) {
      BadValue(field, "decimal integer expected, got '" + std::string(text, size) + "'");
    }
    return value;
  }
  Expected(L, index, field, fromString ? "number or decimal string" : "number");
}

// A name must be declared in the enum and yields its number. A number just has to be integral and
// fit an int; it is not looked up, so undeclared values go on to the setter.
int ToEnum(lua_State* L, int index, const gp::FieldDescriptor* field) {
  if (lua_type(L, index) == LUA_TSTRING) {
    const gp::EnumValueDescriptor* value =
        field->enum_type()->FindValueByName(lua_tostring(L, index));
    if (value == nullptr) {
      BadValue(field, "unknown value '" + std::string(lua_tostring(L, index)) + "' of enum '" +
                          field->enum_type()->full_name() + "'");
    }
    return value->number();
  }
  if (lua_type(L, index) == LUA_TNUMBER) return ToInteger<int>(L, index, field, false);
  Expected(L, index, field, "enum name or number");
}

// Well-formed UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    int extra = 0;
    std::uint32_t point = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF; they and
    // stray continuation bytes end in the last branch. A two-byte form needs no later check, since
    // C2 already gives at least 0x80.
    if (byte >= 0xC2 && byte <= 0xDF) {
      extra = 1;
      point = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      extra = 2;
      point = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      extra = 3;
      point = byte & 0x07;
    } else {
      return false;
    }
    // The sequence takes extra + 1 bytes, so one cut off at the end is refused before the loop
    // reads past the view.
    if (text.size() - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      point = (point << 6) | (next & 0x3F);
    }
    // E0 80 80 decodes to 0 and is overlong, ED A0 80 gives the surrogate 0xD800, and F4 90 80 80
    // gives 0x110000.
    if ((extra == 2 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
        (extra == 3 && (point < 0x10000 || point > 0x10FFFF))) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// proto3 string fields must hold UTF-8 (decoders reject anything else), so it is checked here
// instead of writing bytes no reader accepts; bytes fields and proto2 strings take any bytes.
std::string ToString(lua_State* L, int index, const gp::FieldDescriptor* field) {
  // The strict test also keeps numbers away from lua_tolstring, which converts them in place; done
  // to a map key, that would confuse lua_next in Map.
  if (lua_type(L, index) != LUA_TSTRING) Expected(L, index, field, "string");
  std::size_t size = 0;
  const char* data = lua_tolstring(L, index, &size);
  std::string text(data, size);
  if (field->type() == gp::FieldDescriptor::TYPE_STRING &&
      field->file()->syntax() == gp::FileDescriptor::SYNTAX_PROTO3 && !IsUtf8(text)) {
    BadValue(field, "UTF-8 text expected (use a bytes field for binary data)");
  }
  return text;
}

// NaN and infinity are valid floating-point field values and pass.
lua_Number ToNumber(lua_State* L, int index, const gp::FieldDescriptor* field) {
  if (lua_type(L, index) != LUA_TNUMBER) Expected(L, index, field, "number");
  return lua_tonumber(L, index);
}

bool ToBool(lua_State* L, int index, const gp::FieldDescriptor* field) {
  // lua_toboolean counts 0 and "" as true, so other types are refused, not converted.
  if (lua_type(L, index) != LUA_TBOOLEAN) Expected(L, index, field, "boolean");
  return lua_toboolean(L, index) != 0;
}

class Encoder {
 public:
  explicit Encoder(lua_State* L) : L_(L) {}

  void Table(int index, gp::Message& message, int depth) {
    if (depth > kMaxDepth) {
      throw PbError("message nesting deeper than " + std::to_string(kMaxDepth) + " in '" +
                    message.GetDescriptor()->full_name() + "'");
    }
    if (!lua_checkstack(L_, 8)) throw PbError("Lua stack overflow while encoding");
    // A field read may run the table's __index, whose error passes through by design.
    StackGuard guard(L_, 0, StackGuard::kLuaErrorsPass);
    const gp::Descriptor* type = message.GetDescriptor();
    for (int i = 0; i < type->field_count(); ++i) {
      const gp::FieldDescriptor* field = type->field(i);
      lua_getfield(L_, index, field->name().c_str());
      const int value = lua_gettop(L_);
      if (!lua_isnil(L_, value)) Field(value, message, field, depth);
      lua_settop(L_, value - 1);
    }
    guard.Check();
  }

 private:
  void Field(int value, gp::Message& message, const gp::FieldDescriptor* field, int depth) {
    if (field->is_map()) {
      Map(value, message, field, depth);
    } else if (field->is_repeated()) {
      if (lua_type(L_, value) != LUA_TTABLE) Expected(L_, value, field, "array");
      const int count = static_cast<int>(lua_objlen(L_, value));
      StackGuard guard(L_, 0, StackGuard::kLuaErrorsPass);
      for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L_, value, i);
        Add(lua_gettop(L_), message, field, depth);
        lua_pop(L_, 1);
      }
      guard.Check();
    } else {
      Set(value, message, field, depth);
    }
  }

  void Map(int value, gp::Message& message, const gp::FieldDescriptor* field, int depth) {
    if (lua_type(L_, value) != LUA_TTABLE) Expected(L_, value, field, "table");
    const gp::FieldDescriptor* keyField = field->message_type()->map_key();
    const gp::FieldDescriptor* valueField = field->message_type()->map_value();
    StackGuard guard(L_, 0, StackGuard::kLuaErrorsPass);
    lua_pushnil(L_);
    while (lua_next(L_, value) != 0) {
      const int top = lua_gettop(L_);
      gp::Message* entry = message.GetReflection()->AddMessage(&message, field);
      Set(top - 1, *entry, keyField, depth + 1);
      Set(top, *entry, valueField, depth + 1);
      lua_pop(L_, 1);
    }
    guard.Check();
  }

  // Serves singular fields as well as the key and value of a map entry. The 64-bit kinds accept
  // strings because a double loses whole numbers beyond 2^53: 9007199254740993 survives as a
  // string but not as a number.
  void Set(int value, gp::Message& message, const gp::FieldDescriptor* field, int depth) {
    const gp::Reflection* r = message.GetReflection();
    switch (field->cpp_type()) {
      case gp::FieldDescriptor::CPPTYPE_INT32:
        return r->SetInt32(&message, field, ToInteger<std::int32_t>(L_, value, field, false));
      case gp::FieldDescriptor::CPPTYPE_INT64:
        return r->SetInt64(&message, field, ToInteger<std::int64_t>(L_, value, field, true));
      case gp::FieldDescriptor::CPPTYPE_UINT32:
        return r->SetUInt32(&message, field, ToInteger<std::uint32_t>(L_, value, field, false));
      case gp::FieldDescriptor::CPPTYPE_UINT64:
        return r->SetUInt64(&message, field, ToInteger<std::uint64_t>(L_, value, field, true));
      case gp::FieldDescriptor::CPPTYPE_DOUBLE:
        return r->SetDouble(&message, field, ToNumber(L_, value, field));
      case gp::FieldDescriptor::CPPTYPE_FLOAT:
        return r->SetFloat(&message, field, static_cast<float>(ToNumber(L_, value, field)));
      case gp::FieldDescriptor::CPPTYPE_BOOL:
        return r->SetBool(&message, field, ToBool(L_, value, field));
      case gp::FieldDescriptor::CPPTYPE_ENUM:
        return r->SetEnumValue(&message, field, ToEnum(L_, value, field));
      case gp::FieldDescriptor::CPPTYPE_STRING:
        return r->SetString(&message, field, ToString(L_, value, field));
      case gp::FieldDescriptor::CPPTYPE_MESSAGE:
        if (lua_type(L_, value) != LUA_TTABLE) Expected(L_, value, field, "table");
        // MutableMessage creates the nested message, so even an empty Lua table makes the field
        // present.
        return Table(value, *r->MutableMessage(&message, field), depth + 1);
    }
  }

  // Converts as Set does but appends, since reflection does not allow its singular setters on
  // repeated fields. A change to one switch usually needs its twin in the other.
  void Add(int value, gp::Message& message, const gp::FieldDescriptor* field, int depth) {
    const gp::Reflection* r = message.GetReflection();
    switch (field->cpp_type()) {
      case gp::FieldDescriptor::CPPTYPE_INT32:
        return r->AddInt32(&message, field, ToInteger<std::int32_t>(L_, value, field, false));
      case gp::FieldDescriptor::CPPTYPE_INT64:
        return r->AddInt64(&message, field, ToInteger<std::int64_t>(L_, value, field, true));
      case gp::FieldDescriptor::CPPTYPE_UINT32:
        return r->AddUInt32(&message, field, ToInteger<std::uint32_t>(L_, value, field, false));
      case gp::FieldDescriptor::CPPTYPE_UINT64:
        return r->AddUInt64(&message, field, ToInteger<std::uint64_t>(L_, value, field, true));
      case gp::FieldDescriptor::CPPTYPE_DOUBLE:
        return r->AddDouble(&message, field, ToNumber(L_, value, field));
      case gp::FieldDescriptor::CPPTYPE_FLOAT:
        return r->AddFloat(&message, field, static_cast<float>(ToNumber(L_, value, field)));
      case gp::FieldDescriptor::CPPTYPE_BOOL:
        return r->AddBool(&message, field, ToBool(L_, value, field));
      case gp::FieldDescriptor::CPPTYPE_ENUM:
        return r->AddEnumValue(&message, field, ToEnum(L_, value, field));
      case gp::FieldDescriptor::CPPTYPE_STRING:
        return r->AddString(&message, field, ToString(L_, value, field));
      case gp::FieldDescriptor::CPPTYPE_MESSAGE:
        if (lua_type(L_, value) != LUA_TTABLE) Expected(L_, value, field, "table");
        return Table(value, *r->AddMessage(&message, field), depth + 1);
    }
  }

  lua_State* L_;
};

}  // namespace

void EncodeTable(lua_State* L, int index, gp::Message& message) {
  const int absolute = index < 0 ? lua_gettop(L) + index + 1 : index;
  StackGuard guard(L, 0, StackGuard::kLuaErrorsPass);
  Encoder(L).Table(absolute, message, 0);
  guard.Check();
}

}  // namespace engine::pb
