/*
 * Keeps settings as one JSON tree, layers key=value overrides on top and answers typed lookups by
 * dotted key. Load parses the text and passes it to FromJson, which refuses a root that is not an
 * object before the tree is wrapped. Override writes into the tree and records the key it set. The
 * typed getters go through Find, and on a mismatch ThrowWrongType asks SourceOf to search that
 * record, so the error names the override or the original source.
 */
#include "platform/core/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "platform/core/json_read.h"

namespace engine {
namespace {

// Splits "a.b.c" into its segments; nullopt when the key or any segment is empty.
std::optional<std::vector<std::string>> SplitKey(std::string_view key) {
  std::vector<std::string> segments;
  while (true) {
    const size_t dot = key.find('.');
    // Without a dot, substr(0, npos) takes the whole rest. "a." yields "a", then an empty rest,
    // which is refused on the next pass.
    const std::string_view segment = key.substr(0, dot);
    if (segment.empty()) return std::nullopt;
    segments.emplace_back(segment);
    if (dot == std::string_view::npos) return segments;
    key.remove_prefix(dot + 1);
  }
}

}  // namespace

Settings::Settings(nlohmann::json root, std::string source)
    : root_(std::make_shared<nlohmann::json>(std::move(root))), source_(std::move(source)) {}

Settings Settings::Load(const std::filesystem::path& file) {
  const std::string name = file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SettingsError(fmt::format("{}: cannot open settings file", name));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // An empty file sets only the fail bit of buffer, so it passes this check and goes to the
  // parser.
  if (in.bad()) throw SettingsError(fmt::format("{}: cannot read settings file", name));
  const std::string text = std::move(buffer).str();

  JsonReadError error;
  std::optional<nlohmann::json> root = ReadJson(text, error);
  if (!root) {
    throw SettingsError(error.offset ? fmt::format("{}:{}", name, error.Located(text))
                                     : fmt::format("{}: {}", name, error.what));
  }
  return FromJson(std::move(*root), name);
}

Settings Settings::FromJson(nlohmann::json root, std::string source) {
  // Override indexes the root by key without checking its type, so it relies on this.
  if (!root.is_object()) {
    throw SettingsError(fmt::format("{}: settings must be a JSON object", source));
  }
  return Settings(std::move(root), std::move(source));
}

void Settings::Override(std::string_view assignment) {
  const size_t equals = assignment.find('=');
  if (equals == std::string_view::npos) {
    throw SettingsError(
        fmt::format("{}: override '{}' must have the form key=value", source_, assignment));
  }
  // Later '=' signs belong to the value: "a=b=c" sets "a" to "b=c".
  const std::string_view key = assignment.substr(0, equals);
  const std::string_view text = assignment.substr(equals + 1);
  const auto segments = SplitKey(key);
  if (!segments) {
    throw SettingsError(fmt::format("{}: override '{}' has an empty key", source_, assignment));
  }

  JsonReadError notJson;
  // A parse failure is not an error here, so notJson is ignored. A string that looks like JSON
  // needs quotes: 12 becomes a number, "12" a string.
  nlohmann::json value = ReadJson(text, notJson).value_or(nlohmann::json(std::string(text)));

  // Copies of these settings share the tree until one of them changes it.
  if (root_.use_count() > 1) root_ = std::make_shared<nlohmann::json>(*root_);
  // Taken after the copy above, or the writes would reach the tree other copies still share.
  nlohmann::json* node = root_.get();
  std::string walked;
  // Stops before the last segment: for "a.b.c", node ends on the object at "a.b".
  for (size_t i = 0; i + 1 < segments->size(); ++i) {
    const std::string& segment = (*segments)[i];
    walked += (i == 0 ? "" : ".") + segment;
    // Indexing inserts null for a missing key, so missing and explicit null both become an object.
    nlohmann::json& child = (*node)[segment];
    if (child.is_null()) child = nlohmann::json::object();
    // Below a newly created object everything is missing too, so this can only throw before any
    // value has changed.
    if (!child.is_object()) {
      throw SettingsError(
          fmt::format("{}: cannot set '{}': key '{}' is not an object", source_, key, walked));
    }
    node = &child;
  }
  (*node)[segments->back()] = std::move(value);
  // Recorded only after the write, so a refused override is never named as a source.
  overridden_.push_back(*segments);
}

std::string Settings::SourceOf(std::string_view dottedKey) const {
  const auto segments = SplitKey(dottedKey);
  if (segments) {
    // Newest first, since a later override replaces what an earlier one set.
    for (auto it = overridden_.rbegin(); it != overridden_.rend(); ++it) {
      // The size test must come first, as std::equal reads that many segments of the key. An
      // override of "window" covers "window.title", but not the reverse.
      if (it->size() <= segments->size() && std::equal(it->begin(), it->end(), segments->begin())) {
        std::string key;
        for (const std::string& segment : *it) key += (key.empty() ? "" : ".") + segment;
        return "--set " + key;
      }
    }
  }
  return source_;
}

const nlohmann::json* Settings::Find(std::string_view dottedKey) const {
  const auto segments = SplitKey(dottedKey);
  if (!segments) return nullptr;
  const nlohmann::json* node = root_.get();
  for (const std::string& segment : *segments) {
    // Arrays end the walk too, so "list.0" finds nothing.
    if (!node->is_object()) return nullptr;
    const auto it = node->find(segment);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  // Points into the tree, and may point to a JSON null, which the getters check for separately.
  return node;
}

std::string Settings::GetString(std::string_view key, std::string_view def) const {
  const nlohmann::json* value = Find(key);
  if (!value || value->is_null()) return std::string(def);
  if (!value->is_string()) ThrowWrongType(key, "a string");
  return value->get<std::string>();
}

std::int64_t Settings::GetInt(std::string_view key, std::int64_t def) const {
  const nlohmann::json* value = Find(key);
  if (!value || value->is_null()) return def;
  // Must precede the integer test, which also accepts unsigned values: 9223372036854775808 would
  // otherwise wrap to a negative number.
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      ThrowWrongType(key, "an integer in the 64-bit range");
    }
    return static_cast<std::int64_t>(number);
  }
  if (!value->is_number_integer()) ThrowWrongType(key, "an integer");
  return value->get<std::int64_t>();
}

double Settings::GetDouble(std::string_view key, double def) const {
  const nlohmann::json* value = Find(key);
  if (!value || value->is_null()) return def;
  if (!value->is_number()) ThrowWrongType(key, "a number");
  return value->get<double>();
}

bool Settings::GetBool(std::string_view key, bool def) const {
  const nlohmann::json* value = Find(key);
  if (!value || value->is_null()) return def;
  if (!value->is_boolean()) ThrowWrongType(key, "true or false");
  return value->get<bool>();
}

std::vector<std::string> Settings::GetStringList(std::string_view key) const {
  const nlohmann::json* value = Find(key);
  if (!value || value->is_null()) return {};
  // An empty array passes and gives an empty list; one item of another type refuses the whole
  // list.
  const bool allStrings =
      value->is_array() &&
      std::all_of(value->begin(), value->end(), [](const auto& item) { return item.is_string(); });
  if (!allStrings) ThrowWrongType(key, "a list of strings");
  return value->get<std::vector<std::string>>();
}

void Settings::ThrowWrongType(std::string_view key, std::string_view expected) const {
  throw SettingsError(fmt::format("{}: key '{}' must be {}", SourceOf(key), key, expected));
}

}  // namespace engine
