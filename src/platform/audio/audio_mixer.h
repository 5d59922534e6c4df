#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/asset.h"

namespace engine {

class AudioMixer;

// One group of a mixer's tree, such as "BGM" under "Master" (path "Master/BGM"). Sources routed
// to a group are summed in it, the sum is scaled by the group's volume and added to its parent,
// and the root's sum is the mixer's output.
struct AudioMixerGroup {
  std::string name;
  std::string path;
  AudioMixer* mixer = nullptr;
  int index = 0;    // position in AudioMixer::groups()
  int parent = -1;  // index of the parent group; -1 for the root
  // The exposed parameter that sets the group's volume in dB; empty for a fixed volume.
  std::string volumeParameter;
  float volumeDb = 0.0f;  // the fixed volume, when no parameter is named
  bool mute = false;
};

// A mixer: a tree of groups that sources are routed to, and named exposed parameters (volumes
// in decibels) that can be read and written at run time.
//
// The file form is JSON:
//   {"groups": {"name": "Master", "volume": "Master", "children": [
//      {"name": "BGM", "volume": "Music"}, {"name": "Sound", "volume": -6, "mute": false}]},
//    "parameters": {"Master": 0, "Music": 0, "Effect": -10}}
// A group's "volume" is the name of the exposed parameter that sets it, or a fixed level in dB
// (default 0); "mute" silences the group and everything routed below it.
//
// Levels: a group's gain is 10^(dB / 20) with dB clamped to -80..+20, and -80 dB (the bottom
// of the scale) is silence. Every change of a parameter or a mute raises revision(), which the
// audio output watches to carry the new gains to the audio thread.
class AudioMixer : public Asset, public std::enable_shared_from_this<AudioMixer> {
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
  // The first of those, or null; allocates nothing.
  AudioMixerGroup* FindFirstMatchingGroup(std::string_view subPath) const;

  // Exposed parameters: false (and no change) for a name the mixer does not expose.
  bool SetFloat(std::string_view name, float value);
  std::optional<float> GetFloat(std::string_view name) const;
  // Puts a parameter back to its file value; false for an unknown name.
  bool ClearFloat(std::string_view name);

  static constexpr float kMinVolumeDb = -80.0f;
  static constexpr float kMaxVolumeDb = 20.0f;
  // The group's level in dB now (its parameter's value or its fixed level), clamped.
  float GroupVolumeDb(const AudioMixerGroup& group) const;
  // The group's own gain factor: 0 when muted or at the bottom of the scale.
  float GroupGain(const AudioMixerGroup& group) const;
  void SetMute(AudioMixerGroup& group, bool mute);
  std::uint64_t revision() const { return revision_; }

  // A share of one of this mixer's groups that keeps the mixer alive (sources hold this).
  std::shared_ptr<AudioMixerGroup> Share(AudioMixerGroup* group);

 private:
  std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
  std::map<std::string, float, std::less<>> defaults_;
  std::map<std::string, float, std::less<>> values_;
  std::uint64_t revision_ = 0;
};

}  // namespace engine
