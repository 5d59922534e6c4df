/*
 * Resolves the data path once, when the component starts, and stores the same value in three
 * strings for others to read.
 */
#include "table/pushfield_helper.h"

#define ENGINE_LOG_DOMAIN "table"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "script/util.h"

namespace Com::Zq::Pushfield {

void PushfieldHelper::Start() {
  coinDataPath = Util::DataPath(engine());
  playerDataPath = coinDataPath;
  dataRoot = coinDataPath;
  ENGINE_LOG_ERROR(engine().log(), "{}", coinDataPath);
}

}  // namespace Com::Zq::Pushfield
