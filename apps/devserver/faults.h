#pragma once

// Decides which QA faults apply to a request. Rules match the request path (without the query)
// with a glob: '*' matches any run of characters, '/' included, and '?' matches one character.
// When several rules match, their effects add up: the delays are summed, the first rule that
// still has failures to hand out fails the request, and the smallest dropAfterBytes wins.

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "apps/devserver/config.h"

namespace devserver {

bool GlobMatch(std::string_view pattern, std::string_view text);

// What the faults ask of one request.
struct FaultEffects {
  int delayMs = 0;
  std::optional<int> failStatus;  // answer with this status and nothing else
  std::optional<long long> dropAfterBytes;
  bool ignoreRange = false;
  VersionAnswer versionAnswer = VersionAnswer::kNormal;
};

class FaultTable {
 public:
  explicit FaultTable(std::vector<Fault> rules);

  // The effects for a request to `path`. Each call counts as one request for failFirst.
  FaultEffects ForRequest(std::string_view path);

 private:
  std::vector<Fault> rules_;
  std::mutex mutex_;  // guards failuresLeft_: requests arrive on several threads
  std::vector<int> failuresLeft_;
};

}  // namespace devserver
