/*
 * Keeps one row per registered name in a vector, in the order names were first added, and finds
 * rows by a linear search on class and member. Add either merges into a matching row or appends
 * one, stamped with the current section.
 */
#include "platform/script/script_surface.h"

namespace engine {

void ScriptSurface::Add(std::string_view className, std::string_view member, std::string_view kind,
                        std::string_view access, const DocSignature* signature,
                        const DocType* valueType) {
  const bool callable = kind == "method" || kind == "static_function" || kind == "constructor";
  for (SurfaceEntry& e : entries_) {
    if (e.className != className || e.member != member) continue;
    if (callable && e.kind == kind) {
      ++e.overloads;
      e.signatures.push_back(signature);
      return;
    }
    // A value kind overwrites only a value row, which keeps its place in the list. A callable and
    // a value of the same name match neither branch and end up as separate rows.
    if (!callable && e.kind != "method" && e.kind != "static_function" && e.kind != "constructor") {
      e.kind = std::string(kind);
      e.access = std::string(access);
      e.section = section_;
      e.valueType = valueType ? *valueType : DocType{};
      return;
    }
  }
  SurfaceEntry entry{std::string(className),
                     std::string(member),
                     std::string(kind),
                     std::string(access),
                     1,
                     section_,
                     {},
                     valueType ? *valueType : DocType{}};
  if (callable) entry.signatures.push_back(signature);
  entries_.push_back(std::move(entry));
}

void ScriptSurface::SetAccess(std::string_view className, std::string_view member,
                              std::string_view access) {
  for (SurfaceEntry& e : entries_) {
    if (e.className == className && e.member == member) e.access = std::string(access);
  }
}

const SurfaceEntry* ScriptSurface::Find(std::string_view className, std::string_view member) const {
  for (const SurfaceEntry& e : entries_) {
    if (e.className == className && e.member == member) return &e;
  }
  // A found row is returned as a pointer into the vector, so a later Add that grows it leaves that
  // pointer dangling.
  return nullptr;
}

}  // namespace engine
