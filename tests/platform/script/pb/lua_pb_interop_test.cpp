/*
 * Checks the pb module's wire format against Python's protobuf in both directions. Messages travel
 * through scratch files: Lua or the Python helper writes the bytes, the other side reads them, and
 * JSON text states the expected content. The helper runs as a child process and its exit code
 * carries the verdict. Where the Python package cannot be imported, the tests are skipped.
 */
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "lua_pb_fixture.h"

namespace engine::pb::test {
namespace {

// Python's protobuf (Debian's python3-protobuf) as the other side of the wire; the system
// interpreter is used because other interpreters on PATH may not see Debian's packages.
constexpr const char* kPython = "/usr/bin/python3";
const std::string kHelper = std::string(PUSHER_TEST_DATA) + "/pb/pb_interop.py";

// The running test's name is part of the path, so two tests that both use player.bin do not
// overwrite each other's file. Call it only while a test runs, because gtest has no current test
// info at other times.
std::string ScratchPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(PB_TEST_BUILD_DIR) + "/" + info->name() + "_" + name;
}

void WriteFile(const std::string& path, const std::string& text) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the helper process opens it. Binary mode keeps the bytes as given.
  std::ofstream(path, std::ios::binary) << text;
}

// Exit code of `pb_interop.py <command> <desc> <type> <source> <target>`; `quiet` drops the
// helper's report of a mismatch.
int RunHelper(const std::string& command, const std::string& type, const std::string& source,
              const std::string& target, bool quiet = false) {
  // The shell parses this line, so the paths are quoted to survive spaces, while the command and
  // type are plain words.
  const std::string line = std::string(kPython) + " '" + kHelper + "' " + command + " '" +
                           PB_DESC_ALL + "' " + type + " '" + source + "' '" + target + "'" +
                           (quiet ? " 2>/dev/null" : "");
  const int status = std::system(line.c_str());
  // std::system returns a wait status and not the exit code itself. If the child did not exit
  // normally the result is -1, which matches neither 0 nor 1 and so fails the test.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LuaPbInteropTest : public LuaPbTest {
 protected:
  // The check and the load are here and not in a constructor because GTEST_SKIP and ASSERT_EQ
  // return from the function. After either of them gtest does not run the test body.
  void SetUp() override {
    const std::string probe = std::string(kPython) + " -c 'import google.protobuf' 2>/dev/null";
    if (std::system(probe.c_str()) != 0) {
      GTEST_SKIP() << kPython << " cannot import google.protobuf (install python3-protobuf)";
    }
    ASSERT_EQ(Run("assert(pb.loadfile(DESC_ALL))"), "");
  }

  // Runs `code` with the global PATH set to `path`.
  std::string RunWithPath(const std::string& path, const std::string& code) {
    // Passing the path as a Lua value avoids having to escape it inside the code string. The
    // global remains set until the next call replaces it.
    lua_pushlstring(L(), path.data(), path.size());
    lua_setglobal(L(), "PATH");
    return Run(code);
  }
};

// This and kPlayerTable describe the same message and must be changed together. The 64-bit fields
// are strings here, as protobuf's JSON form has them. 9007199254740993 is 2^53 + 1, the first
// whole number a double cannot hold, so a detour through a Lua number would show up as a wrong
// value. The level 4000000000 is above the int32 maximum and so tests the unsigned range.
constexpr const char* kPlayerJson = R"json({
  "hp": -12, "name": "Zo\u00eb", "blob": "YQBiAA==", "alive": true, "speed": 2.25, "scale": 0.5,
  "level": 4000000000, "coins": "-9007199254740993", "big": "18446744073709551615",
  "delta": "-3", "stamp": "9007199254740993", "offset": -9, "color": "BLUE",
  "scores": [1, 2, 300], "loose": [7, 8], "tags": ["x", "", "z"],
  "inventory": {"gold": 3, "gems": 0}, "slots": {"2": {"name": "sword", "rarity": "EPIC"}},
  "main_item": {"name": "shield", "count": 1}, "bag": [{"name": "a"}, {"count": 2}],
  "jump": 5, "pos": {"x": 1.5, "y": -2}, "lives": 0,
  "stats": {"strength": 1, "children": [{"strength": 2}]}, "palette": ["RED", "GREEN"],
  "tilt": -1, "ledger": {"-9007199254740993": "neg", "4": "four"}
})json";

// Mixes the accepted input forms on purpose: large 64-bit values are decimal strings and small
// ones numbers, the palette gives one enum by name and one by number (2 is GREEN), and the ledger
// has both a string key and a number key. The blob has embedded zero bytes, which would cut it
// short if it were handled as a C string.
constexpr const char* kPlayerTable = R"lua({
  hp = -12, name = "Zo\195\171", blob = "a\0b\0", alive = true, speed = 2.25, scale = 0.5,
  level = 4000000000, coins = "-9007199254740993", big = "18446744073709551615",
  delta = -3, stamp = "9007199254740993", offset = -9, color = "BLUE",
  scores = {1, 2, 300}, loose = {7, 8}, tags = {"x", "", "z"},
  inventory = {gold = 3, gems = 0}, slots = {[2] = {name = "sword", rarity = "EPIC"}},
  main_item = {name = "shield", count = 1}, bag = {{name = "a"}, {count = 2}},
  jump = 5, pos = {x = 1.5, y = -2}, lives = 0,
  stats = {strength = 1, children = {{strength = 2}}}, palette = {"RED", 2},
  tilt = -1, ledger = {["-9007199254740993"] = "neg", [4] = "four"},
})lua";

