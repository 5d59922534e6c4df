#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/zq_singleton.h"
#include "platform/framework/framework_component.h"

namespace Com::Zq::Utils {

// A callback handed over by a script. The script binding wires Lua functions to these later;
// until then a script callback is a C++ function that the service knows came from a script, so
// RemoveAllLuaTimer can drop exactly those and spare the native actions.
struct LuaFunction {
  std::function<void(const std::any&)> call;
  explicit operator bool() const { return static_cast<bool>(call); }
};

// One scheduled action. Exactly one of action, action2 and luaAction is set.
struct ActionInfo {
  bool cylce = false;       // repeats
  int index = 0;            // its handle
  float waitTime = 0.0f;    // delay before the first run and interval between runs
  float lastTime = 0.0f;    // game time at which it is next due
  std::string flag;         // the caller's label; kept, not used
  bool isActivity = false;  // false once removed
  std::function<void(const std::any&)> action;
  bool isFixedUp = false;  // belongs to the fixed-rate list
  std::function<void()> action2;
  LuaFunction luaAction;
  std::any param;           // passed to action or luaAction
  bool isEnable = false;    // set when scheduled; not read
  bool fromScript = false;  // made by the script form (holds luaAction)
};

// The shared timer service of the shell and the scripts, a lazily made singleton registered as
// "Com.Zq.Utils.TimerTools". It runs callbacks once after a delay or repeatedly at an interval
// of game time, either in the late pass (LateUpdate, after every per-frame update) or in the
// fixed pass (FixedUpdate, every fixed step). Nothing runs before InitTimerTools.
//
// Each action has a handle: 1001, 1002, ... up to one above 100000000, then 1001 again; -1 means
// no action. Actions added at any time wait in addCatch and join their list at the start of the
// next pass of either kind, so an action added from a callback never runs in the same pass.
// Removal only marks the record inactive; it is deleted when it falls due (or at the next pass
// while still pending), so the list being walked never changes during a pass.
//
// The lists are flat vectors in insertion order, looked up by handle. Finished records go back
// to allTempActionList and are reused, and all containers keep their capacity, so scheduling
// does not allocate once the pool has warmed up (beyond what a new callback itself needs).
//
// A callback that throws is contained: the failure is logged at error level, as
// "info.action (info.param) error + <message>" for action and "info.action2 () error<message>"
// for action2 and luaAction, and the callback counts as run.
//
// Main thread only. RemoveAllLuaTimer and InitTimerTools change the lists directly: called from
// inside a callback they are refused (logged).
class TimerTools : public Singleton<TimerTools, engine::Manager> {
 public:
  using Record = std::unique_ptr<ActionInfo>;
  // The handle counter after a reset, and the value above which it starts again.
  static constexpr int kFirstIndex = 1000;
  static constexpr int kMaxIndex = 100000000;
  static constexpr int kNoAction = -1;
  // The service serves the whole run: one made on first use is kept across scene loads, so a
  // scene load neither drops what is scheduled nor leaves a replacement that is not turned on.
  static constexpr bool kKeptAcrossLoads = true;

  TimerTools();
  ~TimerTools() override;

  // Resets the service (stops its routines, handle counter back to 1000, both lists and the
  // pool emptied; pending actions survive) and turns processing on.
  void InitTimerTools();

  // Native form with a value: callback(param).
  int AddAction(std::function<void(const std::any&)> callback, float time, bool isCylce,
                std::string flag, std::any param, bool isFixedUpdate);
  // Native form without a value.
  int AddAction(std::function<void()> callback, float time, bool isCylce, std::string flag,
                bool isFixedUpdate);
  // Native form with a value, param last.
  int AddAction(std::function<void(const std::any&)> callback, float time, bool isCylce,
                std::string flag, bool isFixedUpdate, std::any param);
  // Script form: the function is called with param.
  int AddAction(LuaFunction callback, float time, bool isCylce, std::string flag,
                bool isFixedUpdate, std::any param);

  // Cancels the action; the caller's handle becomes -1, which is also returned (the script
  // binding hands it back). -1 itself does nothing; an unknown handle changes nothing but the
  // caller's handle.
  int RemoveAction(int& handle);
  // Deletes every action made by the script form (scheduled or pending) at once.
  void RemoveAllLuaTimer();

  void LateUpdate() override;
  void FixedUpdate() override;

  // Read access for diagnostics and tests.
  int index() const { return index_; }
  // Moves the handle counter (the last handle issued); lets diagnostics check the wrap-around.
  void SetIndex(int value) { index_ = value; }
  bool isInit() const { return isInit_; }
  const std::vector<Record>& allLateUpdateTimeAction() const { return allLateUpdateTimeAction_; }
  const std::vector<Record>& allFixedUpdateTimeAction() const { return allFixedUpdateTimeAction_; }
  const std::vector<Record>& addCatch() const { return addCatch_; }
  const std::vector<Record>& allTempActionList() const { return allTempActionList_; }

 private:
  int NextIndex();
  // Takes a record from the pool or makes one, fills the common fields and queues it.
  int Schedule(ActionInfo*& filled, float time, bool isCylce, std::string flag, bool isFixedUpdate);
  void RunPass(std::vector<Record>& list);
  void Call(ActionInfo& info);
  void Recycle(Record record);
  bool RefuseInsidePass(const char* what);

  std::vector<Record> allTempActionList_;
  std::vector<Record> allLateUpdateTimeAction_;
  std::vector<Record> allFixedUpdateTimeAction_;
  std::vector<int> delCatch_;
  std::vector<Record> addCatch_;
  int index_ = kFirstIndex;
  bool isInit_ = false;
  bool inPass_ = false;
};

}  // namespace Com::Zq::Utils
