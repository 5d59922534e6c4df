/*
 * Keeps named, typed values and a requested state name in memory for scripts to set and read back.
 * Setters go through Writable, which may create an entry or refuse the kind, and value getters go
 * through Readable, which changes nothing. Both return null on a mismatch, so callers test the
 * pointer before touching a field.
 */
#include "platform/render/animator.h"

#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "render"

namespace engine {
namespace {

// The names must stay in the order of Kind's enumerators, since the value indexes the array
// unchecked.
const char* KindName(int kind) {
  static constexpr const char* kNames[] = {"bool", "trigger", "integer", "float"};
  return kNames[kind];
}

}  // namespace

Animator::Parameter* Animator::Writable(std::string_view name, Kind kind) {
  auto it = parameters_.find(name);
  if (it == parameters_.end()) {
    // The key string is built only on insertion; lookups compare the view directly through
    // std::less<>.
    it = parameters_.emplace(std::string(name), Parameter{kind}).first;
  }
  if (it->second.kind != kind) {
    ENGINE_LOG_WARNING(engine().log(), "Animator on '{}': parameter '{}' is of kind {}, not {}",
                       sceneObject().path(), name, KindName(static_cast<int>(it->second.kind)),
                       KindName(static_cast<int>(kind)));
    return nullptr;
  }
  return &it->second;
}

// Unlike Writable, a mismatch here is silent.
const Animator::Parameter* Animator::Readable(std::string_view name, Kind kind) const {
  auto it = parameters_.find(name);
  if (it == parameters_.end() || it->second.kind != kind) return nullptr;
  return &it->second;
}

void Animator::SetBool(std::string_view name, bool value) {
  if (Parameter* p = Writable(name, Kind::Bool)) p->flag = value;
}

bool Animator::GetBool(std::string_view name) const {
  if (const Parameter* p = Readable(name, Kind::Bool)) return p->flag;
  // A name has a single kind, so at most one of the two lookups succeeds.
  if (const Parameter* p = Readable(name, Kind::Trigger)) return p->flag;
  return false;
}

void Animator::SetTrigger(std::string_view name) {
  if (Parameter* p = Writable(name, Kind::Trigger)) p->flag = true;
}

void Animator::ResetTrigger(std::string_view name) {
  if (Parameter* p = Writable(name, Kind::Trigger)) p->flag = false;
}

void Animator::SetInteger(std::string_view name, int value) {
  if (Parameter* p = Writable(name, Kind::Integer)) p->integer = value;
}

int Animator::GetInteger(std::string_view name) const {
  const Parameter* p = Readable(name, Kind::Integer);
  return p != nullptr ? p->integer : 0;
}

void Animator::SetFloat(std::string_view name, float value) {
  if (Parameter* p = Writable(name, Kind::Float)) p->number = value;
}

float Animator::GetFloat(std::string_view name) const {
  const Parameter* p = Readable(name, Kind::Float);
  return p != nullptr ? p->number : 0.0f;
}

bool Animator::HasParameter(std::string_view name) const {
  return parameters_.find(name) != parameters_.end();
}

float Animator::GetClipLength(std::string_view clipName) const {
  for (const auto& clip : clips) {
    // Empty slots in the list are skipped.
    if (clip != nullptr && clip->name() == clipName) return clip->length;
  }
  // Negative, so a missing clip differs from one of length 0.
  return -1.0f;
}

void Animator::Play(std::string_view stateName) {
  stateName_ = std::string(stateName);
}

}  // namespace engine
