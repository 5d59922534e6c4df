#pragma once

#include <string>

#include "platform/core/component.h"

namespace Com::Zq::Pushfield {

// Where the table keeps its data. When it starts, all three paths are set to the data path
// (Util::DataPath) and coinDataPath is written to the log at error level, so it shows in every
// build's log.
class PushfieldHelper : public engine::Component {
 public:
  std::string coinDataPath;
  std::string playerDataPath;
  std::string dataRoot;

  // True in a 64-bit process.
  static bool IsAndroid64bit() { return sizeof(void*) == 8; }

  void Start() override;
};

}  // namespace Com::Zq::Pushfield
