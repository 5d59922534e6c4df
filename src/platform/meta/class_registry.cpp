/*
 * Keeps the described classes and answers lookups by name, by C++ type and along the base chain.
 * Add resolves a base name through Find and stores the pointer; FindField, IsA and AllFields then
 * follow those pointers until they reach null.
 */
#include "platform/meta/class_registry.h"

#include <stdexcept>

namespace engine {

const FieldInfo* ClassInfo::FindField(std::string_view field) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->base) {
    // A class's own fields are searched before its base's, so a derived field hides a base field
    // of the same name.
    for (const FieldInfo& f : c->fields) {
      if (f.name == field) return &f;
    }
  }
  return nullptr;
}

bool ClassInfo::IsA(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->base) {
    // Classes are compared by address, not by name.
    if (c == &other) return true;
  }
  return false;
}

std::vector<const FieldInfo*> ClassInfo::AllFields() const {
  std::vector<const ClassInfo*> chain;
  for (const ClassInfo* c = this; c != nullptr; c = c->base) chain.push_back(c);
  std::vector<const FieldInfo*> out;
  // The chain was gathered derived class first. Read backwards, C, B, A gives the fields of A,
  // then B, then C.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const FieldInfo& f : (*it)->fields) out.push_back(&f);
  }
  return out;
}

ClassRegistry::ClassRegistry() = default;

ClassInfo& ClassRegistry::Add(std::string name, std::type_index type, std::string_view baseName) {
  if (auto it = byName_.find(name); it != byName_.end()) return *it->second;
  if (auto it = byType_.find(type); it != byType_.end()) return *it->second;
  const ClassInfo* base = nullptr;
  if (!baseName.empty()) {
    base = Find(baseName);
    if (base == nullptr) {
      throw std::logic_error("class '" + name + "' names unknown base '" + std::string(baseName) +
                             "'");
    }
  }
  auto info = std::make_unique<ClassInfo>();
  info->name = std::move(name);
  info->base = base;
  info->type = type;
  // Both maps hold plain pointers to the heap object, which stay valid when classes_ grows.
  ClassInfo& ref = *info;
  byName_.emplace(ref.name, &ref);
  byType_.emplace(type, &ref);
  classes_.push_back(std::move(info));
  return ref;
}

const ClassInfo* ClassRegistry::Find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

const ClassInfo* ClassRegistry::Find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

}  // namespace engine
