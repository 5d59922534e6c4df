#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object_ref.h"

class LuaManager;

namespace engine {
class SceneObject;
}

namespace Com::Zq::Pushfield {

// Sits on every coin and item body of the table. Scripts fill and read its fields; the body
// itself reports one event: a coin being dropped (onPlatform cleared by the scripts) that
// touches the machine or a touch area calls the script function "DropCoinHit" with this
// component, once per contact that begins. The script host is found when the component starts
// and looked up again before reporting when the reference is missing.
class CoinItem : public engine::Component {
 public:
  std::string Id;          // kind identifier, the key of the table data's coin/item dictionary
  std::string IdentityId;  // per-body identifier, set by scripts
  engine::ObjectRef<engine::SceneObject> Go;  // held by instance id: none once destroyed
  int Ratio = 0;
  std::vector<int> TimerActions;  // timer handles the scripts keep for this body
  std::string Catcher;            // name of the catch zone that caught the body
  float Mass = 0.0f;
  float Size = 0.0f;
  float Height = 0.0f;
  ::LuaManager* LuaManager = nullptr;
  bool onPlatform = true;  // scripts clear it for a coin that is being dropped

  void Start() override;
  void OnCollisionEnter(const engine::Collision& contact) override;
};

}  // namespace Com::Zq::Pushfield
