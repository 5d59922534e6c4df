#include "services/sdk_util.h"

void SdkUtil::InitHelpDesk() {
  helpDeskStarted_.store(true);
}

bool SdkUtil::helpDeskStarted() {
  return helpDeskStarted_.load();
}

void SdkUtil::ShowFAQs() {
  // Nothing to open until the help desk itself arrives.
}
