#include "ui/count_down.h"

#include <fmt/format.h>

#include <ctime>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/ui/text.h"

namespace {

std::tm LocalTime(std::int64_t secondsSinceEpoch) {
  const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

// The seconds field of a wall-clock date-time.
int SecondsField(std::int64_t secondsSinceEpoch) {
  return LocalTime(secondsSinceEpoch).tm_sec;
}

}  // namespace

std::string CountDown::FormatDateTime(std::int64_t secondsSinceEpoch) {
  const std::tm t = LocalTime(secondsSinceEpoch);
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}", t.tm_year + 1900, t.tm_mon + 1,
                     t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

std::string CountDown::FormatDefaultDateTime(std::int64_t secondsSinceEpoch) {
  const std::tm t = LocalTime(secondsSinceEpoch);
  return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", t.tm_mon + 1, t.tm_mday,
                     t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
}

void CountDown::Start() {
  txtCountDown = sceneObject().GetComponent<engine::Text>();
}

void CountDown::BeginCountDown(std::int32_t durationSeconds) {
  startTime = clock();
  endTime = startTime + durationSeconds;
  engine().log().Info("ui", "起始时间:{}{}", FormatDateTime(startTime),
                      FormatDefaultDateTime(startTime));
  engine().log().Info("ui", "终止时间:{}{}", FormatDateTime(endTime),
                      FormatDefaultDateTime(endTime));
  counting = true;
}

void CountDown::Update() {
  if (!counting) return;
  if (SecondsField(clock()) != SecondsField(nowTime)) UpdateDisplay();
}

void CountDown::UpdateDisplay() {
  const std::int64_t now = clock();
  nowTime = now;
  // The clock reads whole seconds, and the true time lies somewhere inside the second read: the
  // whole seconds left are therefore one less than the difference, and the time left is below
  // zero from the second in which the end falls.
  timeLeft = std::chrono::seconds(endTime - now - 1);
  if (timeLeft.count() < 0) {
    counting = false;
    std::function<void()> ended = std::move(callback);
    callback = nullptr;
    if (ended) ended();
    engine().log().Info("ui", "...倒计时结束!");
    return;
  }
  if (txtCountDown == nullptr) return;
  const std::int64_t left = timeLeft.count();
  if (mode == COUNT_DOWN_MODE::MODE_SECOND_ONLY) {
    txtCountDown->text = fmt::format("{:02}", left % 60);
  } else {
    txtCountDown->text =
        fmt::format("{:02}:{:02}:{:02}", (left / 3600) % 24, (left / 60) % 60, left % 60);
  }
}

void CountDown::OnDestroy() {
  callback = nullptr;
}
