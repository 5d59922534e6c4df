/*
 * Builds detached object trees from JSON text, either a whole scene or a single template object,
 * in two passes over one parsed document. The first pass checks each entry, creates its object,
 * children and components, and queues every component together with its JSON entry. The second
 * pass converts the queued fields and sets them, which is why a reference may name an object that
 * comes later in the text. A Reading serves one document and shares its top-level objects and its
 * queue between the passes. A problem found on the way is thrown as a SceneLoadError that says
 * where it is, and the caller then gets no partial result.
 */
#include "platform/core/scene_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/core/asset.h"
#include "platform/core/engine.h"
#include "platform/core/json_read.h"
#include "platform/core/scene_manager.h"
#include "platform/meta/class_registry.h"

namespace engine {
namespace {

// Ordered, so that fields are set in the order the file lists them.
using Json = nlohmann::ordered_json;

// Deeper trees are refused: the engine walks object trees recursively.
constexpr int kMaxDepth = 100;

// Such keys are skipped at the top level of a scene, in object entries and in component entries. A
// component field whose name starts with an underscore is therefore passed over silently and
// cannot be set from a file. Reference objects such as {"ref": "path"} do not skip them: there an
// extra key is an error.
bool IsComment(std::string_view key) {
  return key.starts_with("//") || key.starts_with("_");
}

// Where in the file a problem is.
struct Where {
  // Members left empty are omitted from the message, so each caller fills in just what it knows at
  // that point.
  std::string object;
  std::string component;  // a class name, or "#n" when the entry has no usable type
  std::string key;        // a key of the object entry itself
  std::string field;      // a field of the component
};

// A short rendering of a JSON value for messages. Containers are only described: printing them
// could be long, and deep ones would recurse.
std::string Show(const Json& j) {
  if (j.is_array()) return fmt::format("an array of {}", j.size());
  if (j.is_object()) return "a JSON object";
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    // The cut leaves 37 bytes plus the three dots, 40 in all. It may split a UTF-8 character, and
    // dump would throw on the broken bytes, so the replace handler substitutes them. Going through
    // dump also adds the quotes and escapes control characters.
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return j.dump();
}

// The text completes "expected ..., got ...". It is handed to fmt as an argument and not as a
// format string, so its braces need no doubling.
std::string_view Expected(ValueType type) {
  switch (type) {
    case ValueType::Bool:
      return "a Bool (true or false)";
    case ValueType::Int:
      return "an Int (a whole number such as 3)";
    case ValueType::Float:
      return "a Float (a number)";
    case ValueType::String:
      return "a String";
    case ValueType::Vector2:
      return "a Vector2 ([x,y])";
    case ValueType::Vector3:
      return "a Vector3 ([x,y,z])";
    case ValueType::Quaternion:
      return "a Quaternion ([x,y,z,w])";
    case ValueType::Color:
      return R"(a Color ([r,g,b] or [r,g,b,a] or "#RRGGBB[AA]"))";
    case ValueType::Rect:
      return "a Rect ([x,y,width,height])";
    case ValueType::Object:
      return R"(an object reference ({"ref": "path"} or null))";
    case ValueType::Component:
      return R"(a component reference ({"ref": "path", "component": "Type"} or null))";
    case ValueType::Asset:
      return R"(an asset ({"asset": "name"} or null))";
    case ValueType::List:
      return "a List (a JSON array)";
    case ValueType::None:
      break;
  }
  return "a value";
}

// A JSON number that fits a float; nothing for anything else.
std::optional<float> AsFloat(const Json& j) {
  if (!j.is_number()) return std::nullopt;
  // The range is tested on the double, before narrowing, because converting a value beyond the
  // float range is undefined. 1e39 is refused, since the largest float is about 3.4e38.
  const double d = j.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(d);
}

// An array of exactly `count` numbers that fit floats.
bool AsFloats(const Json& j, std::size_t count, float* out) {
  // The buffer must have room for `count` floats. When a later element fails, the earlier ones
  // have already been written, so the contents mean something only after a true result.
  if (!j.is_array() || j.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<float> f = AsFloat(j[i]);
    if (!f) return false;
    out[i] = *f;
  }
  return true;
}

std::optional<Vector3> AsVector3(const Json& j) {
  float f[3];
  if (!AsFloats(j, 3, f)) return std::nullopt;
  return Vector3{f[0], f[1], f[2]};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RRGGBB" or "#RRGGBBAA".
std::optional<Color> ParseHexColor(std::string_view s) {
  // The two permitted lengths guarantee that every digit pair below is complete: pairs start at 1,
  // 3 and 5, and at 7 for alpha. "#FF8000" gives 255/255 = 1, 128/255 = about 0.502 and 0, with
  // alpha left at 1.
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return std::nullopt;
  float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (std::size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
    const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    channels[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return Color{channels[0], channels[1], channels[2], channels[3]};
}

// The argument's type alone decides what is stored, with no conversion to a neighbouring type.
// That is why null references spell out T, as in Make<SceneObject*>(nullptr): a bare nullptr would
// deduce a type of its own.
template <class T>
Value Make(T v) {
  Value out;
  out.data.emplace<T>(std::move(v));
  return out;
}

// The line and column (both from 1) of a byte offset into the text.
std::pair<std::size_t, std::size_t> LineAndColumn(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return {line, offset - lineStart + 1};
}

// One read of one document: the trees built so far and the fields still to set.
class Reading {
 public:
  // The resolver and the source name are borrowed and must outlive the reading. Nothing resets the
  // collected state, so an instance is good for one call of Scene or Template.
  Reading(Engine& engine, const SceneReader::AssetResolver& resolver, std::string_view source)
      : engine_(engine), resolver_(resolver), source_(source) {}

  SceneContents Scene(std::string_view text) {
    // The document has to stay alive and unchanged until SetFields returns, because the queued
    // components point at their entries inside it.
    const Json doc = Parse(text);
    if (!doc.is_object()) Fail(R"(the top level must be a JSON object with an "objects" array)");
    for (const auto& item : doc.items()) {
      if (item.key() == "name") {
        Fail(R"(unknown key 'name' at the top level: a scene file lists its objects in "objects")");
      }
      if (item.key() != "objects" && !IsComment(item.key())) {
        Fail(fmt::format("unknown key '{}' at the top level", item.key()));
      }
    }
    auto objects = doc.find("objects");
    if (objects == doc.end()) Fail(R"(the top level has no "objects" array)");
    if (!objects->is_array()) {
      Fail(fmt::format(R"("objects" must be an array, got {})", Show(*objects)));
    }

    SceneContents contents;
    for (std::size_t i = 0; i < objects->size(); ++i) {
      const Json& entry = (*objects)[i];
      SceneRoot root;
      // Until the name has been checked, errors can identify the entry just by its position, such
      // as objects[2].
      root.object = engine_.CreateTemplate(NameOf(entry, fmt::format("objects[{}]", i)));
      tops_.push_back(root.object.get());
      // The root moves into its final place before Fill runs, since Fill writes keepAcrossLoads
      // through a pointer to it. The object itself stays where it is on the heap, so the pointer
      // in tops_ remains valid. `placed` is not used beyond this turn of the loop, so later growth
      // of the list does not matter.
      SceneRoot& placed = contents.roots.emplace_back(std::move(root));
      Fill(*placed.object, entry, placed.object->name(), 0, &placed.keepAcrossLoads);
    }
    // This has to wait until the last root is filled: a field in the first root may refer to an
    // object or component in the last one.
    SetFields();
    return contents;
  }

  std::unique_ptr<SceneObject> Template(std::string_view text) {
    const Json doc = Parse(text);
    // A document with both keys passes this test and is refused later by Fill, where "objects" is
    // an unknown key. One that is not a JSON object is refused by NameOf.
    if (doc.is_object() && doc.contains("objects") && !doc.contains("name")) {
      Fail(R"(a template is one object with a "name", not a document with "objects")");
    }
    std::unique_ptr<SceneObject> root = engine_.CreateTemplate(NameOf(doc, "(root)"));
    // The root is the sole starting point for references here, so paths inside a template begin
    // with the root's own name and cannot lead out of its tree.
    tops_.push_back(root.get());
    Fill(*root, doc, root->name(), 0, nullptr);
    SetFields();
    return root;
  }

 private:
  struct PendingComponent {
    Component* component;
    const ClassInfo* info;
    const Json* entry;
    // A copy, because the paths of child objects are temporaries that are gone by the time the
    // fields are set.
    std::string objectPath;
  };

  [[noreturn]] void Fail(std::string_view what) const {
    throw SceneLoadError(fmt::format("{}: {}", source_, what));
  }

  // Joins the known parts, the first after a colon and the rest after commas. Object 'A/B' with
  // component "#2" in s.json gives "s.json: object 'A/B', component #2: ..."; a class name would
  // stand in quotes instead.
  [[noreturn]] void Fail(const Where& where, std::string_view what) const {
    std::string message(source_);
    const char* separator = ": ";
    auto add = [&](std::string_view text) {
      message += separator;
      message += text;
      separator = ", ";
    };
    if (!where.object.empty()) add(fmt::format("object '{}'", where.object));
    if (!where.component.empty()) {
      add(where.component.starts_with('#') ? fmt::format("component {}", where.component)
                                           : fmt::format("component '{}'", where.component));
    }
    if (!where.key.empty()) add(fmt::format("key '{}'", where.key));
    if (!where.field.empty()) add(fmt::format("field '{}'", where.field));
    message += ": ";
    message += what;
    throw SceneLoadError(message);
  }

  Json Parse(std::string_view text) const {
    // Duplicate keys would silently keep only the last value: they are refused instead.
    std::vector<std::set<std::string>> keys;
    // One key set is kept per open object, and it is dropped when that object ends.
    // {"a":{"b":1},"b":2} is therefore fine, as the two b keys belong to different objects, while
    // {"b":1,"b":2} fails at the second b. Returning true tells the parser to keep the value.
    auto checkKeys = [&](int, Json::parse_event_t event, Json& parsed) {
      if (event == Json::parse_event_t::object_start) {
        keys.emplace_back();
      } else if (event == Json::parse_event_t::object_end) {
        if (!keys.empty()) keys.pop_back();
      } else if (event == Json::parse_event_t::key && !keys.empty()) {
        const auto& key = parsed.get_ref<const std::string&>();
        if (!keys.back().insert(key).second) {
          Fail(fmt::format("duplicate key {} in one JSON object", Show(parsed)));
        }
      }
      return true;
    };
    JsonReadError error;
    std::optional<Json> doc = ReadJson<Json>(text, error, checkKeys);
    if (doc) return std::move(*doc);
    // The detail may quote the bytes last read, which may be anything: keep the message
    // printable.
    std::string printable;
    for (const char c : error.what) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7f) {
        printable += c;
      } else {
        printable += fmt::format("\\x{:02X}", byte);
      }
    }
    // Without an offset the message carries just the source name. With one it reads like
    // "main.json:3:7: ...", the line coming before the column.
    if (!error.offset) throw SceneLoadError(fmt::format("{}: {}", source_, printable));
    const auto [line, column] = LineAndColumn(text, *error.offset);
    throw SceneLoadError(fmt::format("{}:{}:{}: {}", source_, line, column, printable));
  }

  // The name of an object entry, checked before the object is made.
  std::string NameOf(const Json& entry, const std::string& fallbackPath) const {
    const Where where{fallbackPath, "", "", ""};
    if (!entry.is_object()) Fail(where, fmt::format("expected a JSON object, got {}", Show(entry)));
    auto name = entry.find("name");
    if (name == entry.end()) Fail(where, R"("name" is required)");
    if (!name->is_string())
      Fail(where, fmt::format(R"("name" must be a string, got {})", Show(*name)));
    std::string text = name->get<std::string>();
    // Reference paths join names with '/' and Resolve rejects empty steps, so an object with such
    // a name could not be referred to unambiguously.
    if (text.empty() || text.find('/') != std::string::npos) {
      Fail(where, fmt::format(R"("name" must be non-empty and without '/', got {})", Show(*name)));
    }
    return text;
  }

  // Everything of an object entry but its name. `keep` is null where keepAcrossLoads is not
  // allowed (children, template roots).
  void Fill(SceneObject& object, const Json& entry, const std::string& path, int depth,
            bool* keep) {
    // Top-level objects have depth 0, so depth 100 is still accepted and depth 101 is the first to
    // be refused.
    if (depth > kMaxDepth) {
      Fail(Where{path, "", "", ""}, fmt::format("objects are nested deeper than {}", kMaxDepth));
    }
    for (const auto& item : entry.items()) {
      const std::string& key = item.key();
      const Json& value = item.value();
      if (key == "name" || IsComment(key)) continue;
      const Where where{path, "", key, ""};
      // Returns only when the check holds, so the typed reads after each call cannot meet a value
      // of another kind.
      auto need = [&](bool ok, std::string_view expected) {
        if (!ok) Fail(where, fmt::format("expected {}, got {}", expected, Show(value)));
      };
      if (key == "tag") {
        need(value.is_string(), "a tag name");
        const auto& tag = value.get_ref<const std::string&>();
        // SetTag would merely return false and log an error for an undeclared tag. Testing first
        // turns that into a failed load that names the place.
        if (!engine_.IsTagDefined(tag)) Fail(where, fmt::format("tag '{}' is not declared", tag));
        object.SetTag(tag);
      } else if (key == "layer") {
        object.SetLayer(LayerOf(value, where));
      } else if (key == "active") {
        need(value.is_boolean(), Expected(ValueType::Bool));
        object.SetActive(value.get<bool>());
      } else if (key == "keepAcrossLoads") {
        if (keep == nullptr)
          Fail(where, "only top-level objects of a scene can be kept across loads");
        need(value.is_boolean(), Expected(ValueType::Bool));
        *keep = value.get<bool>();
      } else if (key == "position" || key == "scale") {
        const std::optional<Vector3> v = AsVector3(value);
        need(v.has_value(), Expected(ValueType::Vector3));
        if (key == "position") {
          object.transform().SetLocalPosition(*v);
        } else {
          object.transform().SetLocalScale(*v);
        }
      } else if (key == "rotation") {
        object.transform().SetLocalRotation(RotationOf(value, where));
      } else if (key == "components") {
        need(value.is_array(), "an array of components");
        for (std::size_t i = 0; i < value.size(); ++i) AddComponent(object, value[i], path, i);
      } else if (key == "children") {
        need(value.is_array(), "an array of objects");
        for (std::size_t i = 0; i < value.size(); ++i) {
          const Json& child = value[i];
          // A child whose name is not yet known is reported as, say, Canvas/children[2]; once the
          // name is read, the path becomes Canvas/Ok.
          std::string name = NameOf(child, fmt::format("{}/children[{}]", path, i));
          SceneObject& made = engine_.CreateObject(name, &object.transform());
          Fill(made, child, path + "/" + name, depth + 1, nullptr);
        }
      } else {
        Fail(Where{path, "", "", ""}, fmt::format("unknown key '{}'", key));
      }
    }
  }

  int LayerOf(const Json& value, const Where& where) const {
    if (value.is_number_integer()) {
      // The test is made at full width, before narrowing to int: 4294967296 cut down to 32 bits
      // first would come out as 0 and pass. The parser stores non-negative integers as unsigned,
      // hence the two branches. A number written as 3.0 is not an integer here and is refused.
      if (value.is_number_unsigned()
              ? value.get<std::uint64_t>() > 31
              : value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 31) {
        Fail(where, fmt::format("layer {} is out of range 0..31", value.dump()));
      }
      return value.get<int>();
    }
    if (value.is_string()) {
      const int layer = engine_.NameToLayer(value.get_ref<const std::string&>());
      if (layer < 0) Fail(where, fmt::format("unknown layer name {}", Show(value)));
      return layer;
    }
    Fail(where, fmt::format("expected a layer number 0..31 or a layer name, got {}", Show(value)));
  }

  Quaternion RotationOf(const Json& value, const Where& where) const {
    if (const std::optional<Vector3> euler = AsVector3(value)) return Quaternion::Euler(*euler);
    // Exactly four keys, with x, y, z and w all found, leaves no room for a stray one. This form
    // differs from a Quaternion field of a component, which is written as an array of four
    // numbers.
    if (value.is_object() && value.size() == 4) {
      float q[4];
      const char* names[4] = {"x", "y", "z", "w"};
      bool ok = true;
      for (int i = 0; i < 4 && ok; ++i) {
        auto it = value.find(names[i]);
        const std::optional<float> f = it == value.end() ? std::nullopt : AsFloat(*it);
        ok = f.has_value();
        if (ok) q[i] = *f;
      }
      if (ok) {
        // All zeros describes no rotation and cannot be normalised. Other values are passed on as
        // written, without being normalised here.
        if (q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f && q[3] == 0.0f) {
          Fail(where, "a rotation quaternion must not be all zeros");
        }
        return Quaternion{q[0], q[1], q[2], q[3]};
      }
    }
    Fail(where, fmt::format(R"(expected Euler degrees [x,y,z] or a quaternion )"
                            R"({{"x":..,"y":..,"z":..,"w":..}}, got {})",
                            Show(value)));
  }

  void AddComponent(SceneObject& object, const Json& entry, const std::string& path,
                    std::size_t index) {
    // The position stands in for the class name until the type has been found in the class
    // registry; later messages use the name.
    Where where{path, fmt::format("#{}", index), "", ""};
    if (!entry.is_object()) Fail(where, fmt::format("expected a JSON object, got {}", Show(entry)));
    auto type = entry.find("type");
    if (type == entry.end() || !type->is_string()) {
      Fail(where, R"("type" is required: the name of a component class)");
    }
    const auto& typeName = type->get_ref<const std::string&>();
    const ClassInfo* info = engine_.classes().Find(typeName);
    if (info == nullptr) Fail(where, fmt::format("unknown component type '{}'", typeName));
    where.component = typeName;
    if (!info->create) Fail(where, "the class is abstract: it cannot be added to an object");
    Component* component = nullptr;
    try {
      // Whatever the component throws while being added is turned into a load error that carries
      // the place in the file.
      component = object.AddComponent(typeName);
    } catch (const std::exception& e) {
      Fail(where, fmt::format("could not be added: {}", e.what()));
    }
    if (component == nullptr) Fail(where, "could not be added");
    if (auto enabled = entry.find("enabled"); enabled != entry.end()) {
      if (!enabled->is_boolean()) {
        where.key = "enabled";
        Fail(where, fmt::format("expected {}, got {}", Expected(ValueType::Bool), Show(*enabled)));
      }
      // This happens in the first pass, so a component already has its enabled state when its
      // fields are set.
      component->SetEnabled(enabled->get<bool>());
    }
    pending_.push_back({component, info, &entry, path});
  }

  void SetFields() {
    // The queue follows the text: if an object lists "children" before "components", the
    // children's components come first. When a setter runs, the objects and components it is given
    // exist, but their own fields may not be set yet.
    for (const PendingComponent& p : pending_) {
      const ClassInfo& info = *p.info;
      for (const auto& item : p.entry->items()) {
        const std::string& key = item.key();
        // AddComponent has already used these two keys, so a class field called "type" or
        // "enabled" cannot be reached from a file.
        if (key == "type" || key == "enabled" || IsComment(key)) continue;
        Where where{p.objectPath, info.name, "", key};
        const FieldInfo* field = info.FindField(key);
        if (field == nullptr) {
          std::string known;
          for (const FieldInfo* f : info.AllFields())
            known += (known.empty() ? "" : ", ") + f->name;
          Fail(where, known.empty() ? std::string("unknown field (the class has no fields)")
                                    : fmt::format("unknown field (fields: {})", known));
        }
        if (!field->set) Fail(where, "the field cannot be set");
        // Conversion stays outside the try block, so its own SceneLoadError passes through
        // unchanged and is not wrapped in a second message.
        Value value = ValueOf(field->type, *field, item.value(), where);
        try {
          field->set(*p.component, value);
        } catch (const std::exception& e) {
          Fail(where, fmt::format("could not be set: {}", e.what()));
        }
      }
    }
  }

  Value ValueOf(ValueType type, const FieldInfo& field, const Json& j, const Where& where) const {
    // Declared to return a Value so that it fits the conditional expressions below, though Fail
    // throws and it does not return. It reports the type of this call, which for a list element is
    // the element type.
    auto wrong = [&]() -> Value {
      Fail(where, fmt::format("expected {}, got {}", Expected(type), Show(j)));
    };
    float f[4];
    switch (type) {
      case ValueType::Bool:
        return j.is_boolean() ? Make(j.get<bool>()) : wrong();
      case ValueType::Int:
        if (!j.is_number_integer()) return wrong();
        // Unsigned values above the signed maximum would turn negative: 9223372036854775808 would
        // be stored as -9223372036854775808.
        if (j.is_number_unsigned() &&
            j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
          Fail(where, fmt::format("{} is too large for an Int", j.dump()));
        }
        return Make(j.get<std::int64_t>());
      case ValueType::Float:
        if (!j.is_number()) return wrong();
        // The number must fit a float, yet it is stored as the double that was read. Whole numbers
        // are accepted too.
        if (!AsFloat(j)) Fail(where, fmt::format("{} is out of range for a Float", j.dump()));
        return Make(j.get<double>());
      case ValueType::String:
        return j.is_string() ? Make(j.get<std::string>()) : wrong();
      case ValueType::Vector2:
        return AsFloats(j, 2, f) ? Make(Vector2{f[0], f[1]}) : wrong();
      case ValueType::Vector3:
        return AsFloats(j, 3, f) ? Make(Vector3{f[0], f[1], f[2]}) : wrong();
      case ValueType::Quaternion:
        return AsFloats(j, 4, f) ? Make(Quaternion{f[0], f[1], f[2], f[3]}) : wrong();
      case ValueType::Rect:
        return AsFloats(j, 4, f) ? Make(Rect{f[0], f[1], f[2], f[3]}) : wrong();
      case ValueType::Color:
        return Make(ColorOf(j, where, wrong));
      case ValueType::Object:
        if (j.is_null()) return Make<SceneObject*>(nullptr);
        return Make(ObjectAt(RefOf(j, {"ref"}, wrong), where));
      case ValueType::Component:
        if (j.is_null()) return Make<Component*>(nullptr);
        return Make(ComponentAt(j, field, where, wrong));
      case ValueType::Asset:
        if (j.is_null()) return Make(std::shared_ptr<Asset>());
        return Make(AssetNamed(RefOf(j, {"asset"}, wrong), field, where));
      case ValueType::List: {
        // A field describes just one level of elements, so a list inside a list would have no
        // element type to convert to.
        if (field.elementType == ValueType::List || field.elementType == ValueType::None) {
          Fail(where, "fields of this type cannot be set from a scene file");
        }
        if (!j.is_array()) return wrong();
        ValueList list;
        list.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
          Where element = where;
          // Names the element in messages, so the third entry of `icons` is reported as icons[2].
          // The field is passed on unchanged, so its accept checks apply to each element.
          element.field += fmt::format("[{}]", i);
          list.push_back(ValueOf(field.elementType, field, j[i], element));
        }
        return Make(std::move(list));
      }
      case ValueType::None:
        break;
    }
    Fail(where, "fields of this type cannot be set from a scene file");
  }

  template <class Wrong>
  Color ColorOf(const Json& j, const Where& where, Wrong&& wrong) const {
    if (j.is_string()) {
      if (std::optional<Color> c = ParseHexColor(j.get_ref<const std::string&>())) return *c;
      wrong();
    }
    float f[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (!j.is_array() || !AsFloats(j, j.size(), f) || (j.size() != 3 && j.size() != 4)) wrong();
    for (std::size_t i = 0; i < j.size(); ++i) {
      // Values are not rescaled: [255,0,0] is refused and has to be written as [1,0,0] or
      // "#FF0000".
      if (f[i] < 0.0f || f[i] > 1.0f) {
        Fail(where, fmt::format("Color channels go from 0 to 1, got {}", j[i].dump()));
      }
    }
    return Color{f[0], f[1], f[2], f[3]};
  }

  // The string under `key` of a reference object such as {"ref": "path"}. `allowed` lists the
  // keys the reference object may have.
  template <class Wrong>
  const std::string& RefOf(const Json& j, std::initializer_list<std::string_view> allowed,
                           Wrong&& wrong) const {
    // The first allowed key is required and must hold a string; the others are optional and are
    // left for the caller to check. The result refers into the parsed document and is valid as
    // long as that is.
    if (!j.is_object()) wrong();
    for (const auto& item : j.items()) {
      if (std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end()) wrong();
    }
    auto it = j.find(std::string(*allowed.begin()));
    if (it == j.end() || !it->is_string()) wrong();
    return it->get_ref<const std::string&>();
  }

  // A path of names from a top-level object of this document, the first match at each step.
  SceneObject* Resolve(std::string_view path) const {
    // "Canvas/Ok" splits at 6 into the top name "Canvas" and the rest "Ok". Empty steps give null,
    // so "/A", "A/" and "A//B" all fail to resolve.
    const std::size_t slash = path.find('/');
    const std::string_view top = path.substr(0, slash);
    if (top.empty()) return nullptr;
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (slash != std::string_view::npos &&
        (rest.empty() || rest.front() == '/' || rest.back() == '/' ||
         rest.find("//") != std::string_view::npos)) {
      return nullptr;
    }
    for (SceneObject* root : tops_) {
      // The first root with the name settles the result. If two roots are called A and just the
      // second has a child B, "A/B" finds nothing.
      if (root->name() != top) continue;
      Transform* t = root->transform().Find(rest);
      return t == nullptr ? nullptr : &t->sceneObject();
    }
    return nullptr;
  }

  SceneObject* ObjectAt(std::string_view path, const Where& where) const {
    SceneObject* object = Resolve(path);
    if (object == nullptr) Fail(where, fmt::format("no object '{}' in this file", path));
    return object;
  }

  template <class Wrong>
  Component* ComponentAt(const Json& j, const FieldInfo& field, const Where& where,
                         Wrong&& wrong) const {
    const std::string& path = RefOf(j, {"ref", "component"}, wrong);
    SceneObject& object = *ObjectAt(path, where);
    // Stays null when the reference names no class; then the first component that fits the field
    // is taken.
    const ClassInfo* wanted = nullptr;
    if (auto it = j.find("component"); it != j.end()) {
      if (!it->is_string()) wrong();
      wanted = engine_.classes().Find(it->get_ref<const std::string&>());
      if (wanted == nullptr) {
        Fail(where, fmt::format("unknown component type '{}'", it->get_ref<const std::string&>()));
      }
    }
    // Tells the two failures apart: the object has no component of the named class, or it has one
    // that the field does not accept.
    bool sawWanted = false;
    for (const auto& c : object.components()) {
      // A component without class information cannot be matched to a named class and is passed
      // over.
      if (wanted != nullptr && (c->classInfo() == nullptr || !c->classInfo()->IsA(*wanted))) {
        continue;
      }
      sawWanted = true;
      // A field without an accept check takes the first candidate, so the order of components on
      // the object matters.
      if (!field.accepts || field.accepts(*c)) return c.get();
    }
    // If refType names no registered class, the hint is left out of the message.
    const ClassInfo* takes = engine_.classes().Find(field.refType);
    const std::string takesText =
        takes != nullptr ? fmt::format(" (it takes a {})", takes->name) : std::string();
    if (wanted != nullptr && !sawWanted) {
      Fail(where, fmt::format("object '{}' has no component '{}'", path, wanted->name));
    }
    if (wanted != nullptr) {
      Fail(where, fmt::format("component '{}' on '{}' does not fit this field{}", wanted->name,
                              path, takesText));
    }
    Fail(where,
         fmt::format("object '{}' has no component that fits this field{}", path, takesText));
  }

  std::shared_ptr<Asset> AssetNamed(const std::string& name, const FieldInfo& field,
                                    const Where& where) const {
    // A missing resolver and a resolver that finds nothing end in the same error.
    std::shared_ptr<Asset> asset = resolver_ ? resolver_(name) : nullptr;
    if (!asset) Fail(where, fmt::format("no asset named '{}'", name));
    if (field.acceptsAsset && !field.acceptsAsset(*asset)) {
      Fail(where,
           fmt::format("asset '{}' is a {}, which does not fit this field", name, asset->kind()));
    }
    return asset;
  }

  Engine& engine_;
  const SceneReader::AssetResolver& resolver_;
  std::string_view source_;
  // Not owned. Kept in document order, which Resolve relies on to pick the first of several roots
  // with the same name.
  std::vector<SceneObject*> tops_;
  std::vector<PendingComponent> pending_;
};

}  // namespace

SceneReader::SceneReader(Engine& engine, AssetResolver resolver)
    : engine_(engine), resolver_(std::move(resolver)) {}

SceneContents SceneReader::ReadScene(std::string_view json, std::string_view source) const {
  // Each call makes a new Reading, so references cannot reach objects of a document read earlier.
  return Reading(engine_, resolver_, source).Scene(json);
}

std::unique_ptr<SceneObject> SceneReader::ReadTemplate(std::string_view json,
                                                       std::string_view source) const {
  return Reading(engine_, resolver_, source).Template(json);
}

}  // namespace engine
