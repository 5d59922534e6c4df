/*
 * Encodes Lua tables to protocol buffer bytes and decodes them again, checking the values, the
 * exact bytes and the irregular input that is tolerated. Snippets make their checks with eq or
 * assert, and Run returns the error text, so an empty string means that the whole snippet passed.
 * Types are looked up by name in descriptions that have to be loaded first.
 */
#include "lua_pb_fixture.h"

namespace engine::pb::test {
namespace {

class LuaPbCodecTest : public LuaPbTest {
 protected:
  // GoogleTest builds a new fixture object per test, so the constructor loads the descriptions
  // anew for each one, and a failed load is reported before the checks that depend on it.
  LuaPbCodecTest() { EXPECT_EQ(Run("assert(pb.loadfile(DESC_ALL))"), ""); }
};

TEST_F(LuaPbCodecTest, RoundTripKeepsEveryKindOfField) {
  // Zeros can survive: gems = 0 because the map entry itself is present, lives = 0 because the
  // field tracks presence. An enum may be given by name or number and decodes to its name, so the
  // 2 in palette returns as GREEN. blob contains a zero byte, and its size of 4 shows that strings
  // are handled by length and not cut there.
  EXPECT_EQ(Run(R"lua(
    local bytes = pb.encode("demo.Player", {
      hp = -12, name = "Zoë", blob = "\255\0b\0", alive = true, speed = 2.25, scale = 0.5,
      level = 4000000000, coins = -7, big = 42, delta = -3, stamp = 5, offset = -9,
      color = "BLUE", scores = {1, 2, 300}, loose = {7, 8}, tags = {"x", "", "\226\130\172\240\159\170\153"},
      inventory = {gold = 3, gems = 0}, slots = {[2] = {name = "sword", rarity = "EPIC"}, [-1] = {}},
      main_item = {name = "shield", count = 1}, bag = {{name = "a"}, {count = 2}},
      say = "hi", pos = {x = 1.5, y = -2}, lives = 0,
      stats = {strength = 1, children = {{strength = 2, children = {{strength = 3}}}}},
      palette = {"RED", 2, "COLOR_NONE"}, tilt = -1, ledger = {[5] = "five"},
    })
    local p = pb.decode(".demo.Player", bytes)
    eq(p.hp, -12, "hp") eq(p.name, "Zoë", "name") eq(p.blob, "\255\0b\0", "blob")
    eq(#p.blob, 4, "blob size") eq(p.alive, true, "alive") eq(p.speed, 2.25, "speed")
    eq(p.scale, 0.5, "scale") eq(p.level, 4000000000, "level") eq(p.coins, -7, "coins")
    eq(p.big, 42, "big") eq(p.delta, -3, "delta") eq(p.stamp, 5, "stamp")
    eq(p.offset, -9, "offset") eq(p.color, "BLUE", "color") eq(p.tilt, -1, "tilt")
    eq(table.concat(p.scores, ","), "1,2,300", "scores") eq(table.concat(p.loose, ","), "7,8")
    eq(table.concat(p.tags, ","), "x,,\226\130\172\240\159\170\153", "tags")
    eq(p.inventory.gold, 3, "gold") eq(p.inventory.gems, 0, "gems")
    eq(p.slots[2].name, "sword", "slot name") eq(p.slots[2].rarity, "EPIC", "slot rarity")
    eq(next(p.slots[-1]), nil, "empty slot")
    eq(p.main_item.name, "shield") eq(p.main_item.count, 1)
    eq(#p.bag, 2) eq(p.bag[1].name, "a") eq(p.bag[2].count, 2)
    eq(p.say, "hi", "oneof") eq(p.jump, nil, "other oneof member")
    eq(p.pos.x, 1.5) eq(p.pos.y, -2)
    eq(p.lives, 0, "explicit presence keeps a zero")
    eq(p.stats.children[1].children[1].strength, 3, "recursion")
    eq(table.concat(p.palette, ","), "RED,GREEN,COLOR_NONE", "repeated enum")
    eq(p.ledger[5], "five", "int64 map key")
  )lua"),
            "");
}

// A double is exact for whole numbers up to 2^53 = 9007199254740992; the next integer would be
// rounded, so it has to travel as a string both ways. Size decides the decoded form, not the type
// given: "12" comes back as the number 12, while 2^62, though exact as a double, comes back as a
// string.
TEST_F(LuaPbCodecTest, SixtyFourBitIntegersKeepEveryDigit) {
  // {field, value given, value decoded}: numbers up to 2^53 come back as numbers, larger
  // magnitudes as decimal strings.
  EXPECT_EQ(Run(R"lua(
    local cases = {
      {"coins", 2^53, 2^53}, {"coins", -2^53, -2^53},
      {"coins", "9007199254740993", "9007199254740993"},
      {"coins", "-9223372036854775808", "-9223372036854775808"},
      {"coins", "12", 12}, {"coins", 2^62, "4611686018427387904"},
      {"big", "18446744073709551615", "18446744073709551615"}, {"big", 2^53, 2^53},
      {"delta", "-9007199254740993", "-9007199254740993"},
      {"stamp", "9007199254740993", "9007199254740993"},
    }
    for i, c in ipairs(cases) do
      local p = pb.decode("demo.Player", pb.encode("demo.Player", {[c[1]] = c[2]}))
      eq(p[c[1]], c[3], "case " .. i .. " (" .. c[1] .. ")")
    end
    local l = pb.decode("demo.Player", pb.encode("demo.Player", {ledger = {["-9007199254740993"] = "x"}}))
    eq(l.ledger["-9007199254740993"], "x", "large map key")
  )lua"),
            "");
}

TEST_F(LuaPbCodecTest, WireFormOfRepeatedAndDefaultFields) {
  // A record starts with field number * 8 + wire type, with type 2 for length-delimited and 0 for
  // varint. Field 14 packed gives 14 * 8 + 2 = 114 and field 15 unpacked gives 15 * 8 + 0 = 120.
  // The swapped forms fed to decode are 15 * 8 + 2 = 122 and 14 * 8 + 0 = 112.
  EXPECT_EQ(Run(R"lua(
    -- field 14 packed (one length-delimited record), field 15 unpacked (one record per value)
    eq(pb.encode("demo.Player", {scores = {1, 2, 3}}), "\114\3\1\2\3", "packed")
    eq(pb.encode("demo.Player", {loose = {1, 2}}), "\120\1\120\2", "unpacked")
    -- decoding accepts either form for both fields
    eq(table.concat(pb.decode("demo.Player", "\122\2\1\2").loose, ","), "1,2")
    eq(table.concat(pb.decode("demo.Player", "\112\1\112\2").scores, ","), "1,2")
    -- proto3 zero values are not written and so are absent after decoding
    eq(pb.encode("demo.Player", {hp = 0, name = "", alive = false, color = "COLOR_NONE"}), "")
    eq(next(pb.decode("demo.Player", "")), nil, "empty message")
    -- proto2 fields are written when set, defaults or not
    local c = pb.decode("legacy.Config", pb.encode("legacy.Config", {id = "", volume = 7}))
    eq(c.id, "") eq(c.volume, 7) eq(c.title, nil)
    eq(table.concat(pb.decode("legacy.Config",
       pb.encode("legacy.Config", {packed_values = {4, 5}, unpacked_values = {6}})).packed_values, ","), "4,5")
    eq(pb.encode("legacy.Config", {packed_values = {4, 5}}), "\82\2\4\5", "proto2 packed")
    eq(pb.encode("legacy.Config", {unpacked_values = {6}}), "\88\6", "proto2 unpacked")
  )lua"),
            "");
}

TEST_F(LuaPbCodecTest, LenientInputsAndOutputs) {
  // Decoding Player bytes as PlayerV1 shows a reader that knows fewer fields: hp and name arrive,
  // and the rest leave no key. An unknown number in a repeated closed enum loses its place, so
  // EASY, 7, HARD returns as EASY, HARD, 7.
  EXPECT_EQ(Run(R"lua(
    -- keys that are not fields are ignored, and the last oneof member set wins
    local p = pb.decode("demo.Player", pb.encode("demo.Player", {hp = 1, junk = {1}, [5] = 2, say = "a", jump = 3}))
    eq(p.hp, 1) eq(p.junk, nil) eq(p.jump, 3) eq(p.say, nil)
    -- enums by number; numbers unknown to an open enum stay numbers
    eq(pb.decode("demo.Player", pb.encode("demo.Player", {color = 2})).color, "GREEN")
    eq(pb.decode("demo.Player", pb.encode("demo.Player", {color = 7})).color, 7)
    -- a closed (proto2) enum too; unknown numbers of a repeated one come after the known values
    local c = pb.decode("legacy.Config", pb.encode("legacy.Config", {mode = 9, modes = {"EASY", 7, "HARD"}}))
    eq(c.mode, 9, "closed enum")
    eq(table.concat(c.modes, ","), "EASY,HARD,7", "repeated closed enum")
    -- fields through __index are seen
    local proto = {hp = 9}
    eq(pb.decode("demo.Player", pb.encode("demo.Player", setmetatable({}, {__index = proto}))).hp, 9)
    -- unknown fields are skipped
    local v1 = pb.decode("demo.PlayerV1", pb.encode("demo.Player", {hp = 4, name = "n", tags = {"t"}, stats = {}}))
    eq(v1.hp, 4) eq(v1.name, "n") eq(v1.tags, nil) eq(v1.stats, nil)
    -- a missing proto2 required field is neither written nor reported
    eq(next(pb.decode("legacy.Config", pb.encode("legacy.Config", {volume = 1}))), "volume")
  )lua"),
            "");
}

}  // namespace
}  // namespace engine::pb::test
