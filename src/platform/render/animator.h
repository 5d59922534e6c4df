#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/render/animation_clip.h"

namespace engine {

// The parameters and clips that drive an object's animations. The state machine that blends
// clips comes with the animation player; until then the animator keeps what scripts set and
// read, and the name of the state last asked for.
//
// Parameters live in one namespace, each with the kind it was first set with (bool, trigger,
// integer or float). Setting a parameter that does not exist creates it; setting one of another
// kind is refused with a warning. Reading a missing parameter, or one of another kind, gives
// false / 0. GetBool also reads triggers. Without a state machine to consume them, triggers stay
// set until ResetTrigger. Parameters are run-time state: template copies start without any.
class Animator : public Component {
 public:
  std::vector<std::shared_ptr<AnimationClip>> clips;
  // Playback speed multiplier.
  float speed = 1.0f;

  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  void SetInteger(std::string_view name, int value);
  int GetInteger(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  bool HasParameter(std::string_view name) const;

  // Length in seconds of the first clip with that name, -1 when there is none.
  float GetClipLength(std::string_view clipName) const;

  // Records the state to play; "" before the first call.
  void Play(std::string_view stateName);
  const std::string& stateName() const { return stateName_; }

 private:
  enum class Kind { Bool, Trigger, Integer, Float };
  struct Parameter {
    Kind kind;
    bool flag = false;
    int integer = 0;
    float number = 0.0f;
  };

  // The parameter to write, created with `kind` when missing; null (after a warning) when it
  // exists with another kind.
  Parameter* Writable(std::string_view name, Kind kind);
  const Parameter* Readable(std::string_view name, Kind kind) const;

  std::map<std::string, Parameter, std::less<>> parameters_;
  std::string stateName_;
};

}  // namespace engine
