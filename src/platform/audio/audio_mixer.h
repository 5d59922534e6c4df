#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/asset.h"

namespace engine {

class AudioMixer;

// One group of a mixer's tree, such as "BGM" under "Master" (path "Master/BGM").
struct AudioMixerGroup {
  std::string name;
  std::string path;
  AudioMixer* mixer = nullptr;
};

// A mixer: a tree of groups that sources are routed to, and named exposed parameters (volumes
// in decibels) that can be read and written at run time.
//
// The file form is JSON:
//   {"groups": {"name": "Master", "children": [{"name": "BGM"}, {"name": "Sound"}]},
//    "parameters": {"Music": 0, "Effect": -10}}
class AudioMixer : public Asset {
 public:
  static constexpr std::string_view kKind = "AudioMixer";
  std::string_view kind() const override { return kKind; }

  // Reads the JSON form. Returns null and sets `error` to a one-line reason on malformed input
  // (syntax, a group without a name, two groups with the same path, a parameter that is not a
  // number).
  static std::shared_ptr<AudioMixer> Parse(std::string_view json, std::string& error);

  // Every group, depth first from the root, in file order.
  const std::vector<std::unique_ptr<AudioMixerGroup>>& groups() const { return groups_; }
  // The groups whose path ends with `subPath` (case-insensitive, at a "/" boundary or the whole
  // path), in tree order; an empty `subPath` matches every group.
  std::vector<AudioMixerGroup*> FindMatchingGroups(std::string_view subPath) const;

  // Exposed parameters: false (and no change) for a name the mixer does not expose.
  bool SetFloat(std::string_view name, float value);
  std::optional<float> GetFloat(std::string_view name) const;
  // Puts a parameter back to its file value; false for an unknown name.
  bool ClearFloat(std::string_view name);

 private:
  std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
  std::map<std::string, float, std::less<>> defaults_;
  std::map<std::string, float, std::less<>> values_;
};

}  // namespace engine
