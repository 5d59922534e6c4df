/*
 * Registers the bonus-game widgets and the digit reels, one Describe chain per class. Plain fields
 * are bound by member pointer and taken over by a template copy, while those followed by NotCopied
 * start from the class defaults in the copy. The wheel's curve is the one entry that goes through
 * a getter and a setter, because it is exchanged as numbers and not as a curve object.
 */
#include "platform/core/class_builder.h"
#include "platform/render/material.h"
#include "platform/ui/scratch_card.h"
#include "platform/ui/scratch_card_manager.h"
#include "script/lua_manager.h"
#include "table/card_turn_over.h"
#include "table/curve_move_test.h"
#include "table/num_manager.h"
#include "table/pushfield_scratch_card.h"
#include "table/slots.h"
#include "table/table_classes.h"
#include "table/wheel_rotator.h"

// The bonus-game widgets and the digit reels. Run-time state is left out of template copies.
void RegisterTableMiniGameClasses(engine::ClassRegistry& registry) {
  using Com::Zq::Pushfield::DigitReel;
  using Com::Zq::Pushfield::NumManager;

  engine::Describe<DigitReel>(registry, "Com.Zq.Pushfield.DigitReel", "Component")
      .Field("material", &DigitReel::material)
      .Field("result", &DigitReel::result)
      .Field("time", &DigitReel::time)
      .Field("ease", &DigitReel::ease);
  // The easing is named "Ease" here but "ease" on DigitReel, and the two strings are not
  // interchangeable in scene data.
  engine::Describe<NumManager>(registry, "Com.Zq.Pushfield.NumManager", "Component")
      .Field("round", &NumManager::round)
      .Field("move", &NumManager::move)
      .Field("result", &NumManager::result)
      .Field("time", &NumManager::time)
      .Field("Ease", &NumManager::Ease);

  // NotCopied covers only ActionIndex, the field just before it; the materials and times are
  // copied.
  engine::Describe<Slots>(registry, "Slots", "Component")
      .Field("Ease", &Slots::Ease)
      .Field("Materials", &Slots::Materials)
      .Field("BaseTime", &Slots::BaseTime)
      .Field("IntervalTime", &Slots::IntervalTime)
      .Field("ActionIndex", &Slots::ActionIndex)
      .NotCopied();
  // The curve is a flat list with four numbers per key, so three keys read and write as twelve
  // numbers. The wheel part fields are copied but totalPart is not, since Spin sets it from its
  // own argument at each start. The two handlers and isRotating are not described, so this entry
  // gives scene data no way to set them.
  engine::Describe<WheelRotator>(registry, "WheelRotator", "Component")
      .Field("speedMultiplier", &WheelRotator::speedMultiplier)
      .Property("slowDownCurve", &WheelRotator::slowDownCurveKeys,
                &WheelRotator::SetSlowDownCurveKeys)
      .Field("time", &WheelRotator::time)
      .Field("Clockwise", &WheelRotator::Clockwise)
      .Field("wheelTotalPart", &WheelRotator::wheelTotalPart)
      .Field("wheelStartPart", &WheelRotator::wheelStartPart)
      .Field("wheelStopPart", &WheelRotator::wheelStopPart)
      .Field("totalPart", &WheelRotator::totalPart)
      .NotCopied();
  engine::Describe<CardTurnOver>(registry, "CardTurnOver", "Component")
      .Field("mFront", &CardTurnOver::mFront)
      .Field("mBack", &CardTurnOver::mBack)
      .Field("mCardState", &CardTurnOver::mCardState)
      .Field("mTime", &CardTurnOver::mTime);
  // Three fields stay out of copies: currentProgress, isComplete and isCostTicket. A card made
  // from a template starts with the class defaults there, while CardName, Complete and
  // CostTicketProgress come from the template.
  engine::Describe<PushfieldScratchCard>(registry, "PushfieldScratchCard", "Component")
      .Field("ScratchCardManager", &PushfieldScratchCard::ScratchCardManager)
      .Field("ScratchCard", &PushfieldScratchCard::ScratchCard)
      .Field("CardProgress", &PushfieldScratchCard::CardProgress)
      .Field("LuaManager", &PushfieldScratchCard::LuaManager)
      .Field("currentProgress", &PushfieldScratchCard::currentProgress)
      .NotCopied()
      .Field("CardName", &PushfieldScratchCard::CardName)
      .Field("Complete", &PushfieldScratchCard::Complete)
      .Field("CostTicketProgress", &PushfieldScratchCard::CostTicketProgress)
      .Field("isComplete", &PushfieldScratchCard::isComplete)
      .NotCopied()
      .Field("isCostTicket", &PushfieldScratchCard::isCostTicket)
      .NotCopied();
  engine::Describe<CurveMoveTest>(registry, "CurveMoveTest", "Component")
      .Field("time", &CurveMoveTest::time)
      .Field("waveCnt", &CurveMoveTest::waveCnt)
      .Field("interval", &CurveMoveTest::interval)
      .Field("target", &CurveMoveTest::target)
      .Field("coinTemplate", &CurveMoveTest::coinTemplate);
}
