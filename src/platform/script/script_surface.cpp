/*
 * Keeps the manifest as a flat list in registration order, searched linearly by class and member,
 * where a repeated registration either counts an overload or rewrites a row in place.
 */
#include "platform/script/script_surface.h"

namespace engine {

void ScriptSurface::Add(std::string_view className, std::string_view member, std::string_view kind,
                        std::string_view access) {
  const bool callable = kind == "method" || kind == "static_function" || kind == "constructor";
  for (SurfaceEntry& e : entries_) {
    if (e.className != className || e.member != member) continue;
    // The first registration stores a row with overloads 1 and the second makes it 2; access and
    // section stay those of the first.
    if (callable && e.kind == kind) {
      ++e.overloads;
      return;
    }
    if (!callable && e.kind != "method" && e.kind != "static_function" && e.kind != "constructor") {
      e.kind = std::string(kind);
      e.access = std::string(access);
      e.section = section_;
      return;
    }
  }
  entries_.push_back(SurfaceEntry{std::string(className), std::string(member), std::string(kind),
                                  std::string(access), 1, section_});
}

void ScriptSurface::SetAccess(std::string_view className, std::string_view member,
                              std::string_view access) {
  for (SurfaceEntry& e : entries_) {
    if (e.className == className && e.member == member) e.access = std::string(access);
  }
}

const SurfaceEntry* ScriptSurface::Find(std::string_view className, std::string_view member) const {
  for (const SurfaceEntry& e : entries_) {
    // The first match wins. The pointer aims into the vector, so an Add that appends a row can
    // invalidate it.
    if (e.className == className && e.member == member) return &e;
  }
  return nullptr;
}

}  // namespace engine
