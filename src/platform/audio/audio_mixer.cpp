/*
 * Turns mixer JSON into a flat, depth-first list of groups plus a table of named levels, and
 * answers lookups and gain queries on them. Parse reads the groups, then the parameters, then
 * checks that every parameter a group names exists, and copies defaults_ into values_. From then
 * on both maps have the same keys; SetFloat, ClearFloat and SetMute raise revision_ only when
 * something really differs. GroupGain works from the current state on each call, so no gain is
 * cached here.
 */
#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "platform/core/ascii.h"
#include "platform/core/json_read.h"

namespace engine {
namespace {

using Json = nlohmann::json;

// Deep enough for any real mixer; keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 64;

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
  if (tail.size() > text.size()) return false;
  const std::string_view end = text.substr(text.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (AsciiLower(end[i]) != AsciiLower(tail[i])) return false;
  }
  return true;
}

// Reads one group and its children into `out`, depth first; false with `error` set on the
// first fault.
bool ReadGroup(const Json& node, const std::string& parentPath, int parentIndex, int depth,
               AudioMixer* mixer, std::set<std::string, std::less<>>& paths,
               std::vector<std::unique_ptr<AudioMixerGroup>>& out, std::string& error) {
  const std::string where =
      parentPath.empty() ? std::string("the root group") : "a group under \"" + parentPath + "\"";
  if (depth > kMaxDepth) {
    error = "audio mixer: groups nested deeper than " + std::to_string(kMaxDepth);
    return false;
  }
  if (!node.is_object()) {
    error = "audio mixer: " + where + " is not an object";
    return false;
  }
  const auto name = node.find("name");
  if (name == node.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
    error = "audio mixer: " + where + " has no name";
    return false;
  }
  const auto& text = name->get_ref<const std::string&>();
  if (text.find('/') != std::string::npos) {
    error = "audio mixer: group name \"" + text + "\" contains \"/\"";
    return false;
  }
  std::string path = parentPath.empty() ? text : parentPath + "/" + text;
  // Paths are compared exactly, so "Master/BGM" and "Master/bgm" can coexist, although lookups
  // ignore case and FindFirstMatchingGroup returns the earlier one.
  if (!paths.insert(path).second) {
    error = "audio mixer: two groups with the path \"" + path + "\"";
    return false;
  }
  auto group = std::make_unique<AudioMixerGroup>();
  group->name = text;
  group->path = path;
  group->mixer = mixer;
  group->index = static_cast<int>(out.size());
  group->parent = parentIndex;
  // An absent or null volume keeps the default of 0 dB.
  if (const auto volume = node.find("volume"); volume != node.end() && !volume->is_null()) {
    if (volume->is_string()) {
      group->volumeParameter = volume->get<std::string>();
    } else if (volume->is_number()) {
      const double db = volume->get<double>();
      // A loose bound on file values; GroupVolumeDb does the clamp to the mixer's scale, so 500 is
      // accepted here and plays as 20 dB.
      if (!std::isfinite(db) || std::abs(db) > 1000.0) {
        error = "audio mixer: the volume of \"" + path + "\" is out of range";
        return false;
      }
      group->volumeDb = static_cast<float>(db);
    } else {
      error = "audio mixer: the volume of \"" + path + "\" is neither a parameter name nor dB";
      return false;
    }
  }
  if (const auto mute = node.find("mute"); mute != node.end() && !mute->is_null()) {
    if (!mute->is_boolean()) {
      error = "audio mixer: \"mute\" of \"" + path + "\" is not true or false";
      return false;
    }
    group->mute = mute->get<bool>();
  }
  // Read now, because the move below leaves group null.
  const int ownIndex = group->index;
  // Added before its children, so a parent's index is lower than any descendant's: Master 0, BGM
  // 1, Sound 2. The renderer's pass over its buses counts on this order.
  out.push_back(std::move(group));

  const auto children = node.find("children");
  if (children == node.end() || children->is_null()) return true;
  if (!children->is_array()) {
    error = "audio mixer: children of \"" + path + "\" are not an array";
    return false;
  }
  for (const Json& child : *children) {
    if (!ReadGroup(child, path, ownIndex, depth + 1, mixer, paths, out, error)) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<AudioMixer> AudioMixer::Parse(std::string_view json, std::string& error) {
  JsonReadError jsonError;
  const std::optional<Json> parsed = ReadJson(json, jsonError);
  if (!parsed) {
    error = "audio mixer: not valid JSON (" + jsonError.Located(json) + ")";
    return nullptr;
  }
  const Json& root = *parsed;
  if (!root.is_object()) {
    error = "audio mixer: the file is not a JSON object";
    return nullptr;
  }
  auto mixer = std::make_shared<AudioMixer>();
  const auto groups = root.find("groups");
  if (groups == root.end()) {
    error = "audio mixer: no \"groups\"";
    return nullptr;
  }
  std::set<std::string, std::less<>> paths;
  // The root has no parent path and parent index -1. On failure the partly filled mixer is dropped
  // with the local pointer.
  if (!ReadGroup(*groups, "", -1, 0, mixer.get(), paths, mixer->groups_, error)) return nullptr;

  const auto parameters = root.find("parameters");
  if (parameters != root.end() && !parameters->is_null()) {
    if (!parameters->is_object()) {
      error = "audio mixer: \"parameters\" is not an object";
      return nullptr;
    }
    for (const auto& [name, value] : parameters->items()) {
      if (!value.is_number()) {
        error = "audio mixer: parameter \"" + name + "\" is not a number";
        return nullptr;
      }
      const double number = value.get<double>();
      // Checked as a double, since a value such as 1e39 has no float to be cast to.
      if (std::abs(number) > std::numeric_limits<float>::max()) {
        error = "audio mixer: parameter \"" + name + "\" is out of range";
        return nullptr;
      }
      mixer->defaults_[name] = static_cast<float>(number);
    }
  }
  // Waits until both sections are read; a file without "parameters" passes as long as no group
  // names one.
  for (const auto& group : mixer->groups_) {
    if (!group->volumeParameter.empty() && !mixer->defaults_.contains(group->volumeParameter)) {
      error = "audio mixer: group \"" + group->path + "\" names the parameter \"" +
              group->volumeParameter + "\", which is not exposed";
      return nullptr;
    }
  }
  mixer->values_ = mixer->defaults_;
  return mixer;
}

namespace {

// "BGM" matches "Master/BGM" but not "Master/XBGM"; a leading "/" in the query is its own
// boundary.
bool PathMatches(std::string_view path, std::string_view subPath) {
  if (!EndsWithIgnoringCase(path, subPath)) return false;
  const std::size_t start = path.size() - subPath.size();
  // The empty test comes first because front() needs a character, and start == 0 keeps path[start
  // - 1] in range. "GM" ends "Master/BGM" but is preceded by "B", so it fails.
  return subPath.empty() || start == 0 || path[start - 1] == '/' || subPath.front() == '/';
}

}  // namespace

std::vector<AudioMixerGroup*> AudioMixer::FindMatchingGroups(std::string_view subPath) const {
  std::vector<AudioMixerGroup*> found;
  for (const auto& group : groups_) {
    if (PathMatches(group->path, subPath)) found.push_back(group.get());
  }
  return found;
}

// Tree order puts the root first, so an empty subPath returns the root.
AudioMixerGroup* AudioMixer::FindFirstMatchingGroup(std::string_view subPath) const {
  for (const auto& group : groups_) {
    if (PathMatches(group->path, subPath)) return group.get();
  }
  return nullptr;
}

bool AudioMixer::SetFloat(std::string_view name, float value) {
  const auto it = values_.find(name);
  // NaN and infinities are refused too, so stored values stay finite.
  if (it == values_.end() || !std::isfinite(value)) return false;
  // Compared before the store: writing the value already there reports success without a new
  // revision.
  if (it->second != value) ++revision_;
  it->second = value;
  return true;
}

std::optional<float> AudioMixer::GetFloat(std::string_view name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool AudioMixer::ClearFloat(std::string_view name) {
  const auto it = values_.find(name);
  if (it == values_.end()) return false;
  // The lookup cannot miss: values_ started as a copy of defaults_ and no method adds or removes a
  // key.
  const float value = defaults_.find(name)->second;
  if (it->second != value) ++revision_;
  it->second = value;
  return true;
}

float AudioMixer::GroupVolumeDb(const AudioMixerGroup& group) const {
  float db = group.volumeDb;
  if (!group.volumeParameter.empty()) {
    if (const auto value = GetFloat(group.volumeParameter)) db = *value;
  }
  // Clamped on reading, not on writing: after SetFloat with 50, GetFloat still gives 50 while the
  // group plays at 20 dB.
  return std::clamp(db, kMinVolumeDb, kMaxVolumeDb);
}

// The parent's level is not included; it applies later, when the parent's own sum is scaled.
float AudioMixer::GroupGain(const AudioMixerGroup& group) const {
  if (group.mute) return 0.0f;
  const float db = GroupVolumeDb(group);
  if (db <= kMinVolumeDb) return 0.0f;
  // 0 dB gives 1, -20 dB gives 0.1 and the top, 20 dB, gives 10.
  return std::pow(10.0f, db / 20.0f);
}

void AudioMixer::SetMute(AudioMixerGroup& group, bool mute) {
  if (group.mute == mute) return;
  group.mute = mute;
  ++revision_;
}

std::shared_ptr<AudioMixerGroup> AudioMixer::Share(AudioMixerGroup* group) {
  if (group == nullptr || group->mixer != this) return nullptr;
  // Points at the group but counts references on the mixer, whose groups_ owns it; this needs a
  // mixer that is itself held by a shared_ptr, as Parse returns.
  return std::shared_ptr<AudioMixerGroup>(shared_from_this(), group);
}

}  // namespace engine
