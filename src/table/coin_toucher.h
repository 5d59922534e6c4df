#pragma once

#include "platform/core/component.h"

class LuaManager;

namespace Com::Zq::Pushfield {

// Turns presses on the table's touch areas into calls of the script function "CoinTouch".
//
// Every frame in which the primary button ("Fire1") went down: unless the pointer is over a UI
// element (asked with touch 0's finger on Android and iPhone, with the mouse pointer
// elsewhere), a ray from the main camera through the pointer, at most kTouchDistance long, is
// cast against the physics layer "TouchClickArea" only. A hit on a collider tagged
// "TouchClickArea" calls "CoinTouch" with the hit record, a table with the fields point,
// normal, distance, collider, body (nil for a static collider) and transform.
class CoinToucher : public engine::Component {
 public:
  static constexpr float kTouchDistance = 40.0f;

  ::LuaManager* LuaManager = nullptr;

  void Start() override;
  void Update() override;

 private:
  bool PointerOverUi() const;
};

}  // namespace Com::Zq::Pushfield
