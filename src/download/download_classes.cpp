/*
 * Registers both download components with a registry at most once, since finding DownloadManager
 * already there skips the pair.
 */
#include "download/download_classes.h"

#include "download/assets_manager.h"
#include "download/download_manager.h"
#include "platform/core/class_builder.h"

void RegisterDownloadClasses(engine::ClassRegistry& registry) {
  if (registry.Find<DownloadManager>() != nullptr) return;
  engine::Describe<DownloadManager>(registry, "DownloadManager", "Component");
  engine::Describe<AssetsManager>(registry, "AssetsManager", "Component");
}
