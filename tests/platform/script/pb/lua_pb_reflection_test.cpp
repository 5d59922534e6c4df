/*
 * Checks the functions that let scripts inspect a loaded schema: types, fields, enum values and
 * defaults. The full descriptor set is loaded for each test, and the expected rows mirror the demo
 * and legacy schemas, so a change to those schemas must be repeated here. Lookups that find
 * nothing return nil, or an empty iteration for pb.fields, and do not raise.
 */
#include "lua_pb_fixture.h"

namespace engine::pb::test {
namespace {

class LuaPbIntrospectionTest : public LuaPbTest {
 protected:
  LuaPbIntrospectionTest() { EXPECT_EQ(Run("assert(pb.loadfile(DESC_ALL))"), ""); }
};

TEST_F(LuaPbIntrospectionTest, TypeAndTypes) {
  // Names are accepted with or without the leading dot and come back with it, but the package is
  // required: "Player" alone finds nothing. Map fields have a generated entry type, which is
  // reported with the kind "map". Each case is looked up both by pb.type and in the listing from
  // pb.types, so the two must agree. The expected 12 is 2 common, 8 demo and 2 legacy types.
  EXPECT_EQ(Run(R"lua(
    local cases = {
      {"demo.Player", ".demo.Player", "Player", "message"},
      {".demo.Player.Stats", ".demo.Player.Stats", "Stats", "message"},
      {"demo.Player.InventoryEntry", ".demo.Player.InventoryEntry", "InventoryEntry", "map"},
      {"demo.Color", ".demo.Color", "Color", "enum"},
      {".legacy.Mode", ".legacy.Mode", "Mode", "enum"},
    }
    local seen = {}
    for full, base, kind in pb.types() do seen[full] = base .. "/" .. kind end
    for i, c in ipairs(cases) do
      local full, base, kind = pb.type(c[1])
      eq(full, c[2], "case " .. i) eq(base, c[3], "case " .. i) eq(kind, c[4], "case " .. i)
      eq(seen[c[2]], c[3] .. "/" .. c[4], "pb.types() for case " .. i)
    end
    eq(pb.type("demo.Nope"), nil) eq(pb.type("Player"), nil) eq(pb.type(""), nil)
    local n = 0
    for _ in pairs(seen) do n = n + 1 end
    -- common: Rarity Vec2; demo: Color Item Player Stats 3 map entries PlayerV1; legacy: Mode Config
    eq(n, 12, "type count")
  )lua"),
            "");
}

TEST_F(LuaPbIntrospectionTest, FieldDescribesOneField) {
  // The kind is a scalar name such as int32, or the dotted full name for enums and messages. The
  // default is nil unless the schema declares one, so plain has nil and not 0. The seed's default
  // is 2^53 + 1, beyond exact doubles, and therefore a string. Number 1.5 must find nothing
  // instead of being cut down to field 1, hp. Rows contain nil in the middle, which is harmless
  // because they are read by index.
  EXPECT_EQ(Run(R"lua(
    -- {type, name or number, name, number, type, default, label}
    local cases = {
      {"demo.Player", "hp", "hp", 1, "int32", nil, "optional"},
      {".demo.Player", 8, "coins", 8, "int64", nil, "optional"},
      {"demo.Player", "blob", "blob", 3, "bytes", nil, "optional"},
      {"demo.Player", "stamp", "stamp", 11, "fixed64", nil, "optional"},
      {"demo.Player", "color", "color", 13, ".demo.Color", nil, "optional"},
      {"demo.Player", "scores", "scores", 14, "int32", nil, "repeated"},
      {"demo.Player", "inventory", "inventory", 17, ".demo.Player.InventoryEntry", nil, "repeated"},
      {"demo.Player", 19, "main_item", 19, ".demo.Item", nil, "optional"},
      {"demo.Player", "pos", "pos", 23, ".demo.common.Vec2", nil, "optional"},
      {"legacy.Config", "id", "id", 1, "string", nil, "required"},
      {"legacy.Config", "volume", "volume", 2, "int32", 7, "optional"},
      {"legacy.Config", "title", "title", 3, "string", "coin pusher", "optional"},
      {"legacy.Config", "mode", "mode", 4, ".legacy.Mode", "HARD", "optional"},
      {"legacy.Config", "sound", "sound", 5, "bool", true, "optional"},
      {"legacy.Config", "seed", "seed", 7, "int64", "9007199254740993", "optional"},
      {"legacy.Config", "plain", "plain", 8, "uint32", nil, "optional"},
    }
    for i, c in ipairs(cases) do
      local name, number, kind, default, label = pb.field(c[1], c[2])
      local what = "case " .. i
      eq(name, c[3], what) eq(number, c[4], what) eq(kind, c[5], what)
      eq(default, c[6], what) eq(label, c[7], what)
    end
    eq(pb.field("demo.Player", "nope"), nil)
    eq(pb.field("demo.Player", 99), nil)
    eq(pb.field("demo.Player", 1.5), nil)
    eq(pb.field("demo.Nope", "hp"), nil)
  )lua"),
            "");
}

TEST_F(LuaPbIntrospectionTest, FieldsIterateInDeclarationOrder) {
  // The default goes through tostring because table.concat rejects nil and booleans. Joining the
  // rows into one string checks order and content together.
  EXPECT_EQ(Run(R"lua(
    local rows = {}
    for name, number, kind, default, label in pb.fields("legacy.Config") do
      rows[#rows + 1] = table.concat({name, number, kind, tostring(default), label}, " ")
    end
    eq(table.concat(rows, "\n"), table.concat({
      "id 1 string nil required", "volume 2 int32 7 optional",
      "title 3 string coin pusher optional", "mode 4 .legacy.Mode HARD optional",
      "sound 5 bool true optional", "gravity 6 double 9.5 optional",
      "seed 7 int64 9007199254740993 optional", "plain 8 uint32 nil optional",
      "plain_mode 9 .legacy.Mode nil optional", "packed_values 10 int32 nil repeated",
      "unpacked_values 11 int32 nil repeated", "modes 12 .legacy.Mode nil repeated"}, "\n"))
    local n = 0
    for _ in pb.fields("demo.Player") do n = n + 1 end
    eq(n, 28, "demo.Player fields")
    for _ in pb.fields("demo.Nope") do error("no rows expected") end
  )lua"),
            "");
}

TEST_F(LuaPbIntrospectionTest, EnumMapsNamesAndNumbers) {
  // The direction follows the argument's type: a name gives the number and a number gives the
  // name. As with fields, 1.5 is not rounded to a value, and a message type such as demo.Player
  // has no enum values to find.
  EXPECT_EQ(Run(R"lua(
    local cases = {
      {"demo.Color", "BLUE", 3}, {".demo.Color", 2, "GREEN"}, {"demo.Color", "COLOR_NONE", 0},
      {"demo.common.Rarity", 1, "RARE"}, {"legacy.Mode", "EASY", 1},
      {"demo.Color", "PURPLE", nil}, {"demo.Color", 9, nil}, {"demo.Color", 1.5, nil},
      {"demo.Nope", "RED", nil}, {"demo.Player", "RED", nil},
    }
    for i, c in ipairs(cases) do eq(pb.enum(c[1], c[2]), c[3], "case " .. i) end
  )lua"),
            "");
}

// Unlike pb.field, this fills in the implicit default where the schema declares none: legacy plain
// is 0 here and nil there. Repeated, map and message fields are left out of the table. Enum
// defaults are names, and plain_mode shows that they need not be zero, since EASY is number 1.
TEST_F(LuaPbIntrospectionTest, DefaultsOfSingularScalarFields) {
  EXPECT_EQ(Run(R"lua(
    local d = pb.defaults("demo.Player")
    eq(d.hp, 0) eq(d.name, "") eq(d.blob, "") eq(d.alive, false) eq(d.speed, 0)
    eq(d.coins, 0) eq(d.big, 0) eq(d.color, "COLOR_NONE") eq(d.say, "") eq(d.lives, 0)
    eq(d.scores, nil, "repeated") eq(d.inventory, nil, "map") eq(d.main_item, nil, "message")
    local c = pb.defaults(".legacy.Config")
    eq(c.id, "") eq(c.volume, 7) eq(c.title, "coin pusher") eq(c.mode, "HARD")
    eq(c.sound, true) eq(c.gravity, 9.5) eq(c.seed, "9007199254740993")
    eq(c.plain, 0) eq(c.plain_mode, "EASY", "first value of a closed enum")
    eq(pb.defaults("demo.Nope"), nil) eq(pb.defaults("demo.Color"), nil)
  )lua"),
            "");
}

}  // namespace
}  // namespace engine::pb::test
