#pragma once

#include <memory>

#include "platform/assets/asset_bundle.h"

// One loaded bundle as the resource manager keeps it: the engine's open bundle and how many
// holders it has (the load that read it, and each loaded bundle that depends on it).
class AssetBundleInfo {
 public:
  explicit AssetBundleInfo(std::unique_ptr<engine::AssetBundle> bundle)
      : m_AssetBundle(std::move(bundle)) {}

  void IncreaseRefCnt() { ++m_referencedCount; }
  void DecreaseRefCnt() { --m_referencedCount; }
  bool CanRelease() const { return m_referencedCount == 0; }

  std::unique_ptr<engine::AssetBundle> m_AssetBundle;
  int m_referencedCount = 0;
};
