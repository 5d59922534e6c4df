#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/meta/value.h"
#include "platform/script/script_function.h"

// The callback a shell caller gives a load: the loaded assets in the order of the names asked
// for, a null value for each name the bundle lacks. Template objects come as their root scene
// object, other assets as std::shared_ptr<engine::Asset>.
using LoadedAssetsCallback = std::function<void(const engine::ValueList&)>;

// One pending asset request for a bundle: what to load from it and whom to hand it to. Each
// callback is called at most once and cleared afterwards.
struct LoadAssetRequest {
  std::string assetType;  // the asset kind, as engine::AssetKindOf gives it
  std::vector<std::string> assetNames;
  engine::ScriptFunction luaFunc;  // called with the asset array as its only argument
  LoadedAssetsCallback sharpFunc;
};
