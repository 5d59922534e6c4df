#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace engine::testing {

// A component that writes every lifecycle call into a shared journal as "<label>.<hook>".
class Recorder : public Component {
 public:
  std::vector<std::string>* journal = nullptr;
  std::string label;
  std::function<void(Recorder&)> onUpdate;  // runs inside Update

  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override {
    Note("Update");
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationQuit() override { Note("Quit"); }
  void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }

 private:
  void Note(const char* hook) {
    if (journal != nullptr) journal->push_back(label + "." + hook);
  }
};

inline Recorder& AddRecorder(SceneObject& object, std::vector<std::string>& journal,
                             std::string label) {
  // Set the journal before the component awakes: add it to an inactive object first.
  const bool active = object.activeSelf();
  object.SetActive(false);
  Recorder& r = object.AddComponent<Recorder>();
  r.journal = &journal;
  r.label = std::move(label);
  object.SetActive(active);
  return r;
}

}  // namespace engine::testing
