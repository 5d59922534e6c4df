#include "platform/script/lua_api_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/script/binder_data.h"
#include "platform/script/lua_state.h"
#include "platform/script/script_surface.h"
#include "platform/script/stack_guard.h"

namespace engine {

namespace {

constexpr std::string_view kHeader =
    "---@meta\n"
    "-- Editor definitions of the classes this shell offers scripts. Written by\n"
    "-- `pusher-shell --emit-lua-api`; do not edit (write them again after an upgrade).\n";

bool IsKeyword(std::string_view s) {
  static constexpr std::string_view kKeywords[] = {
      "and",      "break",  "do",   "else", "elseif", "end",  "false", "for",
      "function", "goto",   "if",   "in",   "local",  "nil",  "not",   "or",
      "repeat",   "return", "then", "true", "until",  "while"};
  return std::find(std::begin(kKeywords), std::end(kKeywords), s) != std::end(kKeywords);
}

bool IsIdentifier(std::string_view s) {
  if (s.empty() || IsKeyword(s)) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(s[0])) return false;
  return std::all_of(s.begin(), s.end(),
                     [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

bool IsDottedName(std::string_view s) {
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    if (!IsIdentifier(s.substr(start, dot == std::string_view::npos ? dot : dot - start))) {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// A Lua string literal for any text.
std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\{:03d}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// `Owner.name` when the name is an identifier, else `Owner["name"]`.
std::string MemberPath(std::string_view owner, std::string_view name) {
  if (IsIdentifier(name)) return fmt::format("{}.{}", owner, name);
  return fmt::format("{}[{}]", owner, Quoted(name));
}

bool IsCallable(const SurfaceEntry& e) {
  return e.kind == "method" || e.kind == "static_function" || e.kind == "constructor";
}

class Emitter {
 public:
  explicit Emitter(const BinderData& binder) : binder_(binder) {
    for (const auto& cls : binder.classes) byName_[cls->name] = cls.get();
  }

  std::string TypeName(const DocType& t, bool forParam) const {
    std::string name = Resolve(t);
    switch (t.shape) {
      case DocType::Shape::Array:
        name += "[]";
        break;
      case DocType::Shape::StringMap:
        name = fmt::format("table<string, {}>", name);
        break;
      case DocType::Shape::IntMap:
        name = fmt::format("table<integer, {}>", name);
        break;
      case DocType::Shape::Plain:
        break;
    }
    if (t.optional && !forParam) name += "|nil";
    return name;
  }

  const ScriptClass* Class(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
  }

 private:
  std::string Resolve(const DocType& t) const {
    const ScriptClass* cls = nullptr;
    switch (t.source) {
      case DocType::Source::Fixed:
        break;
      case DocType::Source::Class:
        cls = ByKey(t.key);
        break;
      case DocType::Source::Component:
        cls = ByKey(t.key);
        if (!cls && t.type) {
          auto it = binder_.byType.find(std::type_index(*t.type));
          if (it != binder_.byType.end()) cls = it->second;
        }
        break;
      case DocType::Source::Asset:
        if (t.type) {
          auto it = binder_.assetClasses.find(std::type_index(*t.type));
          if (it != binder_.assetClasses.end()) cls = ByKey(it->second);
        }
        break;
    }
    return cls ? cls->name : std::string(t.name);
  }
  const ScriptClass* ByKey(const void* key) const {
    if (!key) return nullptr;
    auto it = binder_.byKey.find(key);
    return it == binder_.byKey.end() ? nullptr : it->second;
  }

  const BinderData& binder_;
  std::map<std::string, const ScriptClass*> byName_;
};

// Makes sure every table on the way to a dotted name exists ("Com = Com or {}" ...), once.
void EnsureParents(std::string& out, std::set<std::string>& made, std::string_view dotted) {
  std::size_t dot = dotted.find('.');
  while (dot != std::string_view::npos) {
    std::string prefix(dotted.substr(0, dot));
    if (made.insert(prefix).second) out += fmt::format("{0} = {0} or {{}}\n", prefix);
    dot = dotted.find('.', dot + 1);
  }
}

std::string ParamList(const DocSignature* sig, bool forFun, const Emitter& emit) {
  std::string out;
  if (!sig) return forFun ? "...: any" : "...";
  for (int i = 0; i < sig->paramCount; ++i) {
    if (i) out += ", ";
    const DocType& p = sig->params[i];
    if (forFun) {
      out += fmt::format("a{}{}: {}", i + 1, p.optional ? "?" : "", emit.TypeName(p, true));
    } else {
      out += fmt::format("a{}", i + 1);
    }
  }
  return out;
}

std::string ResultList(const DocSignature* sig, const Emitter& emit) {
  std::string out;
  if (!sig) return "any";
  for (int i = 0; i < sig->resultCount; ++i) {
    if (i) out += ", ";
    out += emit.TypeName(sig->results[i], false);
  }
  return out;
}

void Annotate(std::string& out, const DocSignature* sig, const Emitter& emit) {
  if (!sig) {
    out += "---@param ... any\n---@return any\n";
    return;
  }
  for (int i = 0; i < sig->paramCount; ++i) {
    const DocType& p = sig->params[i];
    out +=
        fmt::format("---@param a{}{} {}\n", i + 1, p.optional ? "?" : "", emit.TypeName(p, true));
  }
  for (int i = 0; i < sig->resultCount; ++i) {
    out += fmt::format("---@return {}\n", emit.TypeName(sig->results[i], false));
  }
}

std::string FunType(std::string_view self, const DocSignature* sig, const Emitter& emit) {
  std::string params = ParamList(sig, true, emit);
  if (!self.empty())
    params =
        params.empty() ? fmt::format("self: {}", self) : fmt::format("self: {}, {}", self, params);
  std::string results = ResultList(sig, emit);
  return results.empty() ? fmt::format("fun({})", params)
                         : fmt::format("fun({}): {}", params, results);
}

void WriteClass(std::string& out, std::set<std::string>& made, const std::string& name,
                const std::vector<const SurfaceEntry*>& members, const Emitter& emit) {
  if (!IsDottedName(name)) return;  // a name no script could spell
  out += '\n';
  EnsureParents(out, made, name);
  const ScriptClass* cls = emit.Class(name);
  if (cls && cls->base) {
    out += fmt::format("---@class {} : {}\n", name, cls->base->name);
  } else {
    out += fmt::format("---@class {}\n", name);
  }
  for (const SurfaceEntry* e : members) {
    if (e->member.empty() || IsCallable(*e)) continue;
    const char* note = e->kind == "enum_value" ? " enumeration value"
                       : e->kind == "constant" ? " constant"
                       : e->access == "r"      ? " read-only"
                                               : "";
    const bool isStatic =
        e->kind == "static_property" || e->kind == "constant" || e->kind == "enum_value";
    out += fmt::format("---@field {} {}{}{}\n",
                       IsIdentifier(e->member) ? e->member : "[" + Quoted(e->member) + "]",
                       emit.TypeName(e->valueType, false), isStatic ? " (static)" : "", note);
  }
  for (const SurfaceEntry* e : members) {
    if (e->kind != "constructor") continue;
    // Calling the class table makes an instance, as New does.
    for (const DocSignature* sig : e->signatures) {
      out += fmt::format("---@overload {}\n", FunType("", sig, emit));
    }
  }
  made.insert(name);
  out += fmt::format("{0} = {0} or {{}}\n", name);
  for (const SurfaceEntry* e : members) {
    if (!IsCallable(*e)) continue;
    const bool method = e->kind == "method";
    const std::string member = e->kind == "constructor" ? std::string("New") : e->member;
    const auto& sigs = e->signatures;
    const DocSignature* first = sigs.empty() ? nullptr : sigs.front();
    out += '\n';
    Annotate(out, first, emit);
    for (std::size_t k = 1; k < sigs.size(); ++k) {
      out += fmt::format("---@overload {}\n", FunType(method ? name : "", sigs[k], emit));
    }
    std::string params = ParamList(first, false, emit);
    if (method && IsIdentifier(member)) {
      out += fmt::format("function {}:{}({}) end\n", name, member, params);
    } else if (method) {
      std::string withSelf = params.empty() ? "self" : "self, " + params;
      out += fmt::format("{} = function({}) end\n", MemberPath(name, member), withSelf);
    } else if (IsIdentifier(member)) {
      out += fmt::format("function {}.{}({}) end\n", name, member, params);
    } else {
      out += fmt::format("{} = function({}) end\n", MemberPath(name, member), params);
    }
  }
}

}  // namespace

std::string LuaApiWriter::SectionText(const std::string& section) const {
  const auto& entries = state_.surface().entries();
  // Classes in registration order, each with its members; a class extended by a later section
  // belongs to the section its class row was last recorded under.
  std::vector<std::string> order;
  std::map<std::string, std::vector<const SurfaceEntry*>> members;
  std::map<std::string, std::string> sectionOf;
  for (const SurfaceEntry& e : entries) {
    if (!members.count(e.className)) order.push_back(e.className);
    members[e.className].push_back(&e);
    if (e.kind == "class") sectionOf[e.className] = e.section;
  }
  Emitter emit(state_.binder());
  std::string out(kHeader);
  out += fmt::format("-- Section \"{}\".\n", section);
  std::set<std::string> made;
  for (const std::string& name : order) {
    auto it = sectionOf.find(name);
    const std::string& owner = it != sectionOf.end() ? it->second : members[name].front()->section;
    if (owner != section) continue;
    WriteClass(out, made, name, members[name], emit);
  }
  return out;
}

std::string LuaApiWriter::BaseText() const {
  // The base scripts' own globals: what a fresh state gains when they run.
  LuaState fresh(state_.engine());
  lua_State* L = fresh.L();
  StackGuard guard(L);
  std::set<std::string> before;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) before.insert(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  fresh.Start();

  std::string out(kHeader);
  out += "-- The events and value types every state starts with.\n";
  std::map<std::string, std::string> added;  // sorted for a stable file
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE) {
      std::string name = lua_tostring(L, -2);
      if (!before.count(name) && IsIdentifier(name) && name.rfind("__", 0) != 0) {
        added[name] = "";
      }
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);

  for (auto& [name, text] : added) {
    lua_getglobal(L, name.c_str());
    std::map<std::string, std::string> functions;
    std::map<std::string, std::string> fields;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      if (lua_type(L, -2) == LUA_TSTRING) {
        std::string key = lua_tostring(L, -2);
        if (key.rfind("__", 0) != 0 && IsIdentifier(key)) {
          if (lua_type(L, -1) == LUA_TFUNCTION) {
            functions[key] = "";
          } else {
            fields[key] = luaL_typename(L, -1);
          }
        }
      }
      lua_pop(L, 1);
    }
    // A value type's instance fields: those of a value made by its constructor.
    lua_getfield(L, -1, "New");
    if (lua_isfunction(L, -1) && lua_pcall(L, 0, 1, 0) == 0 && lua_istable(L, -1)) {
      lua_pushnil(L);
      while (lua_next(L, -2) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && IsIdentifier(lua_tostring(L, -2))) {
          fields[lua_tostring(L, -2)] = luaL_typename(L, -1);
        }
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 2);  // the constructor's result (or the error / non-function), the table
    text += fmt::format("\n---@class {}\n", name);
    for (const auto& [field, type] : fields) text += fmt::format("---@field {} {}\n", field, type);
    text += fmt::format("{0} = {0} or {{}}\n", name);
    for (const auto& [fn, unused] : functions) {
      text += fmt::format("function {}.{}(...) end\n", name, fn);
    }
    out += text;
  }
  return out;
}

std::vector<std::filesystem::path> LuaApiWriter::Write(const std::filesystem::path& dir) const {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw std::runtime_error(fmt::format("cannot create {}: {}", dir.string(), ec.message()));
  std::vector<std::string> sections;
  for (const SurfaceEntry& e : state_.surface().entries()) {
    if (std::find(sections.begin(), sections.end(), e.section) == sections.end()) {
      sections.push_back(e.section);
    }
  }
  std::vector<std::pair<std::filesystem::path, std::string>> files;
  files.emplace_back(dir / "base.lua", BaseText());
  for (const std::string& section : sections) {
    files.emplace_back(dir / (section + ".lua"), SectionText(section));
  }
  std::vector<std::filesystem::path> written;
  for (const auto& [path, text] : files) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error(fmt::format("cannot write {}", path.string()));
    written.push_back(path);
  }
  return written;
}

}  // namespace engine
