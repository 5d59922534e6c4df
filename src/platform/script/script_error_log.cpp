#include "platform/script/script_error_log.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/log.h"

#define ENGINE_LOG_DOMAIN "script"

namespace engine {

namespace {
constexpr std::string_view kTrace = "\nstack traceback:";
constexpr std::string_view kOthers = "(further distinct script errors)";
}  // namespace

void ScriptErrorLog::Report(std::string_view message) {
  const std::size_t at = message.find(kTrace);
  const std::string_view text = message.substr(0, at);
  const std::string_view trace =
      at == std::string_view::npos ? std::string_view() : message.substr(at + 1);
  const double now = engine_.time().realtimeSinceStartup();
  ++total_;

  std::string key(text);
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (entries_.size() >= kMaxDistinct) key = kOthers;
    it = entries_.try_emplace(key, Entry{0, 0, 0.0, entries_.size()}).first;
    if (it->second.count == 0) {
      it->second.count = 1;
      it->second.loggedAt = now;
      engine_.log().Write(LogLevel::Error, ENGINE_LOG_DOMAIN, text, trace);
      return;
    }
  }
  Entry& e = it->second;
  ++e.count;
  ++e.unlogged;
  if (now - e.loggedAt < kInterval) return;
  const std::string line = fmt::format("{} ({} more {} in the last {:.1f} s)", text, e.unlogged,
                                       e.unlogged == 1 ? "time" : "times", now - e.loggedAt);
  e.unlogged = 0;
  e.loggedAt = now;
  engine_.log().Write(LogLevel::Error, ENGINE_LOG_DOMAIN, line, trace);
}

std::vector<ScriptErrorLog::Seen> ScriptErrorLog::Distinct() const {
  std::vector<std::pair<const std::string*, const Entry*>> all;
  all.reserve(entries_.size());
  for (const auto& [message, entry] : entries_) all.emplace_back(&message, &entry);
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    if (a.second->count != b.second->count) return a.second->count > b.second->count;
    return a.second->order < b.second->order;
  });
  std::vector<Seen> out;
  out.reserve(all.size());
  for (const auto& [message, entry] : all) out.push_back(Seen{*message, entry->count});
  return out;
}

std::string ScriptErrorLog::Summary() const {
  if (total_ == 0) return {};
  const std::vector<Seen> seen = Distinct();
  std::string out = fmt::format("script errors: {} distinct, {} in all", seen.size(), total_);
  for (const Seen& s : seen) {
    // One line each: the first line of a multi-line message.
    out += fmt::format("\n  {} x {}", s.count,
                       std::string_view(s.message).substr(0, s.message.find('\n')));
  }
  return out;
}

}  // namespace engine
