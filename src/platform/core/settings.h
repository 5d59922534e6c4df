#pragma once

// The settings file: build settings shipped with the content as settings.json, which the command
// line can override with "--set key=value".
//
// Keys are dotted paths into nested objects: "physics.gravity" is root["physics"]["gravity"].
// A key whose value is JSON null counts as not set, so a getter returns its default for it.
//
// The tree is a plain nlohmann::json, so object keys are kept sorted rather than in file order.
// Nothing reads settings in order, and the plain type is what the rest of the engine passes
// around.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Thrown for an unreadable or malformed settings file, a malformed override and a value of the
// wrong type. The message starts with the source (the file path, or the name given to FromJson)
// and is meant to be shown to the person running the shell as it is.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Settings {
 public:
  // Reads and parses a settings file. Throws SettingsError:
  //   "<file>: cannot open settings file"
  //   "<file>:<line>:<column>: <what>" for a JSON syntax error (both numbers 1-based) and for
  //     arrays and objects nested deeper than kMaxJsonDepth (json_read.h)
  //   "<file>: number overflow parsing '<number>'" for a number too large for a double
  //   "<file>: settings must be a JSON object" when the top level is something else
  static Settings Load(const std::filesystem::path& file);
  // Wraps an already parsed tree; `source` names it in error messages. Throws SettingsError
  // when the root is not an object.
  static Settings FromJson(nlohmann::json root, std::string source);

  // Applies one "key=value" assignment. The key is split at the first '=' and may be dotted;
  // missing objects on the way are created. The value is taken as JSON when it parses as JSON
  // (numbers, true/false, null, arrays, objects, "quoted strings"), otherwise as a plain string,
  // so `name=coins` and `name="coins"` both set the string "coins". Throws SettingsError for an
  // assignment without '=', an empty key or key segment, or a path that runs through a value
  // that is not an object.
  void Override(std::string_view assignment);

  // The value at a dotted key, or nullptr when any part of the path is missing.
  const nlohmann::json* Find(std::string_view dottedKey) const;

  // Typed getters: the default when the key is missing (or null); SettingsError naming the
  // source (SourceOf the key) and the key when the value has another type, e.g.
  //   "settings.json: key 'window.title' must be a string".
  std::string GetString(std::string_view key, std::string_view def = {}) const;
  // Accepts integral JSON numbers that fit in int64; 2.0 or 2.5 are not integers.
  std::int64_t GetInt(std::string_view key, std::int64_t def = 0) const;
  // Accepts any JSON number, integers included.
  double GetDouble(std::string_view key, double def = 0.0) const;
  bool GetBool(std::string_view key, bool def = false) const;
  // An array of strings; empty when the key is missing.
  std::vector<std::string> GetStringList(std::string_view key) const;

  const nlohmann::json& root() const { return *root_; }
  const std::string& source() const { return source_; }
  // Where the value at a dotted key came from, to start an error message with: "--set <k>" for
  // the last override whose key <k> is the key or a group above it, else source(). The override's
  // value is left out, since it may be a key.
  std::string SourceOf(std::string_view dottedKey) const;

 private:
  Settings(nlohmann::json root, std::string source);

  [[noreturn]] void ThrowWrongType(std::string_view key, std::string_view expected) const;

  // Shared by copies (the shell hands the settings to its services), so that a copy never
  // walks the whole tree; Override gives a copy its own tree first.
  std::shared_ptr<nlohmann::json> root_;
  std::string source_;
  // The keys of the overrides applied, in order, each split into its segments.
  std::vector<std::vector<std::string>> overridden_;
};

}  // namespace engine
