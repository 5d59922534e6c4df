/*
 * Parses mixer descriptions from JSON text and checks the resulting group tree, the group search
 * and the named float parameters. Parse returns either a whole mixer or null with a one-line
 * reason. Groups are flattened into a depth-first list with slash-separated paths, and the search
 * works on those paths. Parameters come only from the text: callers may change or reset them but
 * not add new ones.
 */
#include "platform/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// The tree holds near misses for the search: "XBGM" ends in the letters of "BGM" without being
// that group, and "bgm" under "Voice" differs only in case.
constexpr const char* kMixer = R"({
  "groups": {"name": "Master", "children": [
    {"name": "BGM"},
    {"name": "Sound", "children": [{"name": "UI"}, {"name": "Coins"}]},
    {"name": "XBGM"},
    {"name": "Voice", "children": [{"name": "bgm"}]}
  ]},
  "parameters": {"Music": 0, "Effect": -10.5}
})";

// Adds the parser's reason to a failure but can still return null, so callers assert on the result
// first.
std::shared_ptr<AudioMixer> ParseOk(const char* json) {
  std::string error;
  auto mixer = AudioMixer::Parse(json, error);
  EXPECT_NE(mixer, nullptr) << error;
  return mixer;
}

// Reduces groups to their paths, keeping the order, so that a failed comparison prints readable
// text instead of pointers.
std::vector<std::string> Paths(const std::vector<AudioMixerGroup*>& groups) {
  std::vector<std::string> paths;
  for (const auto* group : groups) paths.push_back(group->path);
  return paths;
}

TEST(AudioMixer, GroupsAreListedDepthFirstWithTheirPaths) {
  const auto mixer = ParseOk(kMixer);
  ASSERT_NE(mixer, nullptr);
  std::vector<std::string> paths;
  for (const auto& group : mixer->groups()) {
    paths.push_back(group->path);
    EXPECT_EQ(group->mixer, mixer.get());
    // A path ends in the group's own name: "Master/Sound/UI" has 15 characters, and from 15 - 2 =
    // 13 on it reads "UI".
    EXPECT_EQ(group->path.substr(group->path.size() - group->name.size()), group->name);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"Master", "Master/BGM", "Master/Sound",
                                             "Master/Sound/UI", "Master/Sound/Coins", "Master/XBGM",
                                             "Master/Voice", "Master/Voice/bgm"}));
  EXPECT_EQ(mixer->kind(), "AudioMixer");
}

// A query matches the end of a path, ignoring case, if it starts at a slash or at the path's
// beginning. "BGM" thus finds "Master/BGM" but not "Master/XBGM", and "Sound" does not bring in
// its children. The last query is longer than any path and must simply find nothing.
TEST(AudioMixer, FindMatchingGroupsEndsAtAPathBoundaryIgnoringCase) {
  const auto mixer = ParseOk(kMixer);
  ASSERT_NE(mixer, nullptr);
  struct Case {
    const char* query;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"BGM", {"Master/BGM", "Master/Voice/bgm"}},
      {"bgm", {"Master/BGM", "Master/Voice/bgm"}},
      {"Sound", {"Master/Sound"}},
      {"sound/coins", {"Master/Sound/Coins"}},
      {"Master", {"Master"}},
      {"master/bgm", {"Master/BGM"}},
      {"/BGM", {"Master/BGM", "Master/Voice/bgm"}},
      {"GM", {}},
      {"Music", {}},
      {"Master/Sound/UI/Extra", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Paths(mixer->FindMatchingGroups(c.query)), c.expected) << c.query;
  }
  // An empty query matches every group.
  EXPECT_EQ(mixer->FindMatchingGroups("").size(), mixer->groups().size());
}

