/*
 * Covers the life of a schema: loading descriptor sets from files and bytes, failed loads,
 * clearing, and what happens to it when states are duplicated or closed. The tests use the bare
 * LuaPbTest fixture, so each starts with no types loaded and calls the loaders itself. pb.load and
 * pb.loadfile report bad content as false plus a message, whereas using an unknown type in
 * pb.encode raises. Counting the types before and after a step shows whether it changed the
 * schema.
 */
#include "lua_pb_fixture.h"
#include "platform/script/pb/lua_pb.h"

namespace engine::pb::test {
namespace {

// Tests put this in front of their own chunk, since each one has a new Lua state and the shared
// prelude lacks these helpers.
constexpr const char* kCountTypes = R"lua(
function count_types()
  local n = 0
  for _ in pb.types() do n = n + 1 end
  return n
end
function read(path)
  local f = assert(io.open(path, "rb"))
  local data = f:read("*a")
  f:close()
  return data
end
)lua";

TEST_F(LuaPbTest, LoadFileMakesTypesKnownAndReloadIsSkipped) {
  EXPECT_EQ(Run(std::string(kCountTypes) + R"lua(
    eq(pb.type("demo.Player"), nil, "before load")
    eq(pb.loadfile(DESC_ALL), true, "first load")
    eq(pb.type("demo.Player"), ".demo.Player")
    eq(pb.type(".legacy.Config"), ".legacy.Config")
    local n = count_types()
    -- the same files again, from a file and from bytes: skipped without error
    eq(pb.loadfile(DESC_ALL), true, "second load")
    eq(pb.load(read(DESC_ALL)), true, "load of bytes")
    eq(count_types(), n, "types after reloading")
  )lua"),
            "");
}

TEST_F(LuaPbTest, FailedLoadsReportAndKeepLoadedTypes) {
  // The common types are loaded first so that there is something to lose. The bytes \10\0 are
  // well-formed: field 1 with length 0, a set holding one empty file. That gets past the parser
  // and fails on the missing name instead, a separate error path.
  EXPECT_EQ(Run(std::string(kCountTypes) + R"lua(
    assert(pb.loadfile(DESC_COMMON))
    local before = count_types()
    local desc = read(DESC_ALL)
    local cases = {
      {"\255\255\255\255", "malformed descriptor set"},
      {desc:sub(1, math.floor(#desc / 2) + 3), "malformed descriptor set"},
      {"hello world", "malformed descriptor set"},
      {"\10\0", "a file has no name"},
    }
    for i, case in ipairs(cases) do
      local ok, err = pb.load(case[1])
      eq(ok, false, "case " .. i)
      assert(err:find(case[2], 1, true), "case " .. i .. ": " .. tostring(err))
      eq(count_types(), before, "types after case " .. i)
    end
    eq(pb.type("demo.common.Vec2"), ".demo.common.Vec2", "kept")
  )lua"),
            "");
}

// A load is all or nothing: with the import missing, even the types that do not need it stay
// unknown and the count remains 0. The same file then loads once its import is there, so the
// failed try must leave no trace that blocks a second one.
TEST_F(LuaPbTest, MissingImportFailsUntilItIsLoaded) {
  EXPECT_EQ(Run(std::string(kCountTypes) + R"lua(
    local ok, err = pb.loadfile(DESC_DEMO_ONLY)
    eq(ok, false)
    assert(err:find("common.proto", 1, true), err)
    eq(pb.type("demo.Player"), nil, "nothing of the failed set is loaded")
    eq(count_types(), 0)
    -- loads accumulate: the import can come from an earlier load
    eq(pb.loadfile(DESC_COMMON), true)
    eq(pb.loadfile(DESC_DEMO_ONLY), true)
    eq(pb.type("demo.Player"), ".demo.Player")
    eq(pb.decode("demo.Player", pb.encode("demo.Player", {pos = {x = 1.5}})).pos.x, 1.5)
  )lua"),
            "");
}

TEST_F(LuaPbTest, UnreadableFileNamesTheFile) {
  // The second path is a folder: it exists, yet cannot be read as a file, so the check covers more
  // than a missing path.
  EXPECT_EQ(Run(R"lua(
    for _, path in ipairs({BUILD_DIR .. "/no_such.desc", BUILD_DIR}) do
      local ok, err = pb.loadfile(path)
      eq(ok, false, path)
      assert(err:find(path, 1, true), err)
    end
  )lua"),
            "");
}

TEST_F(LuaPbTest, ClearForgetsAllTypes) {
  EXPECT_EQ(Run(std::string(kCountTypes) + R"lua(
    assert(pb.loadfile(DESC_ALL))
    pb.clear()
    eq(count_types(), 0)
    eq(pb.type("demo.Player"), nil)
    expect_error("unknown type 'demo.Player'", pb.encode, "demo.Player", {})
    -- loading again after a clear builds the files anew
    assert(pb.loadfile(DESC_ALL))
    eq(pb.decode("demo.Player", pb.encode("demo.Player", {hp = 3})).hp, 3)
  )lua"),
            "");
}

// Clearing works on whole files. Forgetting Vec2 removes its file, and demo.Player goes too
// because its file imports that one and would refer to types that are gone. That is why clearing
// demo.Player afterwards returns false. The final load of the full set has to skip the legacy
// file, still present, and rebuild the other two.
TEST_F(LuaPbTest, ClearOfATypeForgetsItsFileAndItsImporters) {
  EXPECT_EQ(Run(R"lua(
    assert(pb.loadfile(DESC_ALL))
    eq(pb.clear("demo.common.Vec2"), true)
    eq(pb.type("demo.common.Rarity"), nil, "same file")
    eq(pb.type("demo.Player"), nil, "imports common.proto")
    eq(pb.type("legacy.Config"), ".legacy.Config", "unrelated file")
    eq(pb.clear("demo.Player"), false, "no longer loaded")
    eq(pb.decode("legacy.Config", pb.encode("legacy.Config", {id = "x"})).id, "x")
    -- the forgotten files load again
    assert(pb.loadfile(DESC_ALL))
    eq(pb.type("demo.Player"), ".demo.Player")
  )lua"),
            "");
}

// Uses TEST without the fixture because it needs two states side by side.
TEST(LuaPbState, SchemaBelongsToItsLuaState) {
  LuaPtr first = NewPbState();
  LuaPtr second = NewPbState();
  ASSERT_EQ(RunLua(first.get(), "assert(pb.loadfile(DESC_ALL))"), "");
  EXPECT_EQ(RunLua(second.get(), "eq(pb.type('demo.Player'), nil)"), "");
  // Opening the module again in the same state shares that state's schema.
  lua_pushcfunction(first.get(), &luaopen_pb);
  lua_call(first.get(), 0, 1);
  lua_setglobal(first.get(), "pb2");
  EXPECT_EQ(RunLua(first.get(), "eq(pb2.type('demo.Player'), '.demo.Player')"), "");
}

// While a state closes, finalizers run in no set order; one that calls pb after the schema
// was collected gets a Lua error, not a destroyed schema.
TEST_F(LuaPbTest, CallsAfterTheSchemaIsCollectedRaise) {
  // Reaches the schema through the first upvalue of pb.type and runs its finalizer by hand, which
  // imitates the unlucky order during a close. Lua runs the same finalizer again when the state
  // really closes, so it has to tolerate a second call. The test depends on the schema staying the
  // first upvalue.
  EXPECT_EQ(Run(R"lua(
    assert(pb.loadfile(DESC_ALL))
    local _, schema = debug.getupvalue(pb.type, 1)
    getmetatable(schema).__gc(schema)
    expect_error("pb: the module's state is closed", pb.type, "demo.Player")
    expect_error("pb: the module's state is closed", pb.encode, "demo.Player", {})
  )lua"),
            "");
}

}  // namespace
}  // namespace engine::pb::test
