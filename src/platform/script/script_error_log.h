#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class Engine;

// The engine log's door for script errors, an engine service (engine.Service<ScriptErrorLog>())
// shared by every Lua state of the engine. It keeps a failing script from flooding the log: the
// first report of an error is logged in full (message and traceback); the same error again
// within a second of real time is only counted, and the first report after that second is logged
// once more with the count ("... (12 more times in the last 1.0 s)"). A listener that fails every
// frame therefore costs one line a second, not sixty.
//
// Errors are the same when their message (the text before the traceback) is. It also keeps the
// count of every distinct error for the summary at exit; past kMaxDistinct distinct messages,
// further new ones are counted together.
class ScriptErrorLog {
 public:
  static constexpr std::size_t kMaxDistinct = 256;
  static constexpr double kInterval = 1.0;  // seconds of real time between lines of one error

  explicit ScriptErrorLog(Engine& engine) : engine_(engine) {}

  // `message` may end in "\nstack traceback:..." (the part logged as its trace).
  void Report(std::string_view message);

  struct Seen {
    std::string message;
    std::uint64_t count = 0;
  };
  // Every distinct error seen, most frequent first (ties: first seen first).
  std::vector<Seen> Distinct() const;
  std::uint64_t total() const { return total_; }
  // "script errors: 2 distinct, 181 in all" and one indented "<count> x <message>" line each;
  // empty when there was none.
  std::string Summary() const;

 private:
  struct Entry {
    std::uint64_t count = 0;
    std::uint64_t unlogged = 0;  // reports since the last line
    double loggedAt = 0.0;
    std::size_t order = 0;
  };

  Engine& engine_;
  std::unordered_map<std::string, Entry> entries_;
  std::uint64_t total_ = 0;
};

}  // namespace engine
