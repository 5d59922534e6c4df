/*
 * Checks the dependency graph between asset bundles: building it from entries, walking it,
 * refusing bad input, and carrying it through JSON and through a bundle file. Make and Parse give
 * a null pointer on bad input and put the reason in the error string, so the tests assert the
 * pointer before using it and look for part of the message when they expect a refusal. Graph
 * supplies a small valid graph to several tests, and HashOf supplies hashes whose form is right
 * and whose value is easy to recognise.
 */
#include "platform/assets/asset_bundle_manifest.h"

#include <gtest/gtest.h>

#include "platform/assets/asset_bundle.h"
#include "platform/assets/bundle_writer.h"
#include "support/test_engine.h"

namespace engine {
namespace {

using Entry = AssetBundleManifest::Entry;
using Paths = std::vector<std::string>;

// Repeats one digit 32 times, the length Make demands of a hash. With a different digit per
// bundle, a lookup shows which entry answered: HashOf('3') can come from sound.bundle alone in
// Graph.
std::string HashOf(char digit) {
  return std::string(32, digit);
}

// common <- font <- ui <- hall, with hall also needing common and sound directly.
std::vector<Entry> Graph() {
  // The order inside the dependency lists matters to the tests. ui/widgets.bundle names font
  // before common although font needs common, so its direct list and its deepest-first list
  // differ.
  return {
      {"common.bundle", {}, HashOf('1')},
      {"font.bundle", {"common.bundle"}, HashOf('2')},
      {"sound.bundle", {}, HashOf('3')},
      {"ui/widgets.bundle", {"font.bundle", "common.bundle"}, HashOf('4')},
      {"hall.bundle", {"sound.bundle", "ui/widgets.bundle", "common.bundle"}, HashOf('5')},
  };
}

// The direct list keeps the order of the entry; the full list follows the direct dependencies in
// turn and puts a bundle after those it needs. For hall.bundle, sound comes first as it needs
// nothing, then ui/widgets brings in common, font and itself, and the direct common is skipped
// because it is already there.
TEST(AssetBundleManifestTest, DependenciesComeDeepestFirstEachOnce) {
  std::string error;
  auto manifest = AssetBundleManifest::Make(Graph(), error);
  ASSERT_TRUE(manifest) << error;
  // The paths come back in the order Graph lists them, not sorted: sorting would put hall.bundle
  // third.
  EXPECT_EQ(manifest->GetAllAssetBundles(), (Paths{"common.bundle", "font.bundle", "sound.bundle",
                                                   "ui/widgets.bundle", "hall.bundle"}));

  struct Case {
    std::string path;
    Paths direct;
    Paths all;
  };
  // The last case asks for a path the manifest does not hold, which gives two empty lists rather
  // than an error.
  const Case cases[] = {
      {"common.bundle", {}, {}},
      {"font.bundle", {"common.bundle"}, {"common.bundle"}},
      {"ui/widgets.bundle", {"font.bundle", "common.bundle"}, {"common.bundle", "font.bundle"}},
      {"hall.bundle",
       {"sound.bundle", "ui/widgets.bundle", "common.bundle"},
       {"sound.bundle", "common.bundle", "font.bundle", "ui/widgets.bundle"}},
      {"unknown.bundle", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(manifest->GetDirectDependencies(c.path), c.direct);
    EXPECT_EQ(manifest->GetAllDependencies(c.path), c.all);
  }
  EXPECT_EQ(manifest->GetAssetBundleHash("sound.bundle"), HashOf('3'));
  // An empty string cannot be mistaken for a real hash, since Make refuses hashes that are not 32
  // hex digits.
  EXPECT_EQ(manifest->GetAssetBundleHash("unknown.bundle"), "");
}

// A downloaded manifest may chain bundles far deeper than a call stack goes.
TEST(AssetBundleManifestTest, ALongDependencyChainIsWalkedInFull) {
  constexpr int kCount = 50000;
  std::vector<Entry> entries;
  for (int i = 0; i < kCount; ++i) {
    Entry entry{"b" + std::to_string(i) + ".bundle", {}, HashOf('0')};
    // The new entry is not in the list yet, so back() is the bundle before it. b0 gets no
    // dependency and ends the chain.
    if (i > 0) entry.dependencies.push_back(entries.back().path);
    entries.push_back(std::move(entry));
  }
  std::string error;
  auto manifest = AssetBundleManifest::Make(entries, error);
  ASSERT_TRUE(manifest) << error;
  const Paths all = manifest->GetAllDependencies("b49999.bundle");
  // The bundle asked for is not part of its own dependencies: 50,000 less one leaves 49,999, from
  // b0, the deepest, to b49998.
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kCount - 1));
  EXPECT_EQ(all.front(), "b0.bundle");
  EXPECT_EQ(all.back(), "b49998.bundle");

