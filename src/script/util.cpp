#include "script/util.h"

bool Util::CheckEnvironment() {
  return true;
}
