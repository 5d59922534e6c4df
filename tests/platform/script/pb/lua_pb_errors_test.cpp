/*
 * Feeds the pb module bad field values, cyclic tables, corrupt bytes and wrong arguments, and
 * checks that each call raises a Lua error with the right text. The fixture loads the full
 * descriptor set once per test, so a failure comes from the value under test and not from a
 * missing type. Most tests are tables of cases run through pcall inside Lua. A failed Lua
 * assertion comes back from Run as a non-empty string, which the C++ side compares with "".
 */
#include "lua_pb_fixture.h"

namespace engine::pb::test {
namespace {

class LuaPbErrorsTest : public LuaPbTest {
 protected:
  // This is EXPECT rather than ASSERT because a fatal gtest assertion returns from the enclosing
  // function, which a constructor does not allow.
  LuaPbErrorsTest() { EXPECT_EQ(Run("assert(pb.loadfile(DESC_ALL))"), ""); }
};

// An error inside a nested message names the innermost type, so a bad count in main_item is
// reported against demo.Item and not demo.Player. For a map, a wrong key and a wrong value give
// different openings, "bad key" and "bad value".
TEST_F(LuaPbErrorsTest, BadValuesNameTheFieldAndTheExpectedKind) {
  // The numeric cases sit just past a limit: 2^31 is 2147483648, one above the int32 maximum, and
  // "18446744073709551616" is 2^64, one above the uint64 maximum. 2^63 appears as
  // 9.2233720368548e+18 because Lua prints numbers with 14 significant digits. The text cases
  // cover a stray byte, an encoded surrogate (\237\160\128) and an overlong zero (\192\128). The
  // search is plain, since the messages hold characters that are magic in Lua patterns, and the
  // NaN case stops before the number because its printed form differs between platforms.
  EXPECT_EQ(Run(R"lua(
    local P = "demo.Player"
    local cases = {
      {{hp = "x"}, "bad value for field 'hp' of 'demo.Player' (number expected, got string)"},
      {{hp = 1.5}, "bad value for field 'hp' of 'demo.Player' (integer expected, got 1.5)"},
      {{hp = 2^31}, "field 'hp' of 'demo.Player' (value 2147483648 out of range for int32)"},
      {{hp = 0/0}, "field 'hp' of 'demo.Player' (integer expected, got"},
      {{level = -1}, "field 'level' of 'demo.Player' (value -1 out of range for uint32)"},
      {{coins = 2^63}, "field 'coins' of 'demo.Player' (value 9.2233720368548e+18 out of range"},
      {{coins = "12x"}, "field 'coins' of 'demo.Player' (decimal integer expected, got '12x')"},
      {{coins = ""}, "field 'coins' of 'demo.Player' (decimal integer expected, got '')"},
      {{big = "-1"}, "field 'big' of 'demo.Player' (decimal integer expected, got '-1')"},
      {{big = "18446744073709551616"}, "field 'big' of 'demo.Player' (decimal integer expected"},
      {{coins = true}, "field 'coins' of 'demo.Player' (number or decimal string expected, got boolean)"},
      {{alive = 1}, "field 'alive' of 'demo.Player' (boolean expected, got number)"},
      {{name = 5}, "field 'name' of 'demo.Player' (string expected, got number)"},
      {{name = "a\255"}, "field 'name' of 'demo.Player' (UTF-8 text expected (use a bytes field"},
      {{tags = {"ok", "\237\160\128"}}, "field 'tags' of 'demo.Player' (UTF-8 text expected"},
      {{name = "\192\128"}, "field 'name' of 'demo.Player' (UTF-8 text expected"},
      {{speed = "1"}, "field 'speed' of 'demo.Player' (number expected, got string)"},
      {{color = "PURPLE"}, "field 'color' of 'demo.Player' (unknown value 'PURPLE' of enum 'demo.Color')"},
      {{color = {}}, "field 'color' of 'demo.Player' (enum name or number expected, got table)"},
      {{scores = 1}, "field 'scores' of 'demo.Player' (array expected, got number)"},
      {{scores = {1, "2"}}, "field 'scores' of 'demo.Player' (number expected, got string)"},
      {{main_item = "x"}, "field 'main_item' of 'demo.Player' (table expected, got string)"},
      {{main_item = {count = "x"}}, "field 'count' of 'demo.Item' (number expected, got string)"},
      {{bag = {{}, 3}}, "field 'bag' of 'demo.Player' (table expected, got number)"},
      {{inventory = {[1] = 2}}, "bad key for field 'inventory' of 'demo.Player' (string expected, got number)"},
      {{inventory = {a = "b"}}, "bad value for field 'inventory' of 'demo.Player' (number expected, got string)"},
      {{slots = {x = {}}}, "bad key for field 'slots' of 'demo.Player' (number expected, got string)"},
      {{slots = {[1] = 5}}, "bad value for field 'slots' of 'demo.Player' (table expected, got number)"},
      {{inventory = 3}, "field 'inventory' of 'demo.Player' (table expected, got number)"},
}
    for i, c in ipairs(cases) do
      local ok, err = pcall(pb.encode, P, c[1])
      eq(ok, false, "case " .. i)
      assert(tostring(err):find(c[2], 1, true), "case " .. i .. ": " .. tostring(err))
    end
  )lua"),
            "");
}

TEST_F(LuaPbErrorsTest, SelfContainingTableIsRejected) {
  // The table is its own child, so walking it would never end without a depth limit. The encoder
  // has to stop by counting levels and raise an ordinary Lua error before the C stack runs out.
  EXPECT_EQ(Run(R"lua(
    local s = {strength = 1}
    s.children = {s}
    expect_error("nesting deeper than 100", pb.encode, "demo.Player", {stats = s})
  )lua"),
            "");
}

// Encoding reads fields in a way that honours metatables, so script code can raise in the middle
// of it. The trap is tried at the top level and inside main_item, where the outer message is
// already under way. The last line encodes and decodes a good table to show that nothing
// half-built remains from the failures.
TEST_F(LuaPbErrorsTest, LuaErrorsInsideEncodePassThroughAndLeaveTheStateUsable) {
  EXPECT_EQ(Run(R"lua(
    local trap = setmetatable({}, {__index = function(_, key) error("no field " .. key) end})
    expect_error("no field hp", pb.encode, "demo.Player", trap)
    expect_error("no field name", pb.encode, "demo.Player", {main_item = trap})
    expect_error("number expected", pb.encode, "demo.Player", {hp = "x"})
    eq(pb.decode("demo.Player", pb.encode("demo.Player", {hp = 2})).hp, 2, "after the errors")
  )lua"),
            "");
}

TEST_F(LuaPbErrorsTest, MalformedDataRaises) {
  // A tag byte is field number * 8 + wire type. So \114 is field 14 with type 2, whose length 5
  // exceeds the two bytes left, and \15 is field 1 with type 7. A varint may take at most 10
  // bytes. nested(n) wraps a message n times in field 2 (\18): nested(1) is \18\0 and nested(2) is
  // \18\2\18\0. From 64 levels on the length reaches 128 and needs a second byte, which is why
  // varint exists: 300 becomes \172\2.
  EXPECT_EQ(Run(R"lua(
    local good = pb.encode("demo.Player", {name = "a long enough name", scores = {1, 2, 3}})
    local cases = {
      good:sub(1, #good - 1),      -- truncated string
      "\114\5\1\2",                -- packed run longer than the data
      "\8\255\255\255\255\255\255\255\255\255\255\1",  -- varint of 11 bytes
      "\15",                       -- field with the reserved wire type 7
      "\0",                        -- field number 0
    }
    for i, data in ipairs(cases) do
      local ok, err = pcall(pb.decode, "demo.Player", data)
      eq(ok, false, "case " .. i)
      assert(tostring(err):find("pb.decode: bad data for 'demo.Player'", 1, true), tostring(err))
    end
    -- nesting within the parser's depth limit decodes; beyond it, decoding fails cleanly
    local function varint(n)
      local s = ""
      repeat
        local b = n % 128
        n = math.floor(n / 128)
        s = s .. string.char(n > 0 and b + 128 or b)
      until n == 0
      return s
    end
    local function nested(n)
      local data = ""
      for _ = 1, n do data = "\18" .. varint(#data) .. data end
      return data
    end
    local s = pb.decode("demo.Player.Stats", nested(50))
    for _ = 1, 50 do s = s.children[1] end
    eq(next(s), nil, "innermost")
    expect_error("bad data", pb.decode, "demo.Player.Stats", nested(150))
  )lua"),
            "");
}

// Lua tells an explicit nil from a missing argument, and the messages keep that difference. The
// pb.load(nil) case is wrapped in a function because a trailing nil in the case table would be
// lost by unpack and reported as "no value".
TEST_F(LuaPbErrorsTest, ArgumentsAndUnknownTypesRaise) {
  // select(3, ...) skips the expected text and the function, leaving the arguments. An enum name
  // given to pb.encode counts as an unknown type, as encoding needs a message. The error repeats
  // the name as the caller wrote it, leading dot included.
  EXPECT_EQ(Run(R"lua(
    local cases = {
      {"bad argument #1 to 'pb.load' (string expected, got nil)", function() pb.load(nil) end},
      {"bad argument #1 to 'pb.load' (string expected, got number)", pb.load, 5},
      {"bad argument #1 to 'pb.loadfile' (string expected, got table)", pb.loadfile, {}},
      {"bad argument #1 to 'pb.encode' (string expected, got no value)", pb.encode},
      {"bad argument #2 to 'pb.encode' (table expected, got string)", pb.encode, "demo.Player", "x"},
      {"pb.encode: unknown type 'demo.Nope'", pb.encode, "demo.Nope", {}},
      {"pb.encode: unknown type 'demo.Color'", pb.encode, "demo.Color", {}},
      {"pb.decode: unknown type '.demo.Nope'", pb.decode, ".demo.Nope", ""},
      {"bad argument #2 to 'pb.decode' (string expected, got no value)", pb.decode, "demo.Player"},
      {"bad argument #1 to 'pb.clear' (string expected, got number)", pb.clear, 1},
      {"bad argument #1 to 'pb.type' (string expected, got boolean)", pb.type, true},
      {"bad argument #1 to 'pb.field' (string expected, got no value)", pb.field},
      {"bad argument #2 to 'pb.field' (string or number expected, got no value)", pb.field, "demo.Player"},
      {"bad argument #1 to 'pb.fields' (string expected, got no value)", pb.fields},
      {"bad argument #2 to 'pb.enum' (string or number expected, got boolean)", pb.enum, "demo.Color", false},
      {"bad argument #1 to 'pb.defaults' (string expected, got no value)", pb.defaults},
}
    for i, c in ipairs(cases) do
      local ok, err = pcall(c[2], select(3, unpack(c)))
      eq(ok, false, "case " .. i)
      assert(tostring(err):find(c[1], 1, true), "case " .. i .. ": " .. tostring(err))
    end
  )lua"),
            "");
}

}  // namespace
}  // namespace engine::pb::test