  // Closes the chain into a ring: b0 now needs b49999, so all 50,000 bundles lie on one cycle.
  entries.front().dependencies.push_back(entries.back().path);
  EXPECT_FALSE(AssetBundleManifest::Make(entries, error));
  // The message shortens a long cycle to its first four and last four paths, so its length does
  // not grow with the ring. The walk starts and ends at b0, the first entry.
  EXPECT_NE(error.find("bundle 'b0.bundle' is in a dependency cycle: b0.bundle -> b49999.bundle "
                       "-> b49998.bundle -> b49997.bundle -> ... -> b3.bundle -> b2.bundle -> "
                       "b1.bundle -> b0.bundle"),
            std::string::npos)
      << error;
}

// A case expects just the part of the message that identifies its fault, so the wording around it
// may change.
TEST(AssetBundleManifestTest, BadEntriesAreRefusedNamingTheBundle) {
  struct Case {
    std::string label;
    std::vector<Entry> entries;
    std::string expected;
  };
  // The non-hex hash has the right length, 31 zeros and a g, so the check of the digits must catch
  // it. In the cycle, a.bundle names b.bundle before that entry is listed and is still not refused
  // as unlisted, so the order of entries does not matter. "%2e%2e" is ".." in percent-encoding,
  // which a plain search for parent segments would miss.
  const std::vector<Case> cases = {
      {"duplicate path",
       {{"a.bundle", {}, HashOf('1')}, {"a.bundle", {}, HashOf('2')}},
       "bundle 'a.bundle' is listed twice"},
      {"unknown dependency",
       {{"a.bundle", {"b.bundle"}, HashOf('1')}},
       "bundle 'a.bundle' depends on 'b.bundle', which is not listed"},
      {"self dependency",
       {{"a.bundle", {"a.bundle"}, HashOf('1')}},
       "bundle 'a.bundle' depends on itself"},
      {"dependency twice",
       {{"a.bundle", {}, HashOf('1')}, {"b.bundle", {"a.bundle", "a.bundle"}, HashOf('2')}},
       "bundle 'b.bundle' lists the dependency 'a.bundle' twice"},
      {"cycle",
       {{"a.bundle", {"b.bundle"}, HashOf('1')},
        {"b.bundle", {"c.bundle"}, HashOf('2')},
        {"c.bundle", {"a.bundle"}, HashOf('3')}},
       "bundle 'a.bundle' is in a dependency cycle: a.bundle -> b.bundle -> c.bundle -> a.bundle"},
      {"short hash",
       {{"a.bundle", {}, "abc"}},
       "bundle 'a.bundle' has the hash 'abc', not 32 hex digits"},
      {"non-hex hash", {{"a.bundle", {}, std::string(31, '0') + "g"}}, "not 32 hex digits"},
      {"empty path", {{"", {}, HashOf('1')}}, "bundle path '' is empty"},
      {"parent segment", {{"../a.bundle", {}, HashOf('1')}}, "bundle path '../a.bundle'"},
      {"absolute path", {{"/etc/a.bundle", {}, HashOf('1')}}, "bundle path '/etc/a.bundle'"},
      {"escaped dots", {{"%2e%2e/a.bundle", {}, HashOf('1')}}, "has the character '%'"},
      {"backslash", {{"ui\\a.bundle", {}, HashOf('1')}}, "has the character '\\'"},
      {"scheme", {{"http:a.bundle", {}, HashOf('1')}}, "has the character ':'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh string per case, so that a message left by the case before cannot satisfy this one.
    std::string error;
    EXPECT_EQ(AssetBundleManifest::Make(c.entries, error), nullptr);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

TEST(AssetBundleManifestTest, JsonFormRoundTrips) {
  std::vector<Entry> entries = Graph();
  // Upper-case digits are accepted but come back in lower case, so hashes can be compared as plain
  // strings.
  entries[0].hash = "0123456789ABCDEF0123456789abcdef";
  std::string error;
  auto manifest = AssetBundleManifest::Make(entries, error);
  ASSERT_TRUE(manifest) << error;
  EXPECT_EQ(manifest->GetAssetBundleHash("common.bundle"), "0123456789abcdef0123456789abcdef");

  auto again = AssetBundleManifest::Parse(manifest->ToJson(), error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->GetAllAssetBundles(), manifest->GetAllAssetBundles());
  // Compared through the getters too: a field that ToJson left out would be absent from both texts
  // and go unnoticed there.
  for (const std::string& path : manifest->GetAllAssetBundles()) {
    SCOPED_TRACE(path);
    EXPECT_EQ(again->GetDirectDependencies(path), manifest->GetDirectDependencies(path));
    EXPECT_EQ(again->GetAssetBundleHash(path), manifest->GetAssetBundleHash(path));
  }
  EXPECT_EQ(again->ToJson(), manifest->ToJson());

  // Dependencies may be left out; keys the reader does not know are ignored.
  auto brief = AssetBundleManifest::Parse(
      R"({"bundles": [{"path": "a.bundle", "hash": ")" + HashOf('a') + R"(", "size": 10}]})",
      error);
  ASSERT_TRUE(brief) << error;
  EXPECT_EQ(brief->GetAllAssetBundles(), Paths{"a.bundle"});
}

TEST(AssetBundleManifestTest, MalformedJsonIsRefused) {
  const std::string hash = HashOf('a');
  // The second case nests 75,000 arrays under "x", a key the reader does not know, in text that is
  // otherwise well formed. The depth limit therefore covers ignored values as well. The last case
  // is well-formed JSON that breaks a rule of the graph, so Parse passes on that reason with
  // "manifest: " in front.
  const std::pair<std::string, std::string> cases[] = {
      {"{", "manifest: not valid JSON"},
      {R"({"bundles": [{"path": "a.bundle", "x": )" + std::string(75000, '[') +
           std::string(75000, ']') + R"(, "hash": ")" + hash + R"("}]})",
       "manifest: not valid JSON (arrays and objects are nested deeper than 512 levels)"},
      {"[]", "expected an object with a \"bundles\" array"},
      {R"({"bundles": {}})", "expected an object with a \"bundles\" array"},
      {R"({"bundles": [3]})", "manifest: bundle #0 is not an object"},
      {R"({"bundles": [{"hash": ")" + hash + R"("}]})", "bundle #0 has no \"path\" string"},
      {R"({"bundles": [{"path": "a.bundle"}]})", "bundle 'a.bundle' has no \"hash\" string"},
      {R"({"bundles": [{"path": "a.bundle", "hash": ")" + hash + R"(", "dependencies": "b"}]})",
       "\"dependencies\" is not an array"},
      {R"({"bundles": [{"path": "a.bundle", "hash": ")" + hash + R"(", "dependencies": [1]}]})",
       "has a dependency that is not a string"},
      {R"({"bundles": [{"path": "a.bundle", "hash": ")" + hash + R"(", "dependencies": ["b"]}]})",
       "manifest: bundle 'a.bundle' depends on 'b', which is not listed"},
  };
  for (const auto& [json, expected] : cases) {
    SCOPED_TRACE(json);
    std::string error;
    EXPECT_EQ(AssetBundleManifest::Parse(json, error), nullptr);
    EXPECT_NE(error.find(expected), std::string::npos) << error;
  }
}

TEST(AssetBundleManifestTest, ManifestBundleHoldsTheManifestAsset) {
  testing::TestEngine engine;
  std::string error;
  auto manifest = AssetBundleManifest::Make(Graph(), error);
  ASSERT_TRUE(manifest) << error;
  auto bundle =
      AssetBundle::Open(*engine, "StreamingAssets", BundleWriter::ManifestBundle(*manifest), error);
  ASSERT_TRUE(bundle) << error;
  EXPECT_EQ(bundle->GetAllAssetNames(), Paths{"assetbundlemanifest"});
  // The bundle lists the name in lower case, yet the asset is found under its mixed-case spelling,
  // so callers need not match the listed form.
  auto loaded = bundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest", &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->ToJson(), manifest->ToJson());
}

}  // namespace
}  // namespace engine
