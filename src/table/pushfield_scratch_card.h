#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/ui/scratch_card.h"
#include "platform/ui/scratch_card_manager.h"

class LuaManager;

// The table's scratch card: watches how much of a scratch card is scratched away and tells the
// scripts, through "ScratchCardCtrl.CostTicket" (no arguments) and
// "ScratchCardCtrl.ScratchCardProgress" (CardName).
//
// - When it starts, the manager and the card get the camera of the object named "Camera_UI"
//   (none when there is no such object), the script host is found and both flags are cleared.
// - Every frame currentProgress = CardProgress's progress; then, when the ticket is not
//   charged yet and the progress reaches CostTicketProgress, CostTicket is called and
//   isCostTicket set; then, when the card is not complete yet and the progress reaches
//   Complete, ScratchCardProgress is called and isComplete set. So one frame that takes the
//   progress past both calls them both, CostTicket first. Each call happens once per card until
//   the scripts clear its flag.
// - CanScratch(b) switches scratching on the card it refers to (ScratchCard); EnableScript(b)
//   does the same on the manager's card; Reset() covers the manager's card again and leaves the
//   flags as they are.
class PushfieldScratchCard : public engine::Component {
 public:
  engine::ObjectRef<engine::ScratchCardManager> ScratchCardManager;
  engine::ObjectRef<engine::ScratchCard> ScratchCard;
  engine::ObjectRef<engine::EraseProgressTracker> CardProgress;
  ::LuaManager* LuaManager = nullptr;
  float currentProgress = 0.0f;
  std::string CardName;
  float Complete = 0.8f;
  float CostTicketProgress = 0.1f;
  bool isComplete = false;
  bool isCostTicket = false;

  void CanScratch(bool enabled);
  void Reset();
  void EnableScript(bool enabled);

  void Start() override;
  void Update() override;
};
