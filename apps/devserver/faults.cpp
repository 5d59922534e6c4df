/*
 * Matches request paths against glob rules and merges the matching ones into one FaultEffects.
 * ForRequest visits rules_ in order with failuresLeft_ as a parallel array of remaining failures,
 * holding the mutex for the whole pass so that no failure is handed out twice.
 */
#include "apps/devserver/faults.h"

#include <algorithm>

namespace devserver {

bool GlobMatch(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point: the position after the last '*'.
  std::size_t p = 0, t = 0;
  std::size_t starPattern = std::string_view::npos, starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starText = t;
    } else if (starPattern != std::string_view::npos) {
      // Lets the last '*' take one more character and retries: "*.zip" on "a.zip.zip" first fits
      // at index 1, and then at index 5.
      p = starPattern + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

FaultTable::FaultTable(std::vector<Fault> rules) : rules_(std::move(rules)) {
  failuresLeft_.reserve(rules_.size());
  for (const Fault& rule : rules_) failuresLeft_.push_back(rule.failFirst);
}

FaultEffects FaultTable::ForRequest(std::string_view path) {
  FaultEffects effects;
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    const Fault& rule = rules_[i];
    if (!GlobMatch(rule.path, path)) continue;
    effects.delayMs += rule.delayMs;
    // Only one rule pays per request: two matching rules with failFirst 1 fail two requests in a
    // row.
    if (!effects.failStatus && failuresLeft_[i] > 0) {
      --failuresLeft_[i];
      effects.failStatus = rule.status;
    }
    if (rule.dropAfterBytes) {
      effects.dropAfterBytes =
          std::min(effects.dropAfterBytes.value_or(*rule.dropAfterBytes), *rule.dropAfterBytes);
    }
    effects.ignoreRange = effects.ignoreRange || rule.ignoreRange;
    // The last matching rule that changes the answer wins.
    if (rule.versionAnswer != VersionAnswer::kNormal) effects.versionAnswer = rule.versionAnswer;
  }
  return effects;
}

}  // namespace devserver
