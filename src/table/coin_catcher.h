#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/routine.h"

class LuaManager;

namespace engine {
class Animator;
}

namespace Com::Zq::Pushfield {

class CoinItem;

// On a catch zone's trigger volume: reports caught bodies and plays the zone's slot spins.
//
// A body entering the zone becomes the remembered coin (none when it has no CoinItem, which
// ends the entry there); the coin's Catcher is set to the zone's object name, the zone named
// "ShouJiCaoCatcher" calls the script function "RollSlots" (no arguments) first, then
// "CoinCatch" is called with the coin.
//
// Spins: scripts queue them with AddSlotsCount. While spins wait and none is playing, the frame
// time adds up in `time`; at kSpinDelay a spin starts: "SlotMachineTurns" is called with `roll`
// and the remembered coin and its first result kept as text (empty when the function is
// missing or answers nothing), the eight light animators get their parameter set, and
// kSpinLength later the parameters are cleared, "PlaySlotsEffect" is called with the kept text
// and the spin leaves the queue. Each zone has its own queue.
//
// The animators are found by scene tag when the component awakes; the script host and `roll`
// (the slot display on the object tagged "Slots") when it starts. The remembered coin is held
// by instance id, so a coin destroyed since it entered is passed on as none.
class CoinCatcher : public engine::Component {
 public:
  static constexpr float kSpinDelay = 1.0f;
  static constexpr double kSpinLength = 3.5;

  // The slot display component of the object tagged "Slots": its component described as
  // "Slots" (or as a dotted name ending in ".Slots"); null when there is none.
  engine::Component* roll = nullptr;
  ::LuaManager* LuaManager = nullptr;
  int slotsCount = 0;
  bool isRuning = false;
  float time = 0.0f;

  engine::Animator* anim = nullptr;           // "Jackpot", "isStart"
  engine::Animator* aniXX = nullptr;          // "xx", "isStart"
  engine::Animator* aniXXA = nullptr;         // "xxA", "isStart"
  engine::Animator* aniDeng = nullptr;        // "zhuanji", "isStart"
  engine::Animator* aniPoint = nullptr;       // "potlight", "isStart"
  engine::Animator* amiSlotsPoint = nullptr;  // "shoujicaocatch", "isPlay"
  engine::Animator* aniEdgeL = nullptr;       // "edgeL", "isStart"
  engine::Animator* aniEdgeR = nullptr;       // "edgeR", "isStart"

  void AddSlotsCount() { ++slotsCount; }
  // The CoinItem of the last body that entered; null when it had none or is gone.
  CoinItem* coinItem() const;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  void SetLights(bool on);
  engine::Routine FinishSpin(std::string effect);

  int coinItemId_ = 0;
};

}  // namespace Com::Zq::Pushfield
