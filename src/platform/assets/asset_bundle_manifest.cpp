/*
 * Builds a checked graph of bundles and answers questions about it. Parse reads JSON into entries
 * and passes them to Make, which refuses bad paths, bad hashes, unlisted dependencies and cycles
 * before it hands out a manifest. Paths are kept twice: a vector holds the build order and a map
 * keyed by path holds the entries, so ToJson walks the first and looks up in the second. The query
 * methods rely on Make's checks: they follow dependency names without testing that the lookup
 * succeeds.
 */
#include "platform/assets/asset_bundle_manifest.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "platform/core/ascii.h"
#include "platform/core/json_read.h"

namespace engine {

namespace {

// Takes both letter cases; Make lower-cases the hash after this test has passed.
bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bundle paths are joined to a base URL or a data folder by their users, so a path must stay a
// plain relative name below that base: no absolute path, no '.' or '..' segment, and none of the
// characters that a URL or a file URL would read as something else ('%' escapes, '?', '#', ':',
// backslash, control characters).
bool CheckPath(std::string_view path, std::string& why) {
  if (path.empty()) {
    why = "is empty";
    return false;
  }
  for (const char c : path) {
    // Where char is signed, the bytes of a non-ASCII UTF-8 name are negative and would count as
    // below 0x20. The cast keeps such names allowed.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      why = "has a control character";
      return false;
    }
    if (c == '\\' || c == '%' || c == '?' || c == '#' || c == ':') {
      why = std::string("has the character '") + c + "'";
      return false;
    }
  }
  std::string_view rest = path;
  while (true) {
    const std::size_t slash = rest.find('/');
    // Without a further slash the count is npos and substr gives the whole rest. "ui/hall.bundle"
    // yields "ui", then "hall.bundle"; "/a", "a//b" and "a/" each yield an empty segment and are
    // refused.
    const std::string_view segment = rest.substr(0, slash);
    if (segment.empty() || segment == "." || segment == "..") {
      why = "is not a relative path of plain names";
      return false;
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

}  // namespace

// Works in three passes: register every entry, check the dependency names, then search for cycles.
// The order matters, since an entry may depend on one listed after it, and the cycle search looks
// up each dependency without testing for a miss. On success `error` is left as it was.
std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Make(std::vector<Entry> entries,
                                                               std::string& error) {
  auto manifest = std::make_shared<AssetBundleManifest>();
  for (Entry& entry : entries) {
    std::string why;
    if (!CheckPath(entry.path, why)) {
      error = "bundle path " + Quoted(entry.path) + " " + why;
      return nullptr;
    }
    if (manifest->entries_.contains(entry.path)) {
      error = "bundle " + Quoted(entry.path) + " is listed twice";
      return nullptr;
    }
    if (entry.hash.size() != 32 || !std::all_of(entry.hash.begin(), entry.hash.end(), IsHexDigit)) {
      error = "bundle " + Quoted(entry.path) + " has the hash " + Quoted(entry.hash) +
              ", not 32 hex digits";
      return nullptr;
    }
    // One spelling per hash: BundleCache takes lower-case digits alone, so a hash listed in upper
    // case could not be used there as it stands.
    entry.hash = engine::AsciiLower(entry.hash);
    manifest->paths_.push_back(entry.path);
    // The key is a separate copy, so that entry.path is still filled after the move; ToJson and
    // GetAllDependencies read the path from the entry.
    std::string path = entry.path;
    manifest->entries_.emplace(std::move(path), std::move(entry));
  }

  for (const std::string& path : manifest->paths_) {
    const Entry& entry = manifest->entries_.find(path)->second;
    std::set<std::string_view> seen;
    for (const std::string& dependency : entry.dependencies) {
      if (dependency == path) {
        error = "bundle " + Quoted(path) + " depends on itself";
        return nullptr;
      }
      if (!manifest->entries_.contains(dependency)) {
        error = "bundle " + Quoted(path) + " depends on " + Quoted(dependency) +
                ", which is not listed";
        return nullptr;
      }
      if (!seen.insert(dependency).second) {
        error = "bundle " + Quoted(path) + " lists the dependency " + Quoted(dependency) + " twice";
        return nullptr;
      }
    }
  }

  // Depth-first search with the usual three colours, on an explicit stack (a downloaded manifest
  // may chain many bundles); the grey paths on the stack name the cycle.
  enum class Mark { White, Grey, Black };
  // The keys are views of strings inside the manifest, which does not change during the search.
  // Looking up a path not met before inserts the zero value, which is White because White is the
  // first enumerator.
  std::map<std::string_view, Mark> marks;
  struct Frame {
    std::string_view path;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  for (const std::string& rootPath : manifest->paths_) {
    if (marks[rootPath] != Mark::White) continue;
    marks[rootPath] = Mark::Grey;
    stack.push_back({rootPath});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const std::vector<std::string>& dependencies =
          manifest->entries_.find(frame.path)->second.dependencies;
      // All dependencies of this bundle have been followed without meeting a cycle, so later walks
      // need not enter it again.
      if (frame.next == dependencies.size()) {
        marks[frame.path] = Mark::Black;
        stack.pop_back();
        continue;
      }
      // The position is advanced before anything is pushed: push_back may move the frames and
      // leave `frame` dangling, and the walk must resume at the next dependency.
      const std::string_view dependency = dependencies[frame.next++];
      Mark& mark = marks[dependency];
      // A finished bundle reached by a second route is a shared dependency, not a cycle.
      if (mark == Mark::Black) continue;
      if (mark == Mark::Grey) {
        // The cycle as it was walked; a long one is shortened in the middle.
        auto it = std::find_if(stack.begin(), stack.end(),
                               [&](const Frame& f) { return f.path == dependency; });
        const auto length = static_cast<std::size_t>(stack.end() - it);
        std::string chain;
        for (std::size_t i = 0; it != stack.end(); ++it, ++i) {
          // Up to 8 paths are shown in full. With 10, positions 0 to 3 and 7 to 9 are shown and 4
          // to 6 become a single "...". The repeated first path is appended after the loop, so a
          // and b needing each other read "a -> b -> a".
          if (length > 8 && i >= 4 && i < length - 3) {
            if (i == 4) chain += "... -> ";
            continue;
          }
          chain += std::string(it->path) + " -> ";
        }
        error = "bundle " + Quoted(dependency) + " is in a dependency cycle: " + chain +
                std::string(dependency);
        return nullptr;
      }
      mark = Mark::Grey;
      stack.push_back({dependency});
    }
  }
  return manifest;
}

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::string_view json,
                                                                std::string& error) {
  JsonReadError jsonError;
  const std::optional<nlohmann::json> parsed = ReadJson(json, jsonError);
  if (!parsed) {
    error = "manifest: not valid JSON (" + jsonError.what + ")";
    return nullptr;
  }
  const nlohmann::json& doc = *parsed;
  // The tests run in this order because operator[] on a const json object requires the key to
  // exist.
  if (!doc.is_object() || !doc.contains("bundles") || !doc["bundles"].is_array()) {
    error = "manifest: expected an object with a \"bundles\" array";
    return nullptr;
  }
  std::vector<Entry> entries;
  std::size_t index = 0;
  for (const nlohmann::json& item : doc["bundles"]) {
    // Counts from 0. The number identifies an item until its path has been read; later messages
    // use the path.
    const std::string where = "manifest: bundle #" + std::to_string(index++);
    if (!item.is_object()) {
      error = where + " is not an object";
      return nullptr;
    }
    Entry entry;
    const auto path = item.find("path");
    if (path == item.end() || !path->is_string()) {
      error = where + " has no \"path\" string";
      return nullptr;
    }
    entry.path = path->get<std::string>();
    const auto hash = item.find("hash");
    if (hash == item.end() || !hash->is_string()) {
      error = "manifest: bundle " + Quoted(entry.path) + " has no \"hash\" string";
      return nullptr;
    }
    entry.hash = hash->get<std::string>();
    const auto dependencies = item.find("dependencies");
    // A missing "dependencies" means none, while one that is present must be an array, so null is
    // refused.
    if (dependencies != item.end()) {
      if (!dependencies->is_array()) {
        error = "manifest: bundle " + Quoted(entry.path) + ": \"dependencies\" is not an array";
        return nullptr;
      }
      for (const nlohmann::json& dependency : *dependencies) {
        if (!dependency.is_string()) {
          error =
              "manifest: bundle " + Quoted(entry.path) + " has a dependency that is not a string";
          return nullptr;
        }
        entry.dependencies.push_back(dependency.get<std::string>());
      }
    }
    entries.push_back(std::move(entry));
  }
  // Make's reason is collected apart from `error`, so that it can be given the same prefix as the
  // messages above.
  std::string why;
  auto manifest = Make(std::move(entries), why);
  if (!manifest) error = "manifest: " + why;
  return manifest;
}

// Writes the form Parse reads. The ordered json type keeps the fields as inserted, and the bundles
// follow paths_, so build order survives a round trip.
std::string AssetBundleManifest::ToJson() const {
  nlohmann::ordered_json bundles = nlohmann::ordered_json::array();
  for (const std::string& path : paths_) {
    const Entry& entry = entries_.find(path)->second;
    nlohmann::ordered_json item;
    item["path"] = entry.path;
    item["dependencies"] = entry.dependencies;
    item["hash"] = entry.hash;
    bundles.push_back(std::move(item));
  }
  nlohmann::ordered_json doc;
  doc["bundles"] = std::move(bundles);
  return doc.dump(2);
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view path) const {
  const auto it = entries_.find(path);
  return it == entries_.end() ? std::vector<std::string>{} : it->second.dependencies;
}

// If a needs b and c, and both need d, the result for a is d, b, c: d is finished first under b
// and skipped under c.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view path) const {
  std::vector<std::string> out;
  const auto root = entries_.find(path);
  if (root == entries_.end()) return out;
  // Post-order walk on an explicit stack: a bundle is listed once all it needs is listed. Make
  // refused cycles, so the walk ends.
  std::set<std::string_view> seen{root->first};
  std::vector<std::pair<const Entry*, std::size_t>> stack{{&root->second, 0}};
  while (!stack.empty()) {
    // Both names refer into the top frame, so neither may be used once the push below has
    // happened. `dependency` refers into the map's entry instead and stays valid.
    auto& [entry, next] = stack.back();
    if (next == entry->dependencies.size()) {
      // The bottom frame is the bundle asked about, which is not its own dependency.
      if (stack.size() > 1) out.push_back(entry->path);
      stack.pop_back();
      continue;
    }
    const std::string& dependency = entry->dependencies[next++];
    if (seen.insert(dependency).second) stack.push_back({&entries_.find(dependency)->second, 0});
  }
  return out;
}

std::string AssetBundleManifest::GetAssetBundleHash(std::string_view path) const {
  const auto it = entries_.find(path);
  return it == entries_.end() ? std::string{} : it->second.hash;
}

}  // namespace engine
