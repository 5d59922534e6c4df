// The manifest test of the script surface: every class and member the shell registers for
// scripts, compared with the checked-in list of names game scripts rely on (script-surface.tsv
// at the repository root). A missing, misspelled or extra member, or one of the wrong kind,
// access or overload count, fails with the rows to paste into the list.

#include "platform/script/script_surface.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "apps/shell/script_registrars.h"
#include "apps/shell/shell_classes.h"
#include "boot/boot_bindings.h"
#include "platform/script/lua_state.h"
#include "script/script_bindings.h"
#include "support/test_engine.h"
#include "ui/ui_bindings.h"

namespace {

struct Row {
  std::string folder;
  std::string className;
  std::string member;
  std::string kind;
  std::string access;
  int overloads = 1;
  std::string note;
};

using Key = std::tuple<std::string, std::string, std::string>;  // class, member, kind

Key KeyOf(const Row& r) {
  return {r.className, r.member, r.kind};
}

std::string Line(const Row& r) {
  std::ostringstream out;
  out << r.folder << '\t' << r.className << '\t' << r.member << '\t' << r.kind << '\t' << r.access
      << '\t' << r.overloads << '\t' << r.note;
  return out.str();
}

std::vector<Row> ReadList(const std::string& path, std::string& problem) {
  std::ifstream in(path);
  std::vector<Row> rows;
  if (!in) {
    problem = "cannot read " + path;
    return rows;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (number == 1 || line.empty()) continue;  // the header
    std::vector<std::string> cells;
    std::stringstream cellsIn(line);
    std::string cell;
    while (std::getline(cellsIn, cell, '\t')) cells.push_back(cell);
    if (cells.size() < 6) {
      problem += "line " + std::to_string(number) + " has fewer than 6 columns\n";
      continue;
    }
    Row r{cells[0],
          cells[1],
          cells[2],
          cells[3],
          cells[4],
          std::stoi(cells[5]),
          cells.size() > 6 ? cells[6] : std::string()};
    rows.push_back(std::move(r));
  }
  return rows;
}

// The shell's surface as registered: the engine surface of a new state ("platform"), then each
// registrar's rows under its folder.
std::vector<Row> RegisteredSurface(engine::Engine& engine) {
  engine::ScriptBindings bindings;
  shell::AddShellBindings(bindings);
  engine::LuaState state(engine);
  bindings.RegisterAll(state);
  std::vector<Row> rows;
  const auto& entries = state.surface().entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const engine::SurfaceEntry& e = entries[i];
    rows.push_back(Row{e.section, e.className, e.member, e.kind, e.access, e.overloads, ""});
  }
  return rows;
}

class ScriptSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The classes the shell describes at boot, so that component classes find their
    // descriptions as they do in the running shell.
    shell::RegisterShellClasses(engine->classes());
  }
  engine::testing::TestEngine engine;
};

TEST_F(ScriptSurfaceTest, RegisteredSurfaceMatchesTheCheckedInList) {
  std::string problem;
  std::vector<Row> listed = ReadList(PUSHER_SCRIPT_SURFACE, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  ASSERT_FALSE(listed.empty());
  std::vector<Row> registered = RegisteredSurface(*engine);

  std::map<Key, const Row*> byKey;
  for (const Row& r : registered) byKey.emplace(KeyOf(r), &r);
  std::map<Key, const Row*> listedByKey;
  std::string duplicates;
  for (const Row& r : listed) {
    if (!listedByKey.emplace(KeyOf(r), &r).second) duplicates += Line(r) + "\n";
  }
  EXPECT_TRUE(duplicates.empty()) << "rows listed twice:\n" << duplicates;

  std::string missing;  // listed, not registered as listed
  for (const Row& r : listed) {
    auto it = byKey.find(KeyOf(r));
    if (it == byKey.end()) {
      missing += Line(r) + "\n";
    } else if (it->second->access != r.access || it->second->overloads != r.overloads ||
               it->second->folder != r.folder) {
      Row actual = *it->second;
      actual.note = r.note;
      missing += Line(r) + "\n  registered as:\n" + Line(actual) + "\n";
    }
  }
  std::string extra;  // registered, not listed
  for (const Row& r : registered) {
    if (listedByKey.find(KeyOf(r)) == listedByKey.end()) extra += Line(r) + "\n";
  }
  EXPECT_TRUE(missing.empty()) << "listed in script-surface.tsv but not registered so:\n"
                               << missing;
  EXPECT_TRUE(extra.empty()) << "registered but not in script-surface.tsv (rows to add):\n"
                             << extra;
}

// The list is kept sorted by folder, then class in registration order, one block per class.
TEST_F(ScriptSurfaceTest, ListKeepsEachClassInOneBlockWithItsClassRowFirst) {
  std::string problem;
  std::vector<Row> listed = ReadList(PUSHER_SCRIPT_SURFACE, problem);
  ASSERT_TRUE(problem.empty()) << problem;
  std::map<std::string, int> blocks;
  std::string previous;
  for (const Row& r : listed) {
    if (r.className != previous) {
      ++blocks[r.className];
      EXPECT_EQ(r.kind, "class") << "the first row of " << r.className << " is not its class row";
      previous = r.className;
    }
  }
  for (const auto& [name, count] : blocks) {
    EXPECT_EQ(count, 1) << name << " is split over " << count << " blocks";
  }
}

}  // namespace
