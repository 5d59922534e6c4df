/*
 * Flips one atomic flag both ways, so initialising again after Destroy works.
 */
#include "services/cloud_services_helper.h"

void CloudServicesHelper::CloudServicesInitAsync() {
  inited_.store(true);
}

bool CloudServicesHelper::IsCloudServicesInited() {
  return inited_.load();
}

void CloudServicesHelper::Destroy() {
  inited_.store(false);
}