TEST(AudioMixer, ParametersStartAtFileValuesAndClearBackToThem) {
  const auto mixer = ParseOk(kMixer);
  ASSERT_NE(mixer, nullptr);
  EXPECT_EQ(mixer->GetFloat("Music"), 0.0f);
  EXPECT_EQ(mixer->GetFloat("Effect"), -10.5f);

  EXPECT_TRUE(mixer->SetFloat("Music", -80.0f));
  EXPECT_EQ(mixer->GetFloat("Music"), -80.0f);
  EXPECT_EQ(mixer->GetFloat("Effect"), -10.5f);
  EXPECT_TRUE(mixer->ClearFloat("Music"));
  EXPECT_EQ(mixer->GetFloat("Music"), 0.0f);

  // Setting an unknown parameter fails and does not create it, so reading it afterwards still
  // gives nullopt.
  EXPECT_FALSE(mixer->SetFloat("Volume", 3.0f));
  EXPECT_EQ(mixer->GetFloat("Volume"), std::nullopt);
  EXPECT_FALSE(mixer->ClearFloat("Volume"));
  EXPECT_EQ(mixer->GetFloat("music"), std::nullopt);  // parameter names are exact
}

// Both "children" and "parameters" may be left out.
TEST(AudioMixer, MinimalMixerHasOneGroupAndNoParameters) {
  const auto mixer = ParseOk(R"({"groups": {"name": "Master"}})");
  ASSERT_NE(mixer, nullptr);
  ASSERT_EQ(mixer->groups().size(), 1u);
  EXPECT_EQ(mixer->groups()[0]->path, "Master");
  EXPECT_FALSE(mixer->SetFloat("Music", 1.0f));
}

TEST(AudioMixer, RejectsMalformedInputWithAOneLineReason) {
  struct Case {
    const char* json;
    const char* reasonPart;
  };
  // Each of the 100 groups adds an object and an array, about 200 JSON levels in all. That is
  // below the parser's limit of 512, so this input is refused for the depth of its groups, while
  // tooDeep hits the JSON limit itself.
  std::string deep = R"({"groups": )";
  for (int i = 0; i < 100; ++i) deep += R"({"name": "G", "children": [)";
  deep += R"({"name": "Leaf"})";
  for (int i = 0; i < 100; ++i) deep += "]}";
  deep += "}";
  const std::string tooDeep = R"({"groups": {"name": "M", "x": )" + std::string(75000, '[') +
                              std::string(75000, ']') + "}}";
  // The cut-off text has 28 characters, so the error is at column 29, just past its end. 1e999
  // overflows a double and fails in the JSON parser; 1e300 fits a double but not a float, so the
  // mixer's own range check refuses it. The c_str() pointers rely on deep and tooDeep outliving
  // this list.
  const std::vector<Case> cases = {
      {"", "not valid JSON (1:1: syntax error"},
      {R"({"groups": {"name": "Master")", "not valid JSON (1:29: syntax error"},
      {R"({"groups": {"name": "Master"}, "parameters": {"Music": 1e999}})",
       "not valid JSON (number overflow parsing '1e999')"},
      {tooDeep.c_str(), "nested deeper than 512 levels"},
      {"[1, 2]", "not a JSON object"},
      {R"({"parameters": {}})", "groups"},
      {R"({"groups": {"children": []}})", "no name"},
      {R"({"groups": {"name": ""}})", "no name"},
      {R"({"groups": {"name": 3}})", "no name"},
      {R"({"groups": {"name": "Master", "children": [{"volume": 1}]}})", "no name"},
      {R"({"groups": {"name": "Master", "children": [{"name": "A"}, {"name": "A"}]}})", "Master/A"},
      {R"({"groups": {"name": "Master", "children": {"name": "A"}}})", "not an array"},
      {R"({"groups": {"name": "Master", "children": ["A"]}})", "not an object"},
      {R"({"groups": {"name": "Master/BGM"}})", "\"/\""},
      {R"({"groups": {"name": "Master"}, "parameters": {"Music": "0"}})", "Music"},
      {R"({"groups": {"name": "Master"}, "parameters": {"Music": true}})", "Music"},
      {R"({"groups": {"name": "Master"}, "parameters": {"Music": 1e300}})", "out of range"},
      {R"({"groups": {"name": "Master"}, "parameters": [0]})", "parameters"},
      {deep.c_str(), "deeper"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(AudioMixer::Parse(c.json, error), nullptr) << c.json;
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << c.json << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace engine