TEST_F(LuaPbInteropTest, LuaEncodedPlayerDecodesInPython) {
  const std::string bin = ScratchPath("player.bin");
  const std::string expected = ScratchPath("player.json");
  const std::string different = ScratchPath("other.json");
  WriteFile(expected, kPlayerJson);
  WriteFile(different, R"json({"hp": -12, "big": "18446744073709551614"})json");
  // A fatal check, since the helper below would otherwise read a missing or stale file.
  ASSERT_EQ(
      RunWithPath(bin, std::string("local bytes = pb.encode('demo.Player', ") + kPlayerTable +
                           ")\nlocal f = assert(io.open(PATH, 'wb'))\nf:write(bytes)\nf:close()"),
      "");
  EXPECT_EQ(RunHelper("check", "demo.Player", bin, expected), 0);
  // The comparison does tell messages apart.
  EXPECT_EQ(RunHelper("check", "demo.Player", bin, different, true), 1);
}

TEST_F(LuaPbInteropTest, PythonEncodedPlayerDecodesInLua) {
  const std::string json = ScratchPath("player.json");
  const std::string bin = ScratchPath("player.bin");
  const std::string again = ScratchPath("again.bin");
  WriteFile(json, kPlayerJson);
  ASSERT_EQ(RunHelper("encode", "demo.Player", json, bin), 0);
  // Decoded 64-bit values come back as numbers when a double holds them exactly (delta is -3) and
  // as decimal strings otherwise (coins), and the ledger's keys follow the same rule. Zero values
  // that were sent, such as lives and gems, must be present and not nil. AGAIN is a global so that
  // the next chunk, run in the same state, can write it to another path.
  ASSERT_EQ(RunWithPath(bin, std::string(R"lua(
    local f = assert(io.open(PATH, "rb"))
    local bytes = f:read("*a")
    f:close()
    local p = pb.decode("demo.Player", bytes)
    eq(p.hp, -12) eq(p.name, "Zo\195\171") eq(p.blob, "a\0b\0") eq(p.alive, true)
    eq(p.speed, 2.25) eq(p.scale, 0.5) eq(p.level, 4000000000)
    eq(p.coins, "-9007199254740993") eq(p.big, "18446744073709551615") eq(p.delta, -3)
    eq(p.stamp, "9007199254740993") eq(p.offset, -9) eq(p.color, "BLUE")
    eq(table.concat(p.scores, ","), "1,2,300") eq(table.concat(p.loose, ","), "7,8")
    eq(table.concat(p.tags, ","), "x,,z") eq(p.inventory.gold, 3) eq(p.inventory.gems, 0)
    eq(p.slots[2].name, "sword") eq(p.slots[2].rarity, "EPIC")
    eq(p.main_item.name, "shield") eq(p.bag[2].count, 2) eq(p.jump, 5) eq(p.say, nil)
    eq(p.pos.y, -2) eq(p.lives, 0) eq(p.stats.children[1].strength, 2)
    eq(table.concat(p.palette, ","), "RED,GREEN") eq(p.tilt, -1)
    eq(p.ledger["-9007199254740993"], "neg") eq(p.ledger[4], "four")
    AGAIN = pb.encode("demo.Player", p)
  )lua")),
            "");
  // What Lua decoded encodes back to the same message.
  ASSERT_EQ(RunWithPath(again, "local f = assert(io.open(PATH, 'wb'))\nf:write(AGAIN)\nf:close()"),
            "");
  EXPECT_EQ(RunHelper("check", "demo.Player", again, json), 0);
}

// The proto2 message mixes packed and unpacked repeated fields. The title is not sent and must
// decode as nil, although the schema declares a default for it.
TEST_F(LuaPbInteropTest, Proto2ConfigBothWays) {
  const std::string json = ScratchPath("config.json");
  const std::string fromPython = ScratchPath("python.bin");
  const std::string fromLua = ScratchPath("lua.bin");
  WriteFile(json, R"json({"id": "cfg", "volume": 7, "mode": "EASY", "seed": "-5",
                      "packed_values": [1, 2], "unpacked_values": [3]})json");
  ASSERT_EQ(RunHelper("encode", "legacy.Config", json, fromPython), 0);
  ASSERT_EQ(RunWithPath(fromPython, R"lua(
    local f = assert(io.open(PATH, "rb"))
    local c = pb.decode("legacy.Config", f:read("*a"))
    f:close()
    eq(c.id, "cfg") eq(c.volume, 7) eq(c.mode, "EASY") eq(c.seed, -5) eq(c.title, nil)
    eq(table.concat(c.packed_values, ","), "1,2") eq(table.concat(c.unpacked_values, ","), "3")
  )lua"),
            "");
  // Gives the mode as number 1 and the seed as a string, while the JSON has "EASY" and "-5"; both
  // spellings must produce the same message.
  ASSERT_EQ(RunWithPath(fromLua, R"lua(
    local f = assert(io.open(PATH, "wb"))
    f:write(pb.encode("legacy.Config", {id = "cfg", volume = 7, mode = 1, seed = "-5",
                                        packed_values = {1, 2}, unpacked_values = {3}}))
    f:close()
  )lua"),
            "");
  EXPECT_EQ(RunHelper("check", "legacy.Config", fromLua, json), 0);
}

}  // namespace
}  // namespace engine::pb::test
