#pragma once

// Reading JSON that comes from files and peers (settings, scenes, bundle indexes and manifests,
// mixers, server answers).
//
// The parser itself does not recurse, but much of what is done with a tree afterwards does, once
// per level: copying it (an ordered object copies its members when it grows while being
// parsed), comparing it, writing it out, walking it. A document nested deeper than
// kMaxJsonDepth is therefore refused while it is parsed, before any deep tree exists. Every
// failure of the library (syntax, a number too large for a double, the depth) ends as one
// JsonReadError; no exception of the library escapes ReadJson.
//
// The callback, when given, sees every parse event as the library's parser callback does and
// may throw to stop the parse (its exception passes through unchanged).

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Containers nested deeper than this are refused. Scenes, the deepest documents the shell
// reads, stay near 200 levels at their own limit of 100 nested objects.
inline constexpr int kMaxJsonDepth = 512;

struct JsonReadError {
  // What went wrong, without the library's prefix, e.g. "syntax error while parsing value -
  // unexpected end of input; expected '[', '{', or a literal", "number overflow parsing
  // '1e999'" or "arrays and objects are nested deeper than 512 levels".
  std::string what;
  // The offset of the byte the reader stopped at, when known.
  std::optional<std::size_t> offset;

  // "<line>:<column>: <what>" (both 1-based) when the offset is known, else `what`.
  std::string Located(std::string_view text) const;
};

namespace json_read_detail {

// Thrown by the depth check inside the parser callback and caught by ReadJson.
struct TooDeep {};

// The offset of the first '[' or '{' (outside strings) that opens level `depth` + 1.
std::optional<std::size_t> FindDepth(std::string_view text, int depth);

// The library's message without "[json.exception.x.n] " and "parse error at line l, column c: ".
std::string StripPrefix(std::string_view what);

}  // namespace json_read_detail

// Parses `text` as one JSON document. nullopt, with `error` set, when it is not one or is
// nested deeper than `maxDepth`.
template <class BasicJson = nlohmann::json>
std::optional<BasicJson> ReadJson(std::string_view text, JsonReadError& error,
                                  const typename BasicJson::parser_callback_t& callback = nullptr,
                                  int maxDepth = kMaxJsonDepth) {
  using Event = typename BasicJson::parse_event_t;
  // The depth the library gives is that of the enclosing containers: 0 at the top level.
  auto guard = [&](int depth, Event event, BasicJson& parsed) {
    if ((event == Event::object_start || event == Event::array_start) && depth >= maxDepth) {
      throw json_read_detail::TooDeep{};
    }
    return callback ? callback(depth, event, parsed) : true;
  };
  try {
    return BasicJson::parse(text.begin(), text.end(), guard);
  } catch (const json_read_detail::TooDeep&) {
    error.what =
        "arrays and objects are nested deeper than " + std::to_string(maxDepth) + " levels";
    error.offset = json_read_detail::FindDepth(text, maxDepth);
  } catch (const typename BasicJson::parse_error& e) {
    error.what = json_read_detail::StripPrefix(e.what());
    // e.byte counts the bytes read, up to and including the one that failed.
    error.offset = e.byte == 0 ? 0 : e.byte - 1;
  } catch (const typename BasicJson::exception& e) {
    error.what = json_read_detail::StripPrefix(e.what());
    error.offset.reset();
  }
  return std::nullopt;
}

}  // namespace engine
