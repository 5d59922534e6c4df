#pragma once

#include "platform/core/component.h"

class LuaManager;

namespace Com::Zq::Pushfield {

// On a garbage zone: a body with a CoinItem entering it calls the script function
// "CatchGarbage" with that CoinItem; other bodies are ignored.
class GarbageCatcher : public engine::Component {
 public:
  ::LuaManager* LuaManager = nullptr;

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace Com::Zq::Pushfield
