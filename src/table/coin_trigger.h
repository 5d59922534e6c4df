#pragma once

#include <string>
#include <string_view>

#include "platform/core/component.h"

class LuaManager;

namespace Com::Zq::Pushfield {

// On a trigger volume: a body whose scene object carries TriggerTag entering the volume calls
// the script function EnterFunctionName with the entering collider. Leaving reports nothing.
//
// EnterFunctionName comes from scene data, so it must be a plain global function name (a Lua
// identifier); a name that reaches into tables ("os.exit") is refused with one error line and
// the volume reports nothing. An empty name reports nothing.
class CoinTrigger : public engine::Component {
 public:
  std::string EnterFunctionName = "CoinEnterAreaA";
  std::string TriggerTag = "CoinTrigger";

  // True for a name the volume may call: letters, digits and '_', not starting with a digit.
  static bool IsPlainFunctionName(std::string_view name);

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  ::LuaManager* luaManager_ = nullptr;
  bool refusedLogged_ = false;
};

}  // namespace Com::Zq::Pushfield
