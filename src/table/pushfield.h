#pragma once

#include <string>

#include "common/zq_singleton.h"

namespace Com::Zq::Pushfield {

// The table's scene singleton, made on first use when the scenes hold none. It carries its
// name only.
class Pushfield : public Com::Zq::Utils::Singleton<Pushfield> {
 public:
  std::string name = "Pushfield";
};

}  // namespace Com::Zq::Pushfield
