#pragma once

// The headless demo of the pusher table: with no player at the screen, random taps on the
// table's touch areas keep coins flowing.
//
// Once a scene with touch areas is live (objects tagged "TouchClickArea" with a box collider)
// and a main camera sees them, the demo taps `tapsPerSecond` times a second of game time: it
// picks a touch area and a point on the top face of its box (away from the edges), finds where
// the main camera shows that point and injects a press and its release there through the
// engine's input service. The press then takes the game's own way: the table's touch component
// casts its ray, reports "CoinTouch" and the scripts drop a coin. Positions come from a
// generator seeded with `seed`, so two runs on the virtual clock (--fast) tap the same places.
//
// A scratch card that is up, takes strokes and is still untouched is scratched over its top
// half the way a finger would: a press, one row of the card a frame, back and forth, and a
// release; no taps are made meanwhile. The card is left half scratched (a ticket charged, not
// complete), as a player who stopped halfway would leave it.
//
// At the end, SummaryLine asks the scripts for their counts (PusherTable.Summary: coins
// dropped, caught and destroyed).

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "apps/shell/options.h"
#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/math/vector2.h"

namespace shell {

class TableDemo {
 public:
  struct Options {
    double tapsPerSecond = 4.0;
    std::uint32_t seed = 1;
  };

  TableDemo(engine::Engine& engine, Options options);
  ~TableDemo();
  TableDemo(const TableDemo&) = delete;
  TableDemo& operator=(const TableDemo&) = delete;

  // Presses injected so far.
  int taps() const { return taps_; }
  // Drags made over scratch cards so far.
  int scratches() const { return scratches_; }
  // "table: <dropped> coins dropped, <caught> caught, <destroyed> destroyed (<taps> taps)"; a
  // line saying that the table's scripts did not answer when there were taps but no counts;
  // nothing when the table never ran (no counts, no taps), so that runs that stop before the
  // game print no table line.
  std::optional<std::string> SummaryLine() const;

 private:
  void OnFrameEnd();
  bool Tap();
  // Injects the next point of a drag over a scratch card, or plans one when a card is waiting;
  // true while a drag is under way (the frame makes no tap).
  bool Scratch();
  void PlanScratch();

  engine::Engine& engine_;
  Options options_;
  std::mt19937 random_;
  engine::Engine::HookId hook_ = 0;
  double nextTap_ = -1.0;  // game time of the next tap; -1 until the table is seen
  int taps_ = 0;
  std::vector<engine::Vector2> stroke_;  // screen points of the drag under way
  std::size_t strokeAt_ = 0;
  int scratches_ = 0;
  double nextCardLook_ = 0.0;  // game time of the next look for a scratch card
};

// "table.tapsPerSecond" (a number of 0 or more; 0 taps never) and "table.seed" (0 to
// 4294967295), with --seed winning over the settings. Throws engine::SettingsError naming the
// key for a value of the wrong type or out of range.
TableDemo::Options ReadTableDemoOptions(const engine::Settings& settings, const Options& options);

}  // namespace shell
