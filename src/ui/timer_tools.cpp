/*
 * Runs delayed and repeating callbacks from two lists, one per kind of pass. AddAction fills a
 * record through Schedule and leaves it in addCatch_; RunPass moves pending records to their
 * lists, calls the due ones through Call, then sweeps out the finished ones and hands them to
 * Recycle for reuse. While callbacks run, inPass_ is set, and operations that would erase from the
 * lists are turned away by RefuseInsidePass. Removal is just a flag on the record, which is why
 * callbacks may use it freely.
 */
#include "ui/timer_tools.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/core/engine.h"

namespace Com::Zq::Utils {
namespace {

constexpr std::size_t kReserved = 64;
constexpr const char* kLogDomain = "ui";

// Rethrowing is the way to look inside an exception_ptr. The text is copied into a string because
// what() points into the exception object.
std::string MessageOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

TimerTools::TimerTools() {
  allTempActionList_.reserve(kReserved);
  allLateUpdateTimeAction_.reserve(kReserved);
  allFixedUpdateTimeAction_.reserve(kReserved);
  delCatch_.reserve(kReserved);
  addCatch_.reserve(kReserved);
}

TimerTools::~TimerTools() = default;

void TimerTools::InitTimerTools() {
  if (RefuseInsidePass("InitTimerTools")) return;
  StopAllRoutines();
  index_ = kFirstIndex;
  allLateUpdateTimeAction_.clear();
  allFixedUpdateTimeAction_.clear();
  allTempActionList_.clear();
  isInit_ = true;
}

int TimerTools::NextIndex() {
  if (index_ > kMaxIndex) index_ = kFirstIndex;
  return ++index_;
}

// Reused records still carry values from their last use, so each field is set again here. The
// callback fields are left empty for the calling AddAction to fill through `filled`. A time of
// zero makes the action due at the next pass of its kind.
int TimerTools::Schedule(ActionInfo*& filled, float time, bool isCylce, std::string flag,
                         bool isFixedUpdate) {
  const int handle = NextIndex();
  Record record;
  if (!allTempActionList_.empty()) {
    record = std::move(allTempActionList_.back());
    allTempActionList_.pop_back();
  } else {
    record = std::make_unique<ActionInfo>();
  }
  ActionInfo& info = *record;
  info.action = nullptr;
  info.action2 = nullptr;
  info.luaAction.call = nullptr;
  info.param.reset();
  info.fromScript = false;
  info.cylce = isCylce;
  info.waitTime = time;
  info.lastTime = static_cast<float>(engine().time().time()) + time;
  info.isActivity = true;
  info.flag = std::move(flag);
  info.isFixedUp = isFixedUpdate;
  info.index = handle;
  info.isEnable = true;
  // The pointer stays good after the record is moved into addCatch_, since moving a unique_ptr
  // does not move the ActionInfo it owns.
  filled = &info;
  addCatch_.push_back(std::move(record));
  return handle;
}

int TimerTools::AddAction(std::function<void(const std::any&)> callback, float time, bool isCylce,
                          std::string flag, std::any param, bool isFixedUpdate) {
  ActionInfo* info = nullptr;
  const int handle = Schedule(info, time, isCylce, std::move(flag), isFixedUpdate);
  info->action = std::move(callback);
  info->param = std::move(param);
  return handle;
}

int TimerTools::AddAction(std::function<void()> callback, float time, bool isCylce,
                          std::string flag, bool isFixedUpdate) {
  ActionInfo* info = nullptr;
  const int handle = Schedule(info, time, isCylce, std::move(flag), isFixedUpdate);
  info->action2 = std::move(callback);
  return handle;
}

int TimerTools::AddAction(std::function<void(const std::any&)> callback, float time, bool isCylce,
                          std::string flag, bool isFixedUpdate, std::any param) {
  // With the any before the bool, this selects the overload that takes them in that order, so the
  // call does not come back to this one.
  return AddAction(std::move(callback), time, isCylce, std::move(flag), std::move(param),
                   isFixedUpdate);
}

int TimerTools::AddAction(LuaFunction callback, float time, bool isCylce, std::string flag,
                          bool isFixedUpdate, std::any param) {
  ActionInfo* info = nullptr;
  const int handle = Schedule(info, time, isCylce, std::move(flag), isFixedUpdate);
  info->luaAction = std::move(callback);
  info->param = std::move(param);
  info->fromScript = true;
  return handle;
}

// Searches the pending list as well, so an action can be cancelled before its first pass. A
// callback may cancel itself, or a later action in the same pass, which is then not called.
int TimerTools::RemoveAction(int& handle) {
  if (handle == kNoAction) return kNoAction;
  for (std::vector<Record>* list :
       {&addCatch_, &allLateUpdateTimeAction_, &allFixedUpdateTimeAction_}) {
    for (Record& record : *list) {
      if (record->index == handle) record->isActivity = false;
    }
  }
  handle = kNoAction;
  return kNoAction;
}

// Erased records are destroyed rather than returned to the pool, so what the script callbacks hold
// is released here.
void TimerTools::RemoveAllLuaTimer() {
  if (RefuseInsidePass("RemoveAllLuaTimer")) return;
  const auto fromScript = [](const Record& record) { return record->fromScript; };
  std::erase_if(allLateUpdateTimeAction_, fromScript);
  std::erase_if(allFixedUpdateTimeAction_, fromScript);
  std::erase_if(addCatch_, fromScript);
}

void TimerTools::LateUpdate() {
  if (isInit_) RunPass(allLateUpdateTimeAction_);
}

void TimerTools::FixedUpdate() {
  if (isInit_) RunPass(allFixedUpdateTimeAction_);
}

void TimerTools::RunPass(std::vector<Record>& list) {
  // Pending actions join their lists; removed ones go back to the pool.
  for (Record& record : addCatch_) {
    if (!record->isActivity) {
      Recycle(std::move(record));
    } else if (record->isFixedUp) {
      allFixedUpdateTimeAction_.push_back(std::move(record));
    } else {
      allLateUpdateTimeAction_.push_back(std::move(record));
    }
  }
  addCatch_.clear();

  delCatch_.clear();
  // Read once, so the whole pass compares against the same moment.
  const float now = static_cast<float>(engine().time().time());
  inPass_ = true;
  // Callbacks only append to addCatch and clear isActivity: the list keeps its size and order.
  for (std::size_t i = 0; i < list.size(); ++i) {
    ActionInfo& info = *list[i];
    // The due time is tested before the active flag, so a cancelled action stays in the list until
    // its time comes and is then dropped without a call.
    if (info.lastTime > now) continue;
    if (info.isActivity) Call(info);
    // The flag is read again because the callback may have cancelled its own action. The next due
    // time counts from this pass, not from the old due time: with an interval of 1 s, an action
    // due at 10.0 but run at 10.02 is next due at 11.02. Missed intervals are not made up, so an
    // action runs at most once per pass.
    if (info.cylce && info.isActivity) {
      info.lastTime = now + info.waitTime;
    } else {
      info.luaAction.call = nullptr;
      delCatch_.push_back(info.index);
    }
  }
  inPass_ = false;

  // delCatch holds the finished handles in list order: one sweep removes them all.
  std::size_t next = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Survivors slide down over the gaps and keep their order: for A, B, C, D with B and D
    // finished, C moves to slot 1, kept ends at 2 and the tail is erased.
    if (next < delCatch_.size() && list[i]->index == delCatch_[next]) {
      ++next;
      Recycle(std::move(list[i]));
      continue;
    }
    if (kept != i) list[kept] = std::move(list[i]);
    ++kept;
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

// Catching everything here lets the pass go on to the remaining actions and reach the line that
// clears inPass_. An action with no callback set runs nothing and still expires or repeats as
// scheduled.
void TimerTools::Call(ActionInfo& info) {
  try {
    if (info.action) {
      info.action(info.param);
    } else if (info.action2) {
      info.action2();
    } else if (info.luaAction) {
      info.luaAction.call(info.param);
    }
  } catch (...) {
    const std::string message = MessageOf(std::current_exception());
    if (info.action) {
      engine().log().Error(kLogDomain, "info.action (info.param) error + {}", message);
    } else {
      engine().log().Error(kLogDomain, "info.action2 () error{}", message);
    }
  }
}

void TimerTools::Recycle(Record record) {
  // Drop the callbacks now so what they hold is released with the action.
  record->action = nullptr;
  record->action2 = nullptr;
  record->luaAction.call = nullptr;
  record->param.reset();
  record->isActivity = false;
  allTempActionList_.push_back(std::move(record));
}

bool TimerTools::RefuseInsidePass(const char* what) {
  if (!inPass_) return false;
  engine().log().Error(kLogDomain, "TimerTools.{} cannot run inside a timer callback", what);
  return true;
}

}  // namespace Com::Zq::Utils
