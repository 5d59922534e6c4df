/*
 * Latches a one-way atomic flag; repeated Init calls change nothing.
 */
#include "services/attribution_helper.h"

void AttributionHelper::Init() {
  initialized_.store(true);
}

bool AttributionHelper::initialized() {
  return initialized_.load();
}
