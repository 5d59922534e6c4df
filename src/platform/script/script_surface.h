#pragma once

// The record of every class and member registered for scripts in one Lua state: the manifest
// that tests compare with the checked-in list of names game scripts rely on.

#include <string>
#include <string_view>
#include <vector>

#include "platform/script/lua_doc.h"

namespace engine {

struct SurfaceEntry {
  std::string className;  // dotted, as scripts see it ("Com.Zq.Utils.TimerTools")
  std::string member;     // empty for the class row itself
  std::string kind;  // class, static_function, method, property, static_property, field, constant,
                     // constructor, enum_value
  std::string access;  // r, rw or call
  int overloads = 1;
  std::string section;  // the source folder whose bindings registered it ("platform", "ui", ...)
  // Callable kinds: one signature per overload, in registration order (null where unknown).
  std::vector<const DocSignature*> signatures;
  // Value kinds (properties, fields, constants): the value's type.
  DocType valueType;
};

class ScriptSurface {
 public:
  // Adds a row under the current section. For callable kinds (method, static_function,
  // constructor) a row already there with the same class, member and kind counts one more
  // overload. For the other kinds a row already there with the same class and member is
  // replaced: a folder that extends a class registered earlier (a described component) takes
  // its rows over.
  // `signature` (callables) and `valueType` (values) describe the Lua types for editor
  // definitions; either may be null.
  void Add(std::string_view className, std::string_view member, std::string_view kind,
           std::string_view access, const DocSignature* signature = nullptr,
           const DocType* valueType = nullptr);
  // The section later rows belong to.
  void SetSection(std::string section) { section_ = std::move(section); }
  // A property first registered read-only becomes "rw" when a setter is added.
  void SetAccess(std::string_view className, std::string_view member, std::string_view access);
  const std::vector<SurfaceEntry>& entries() const { return entries_; }
  const SurfaceEntry* Find(std::string_view className, std::string_view member) const;

 private:
  std::vector<SurfaceEntry> entries_;
  std::string section_ = "platform";
};

}  // namespace engine
