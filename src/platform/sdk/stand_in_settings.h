#pragma once

// What the desktop stand-ins of the vendor SDKs read from the settings: how long an answer
// takes, and the outcomes their calls give in turn (the last one repeats). A bad value is a
// SettingsError that names the key and where it was set.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/settings.h"

namespace engine::stand_in {

// Seconds at `key` (`def` when it is missing): a finite number, at least 0, or above 0 when
// `positive`.
double ReadSeconds(const Settings& settings, const std::string& key, double def,
                   bool positive = false);

// The list of outcomes at `key` (`def` when it is missing or empty); no entry may be empty, and
// each must be one of `allowed` unless `allowed` is empty.
std::vector<std::string> ReadOutcomes(const Settings& settings, const std::string& key,
                                      std::vector<std::string> def,
                                      const std::vector<std::string>& allowed);

// The outcome of the next call: entry `cursor` of `list`, or its last entry once the list is
// used up; `cursor` moves on. `list` is not empty.
const std::string& NextOutcome(const std::vector<std::string>& list, std::size_t& cursor);

}  // namespace engine::stand_in
