/*
 * Turns scratching progress into two script calls, each guarded by its own flag. Start hands out
 * the UI camera and clears the flags; from then on Update polls the tracker and compares its value
 * with the two thresholds. The switches meant for scripts act on a card directly or through the
 * manager, and do nothing when that reference is empty.
 */
#include "table/pushfield_scratch_card.h"

#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "platform/ui/scratch_card.h"
#include "platform/ui/scratch_card_manager.h"
#include "script/lua_manager.h"
#include "script/util.h"
#include "table/script_host_lookup.h"

void PushfieldScratchCard::Start() {
  engine::Engine& e = engine();
  engine::SceneObject* holder = e.Find("Camera_UI");
  engine::Camera* camera = holder != nullptr ? holder->GetComponent<engine::Camera>() : nullptr;
  if (engine::ScratchCardManager* manager = ScratchCardManager.get()) manager->SetCamera(camera);
  if (engine::ScratchCard* card = ScratchCard.get()) card->camera = camera;
  // A host assigned beforehand is kept; the lookup runs only for a null pointer.
  if (LuaManager == nullptr) LuaManager = Com::Zq::Pushfield::FindScriptHost(e);
  isComplete = false;
  isCostTicket = false;
}

void PushfieldScratchCard::Update() {
  const engine::EraseProgressTracker* tracker = CardProgress.get();
  // With no tracker, currentProgress keeps its last value and neither call is made.
  if (tracker == nullptr) return;
  currentProgress = tracker->GetProgress();
  if (!isCostTicket && currentProgress >= CostTicketProgress) {
    Util::CallMethod(engine(), "ScratchCardCtrl", "CostTicket", {});
    isCostTicket = true;
  }
  // With the default thresholds, a jump from 0.05 to 0.85 passes this test in the same frame as
  // the ticket test.
  if (!isComplete && currentProgress >= Complete) {
    Util::CallMethod(engine(), "ScratchCardCtrl", "ScratchCardProgress", {engine::Value(CardName)});
    isComplete = true;
  }
}

void PushfieldScratchCard::CanScratch(bool enabled) {
  if (engine::ScratchCard* card = ScratchCard.get()) card->SetInputEnabled(enabled);
}

void PushfieldScratchCard::EnableScript(bool enabled) {
  engine::ScratchCardManager* manager = ScratchCardManager.get();
  if (engine::ScratchCard* card = manager != nullptr ? manager->card() : nullptr) {
    card->SetInputEnabled(enabled);
  }
}

void PushfieldScratchCard::Reset() {
  engine::ScratchCardManager* manager = ScratchCardManager.get();
  if (engine::ScratchCard* card = manager != nullptr ? manager->card() : nullptr) {
    card->ResetCover();
  }
}
