#include "apps/shell/table_demo.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/input/input.h"
#include "platform/physics/box_collider.h"
#include "platform/render/camera.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scratch_card.h"
#include "script/lua_manager.h"

namespace shell {
namespace {

constexpr std::string_view kTouchArea = "TouchClickArea";
// The share of a touch area's extent a tap lands in, so taps stay clear of its edges.
constexpr float kInnerShare = 0.8f;
// How often the demo looks for a scratch card waiting to be scratched, in seconds of game time.
constexpr double kCardLookInterval = 0.5;

// A Lua number as a whole number (scripts' counts cross as integers or floats).
std::optional<long long> Count(const engine::Value& value) {
  if (const auto* i = value.get_if<std::int64_t>()) return *i;
  // Drops any fraction: 3.7 becomes 3.
  if (const auto* d = value.get_if<double>()) return static_cast<long long>(*d);
  return std::nullopt;
}

}  // namespace

TableDemo::Options ReadTableDemoOptions(const engine::Settings& settings, const Options& options) {
  TableDemo::Options demo;
  const double rate = settings.GetDouble("table.tapsPerSecond", demo.tapsPerSecond);
  if (!std::isfinite(rate) || rate < 0.0) {
    throw engine::SettingsError(
        fmt::format("{}: key 'table.tapsPerSecond' must be a number of 0 or more",
                    settings.SourceOf("table.tapsPerSecond")));
  }
  demo.tapsPerSecond = rate;
  const std::int64_t seed = settings.GetInt("table.seed", demo.seed);
  if (seed < 0 || seed > 0xffffffffLL) {
    throw engine::SettingsError(
        fmt::format("{}: key 'table.seed' must be a whole number from 0 to 4294967295",
                    settings.SourceOf("table.seed")));
  }
  demo.seed = options.seed.value_or(static_cast<std::uint32_t>(seed));
  return demo;
}

TableDemo::TableDemo(engine::Engine& engine, Options options)
    : engine_(engine), options_(options), random_(options.seed) {
  // The hook captures `this`, so the destructor has to remove it, and the engine object has to
  // outlive the demo.
  hook_ = engine_.AddHook(engine::FramePhase::Draw, [this] { OnFrameEnd(); });
}

TableDemo::~TableDemo() {
  engine_.RemoveHook(hook_);
}

void TableDemo::OnFrameEnd() {
  if (options_.tapsPerSecond <= 0.0) return;
  const double now = engine_.time().time();
  const double period = 1.0 / options_.tapsPerSecond;
  if (Scratch()) {
    // The taps go on a whole period after the drag, so none comes closer to the last one than
    // the table's throw interval allows.
    if (nextTap_ >= 0.0) nextTap_ = std::max(nextTap_, now + period);
    return;
  }
  if (nextTap_ >= 0.0 && now < nextTap_) return;
  if (!Tap()) {
    nextTap_ = -1.0;  // nothing to tap on yet: look again next frame
    return;
  }
  nextTap_ = (nextTap_ < 0.0 ? now : nextTap_) + period;
  if (nextTap_ <= now) nextTap_ = now + period;  // a long frame does not bring a burst of taps
}

bool TableDemo::Tap() {
  const engine::Camera* camera = engine::Camera::main(engine_);
  if (camera == nullptr) return false;
  std::vector<engine::BoxCollider*> areas;
  for (engine::SceneObject* object : engine_.FindAllWithTag(kTouchArea)) {
    if (auto* box = object->GetComponent<engine::BoxCollider>(); box && box->isActiveAndEnabled()) {
      areas.push_back(box);
    }
  }
  // Has to come before the pick: with no areas, size() - 1 would wrap to a huge index.
  if (areas.empty()) return false;

  std::uniform_int_distribution<std::size_t> pick(0, areas.size() - 1);
  std::uniform_real_distribution<float> unit(-0.5f, 0.5f);
  engine::BoxCollider& area = *areas[pick(random_)];
  const engine::Vector3 size = area.size();
  // A point on the box's top face, in its local space. With a size.x of 10 the offset stays within
  // 4 of the centre, out of a half width of 5. The braces fix the order of the draws, x before z.
  const engine::Vector3 local{area.center().x + unit(random_) * size.x * kInnerShare,
                              area.center().y + size.y * 0.5f,
                              area.center().z + unit(random_) * size.z * kInnerShare};
  const engine::Vector3 world = area.transform().TransformPoint(local);
  const engine::Vector3 screen = camera->WorldToScreenPoint(world);
  if (screen.z <= 0.0f) return false;  // behind the camera: the camera does not see the table

  auto& input = engine_.Service<engine::Input>();
  // Press and release share one point and one frame, which makes a tap and not a drag.
  input.PressAt({screen.x, screen.y});
  input.ReleaseAt({screen.x, screen.y});
  ++taps_;
  return true;
}

bool TableDemo::Scratch() {
  if (stroke_.empty()) {
    const double now = engine_.time().time();
    if (now < nextCardLook_) return false;
    nextCardLook_ = now + kCardLookInterval;
    PlanScratch();
    if (stroke_.empty()) return false;
  }
  auto& input = engine_.Service<engine::Input>();
  const engine::Vector2 at = stroke_[strokeAt_];
  if (strokeAt_ == 0) {
    input.PressAt(at);
  } else {
    input.InjectPointerMove(at);
  }
  if (++strokeAt_ == stroke_.size()) {
    input.ReleaseAt(at);
    stroke_.clear();
    strokeAt_ = 0;
    ++scratches_;
  }
  return true;
}

void TableDemo::PlanScratch() {
  for (engine::ScratchCard* card : engine_.FindComponents<engine::ScratchCard>()) {
    if (!card->InputEnabled || card->cover().progress() > 0.0) continue;
    const auto* rect = card->sceneObject().GetComponent<engine::RectTransform>();
    if (rect == nullptr) continue;
    const engine::Rect r = rect->rect();
    const float brush = std::max(card->brushRadius, 1.0f);
    const float left = r.xMin() + brush * 0.5f;
    const float right = r.xMax() - brush * 0.5f;
    bool rightward = true;
    // Rows 1.5 brush radii apart from the top edge down to the middle.
    for (float y = r.yMax() - brush * 0.8f; y >= r.center().y; y -= brush * 1.5f) {
      for (float x : {rightward ? left : right, rightward ? right : left}) {
        engine::Vector2 screen;
        if (!rect->LocalPointToScreenPoint({x, y}, screen)) {
          stroke_.clear();
          return;
        }
        stroke_.push_back(screen);
      }
      rightward = !rightward;
    }
    if (stroke_.size() >= 2) return;
    stroke_.clear();
  }
}

std::optional<std::string> TableDemo::SummaryLine() const {
  auto* host = engine_.FindComponent<LuaManager>(true);
  std::optional<engine::ValueList> counts;
  if (host != nullptr) counts = host->CallFunction("PusherTable.Summary", {});
  // Needs at least three values, all numbers; extra ones are ignored. Anything else falls through
  // to the lines below.
  if (counts && counts->size() >= 3) {
    const auto dropped = Count((*counts)[0]);
    const auto caught = Count((*counts)[1]);
    const auto destroyed = Count((*counts)[2]);
    if (dropped && caught && destroyed) {
      return fmt::format("table: {} coins dropped, {} caught, {} destroyed ({} taps)", *dropped,
                         *caught, *destroyed, taps_);
    }
  }
  // With neither counts nor taps there is nothing to report, and the caller prints no table line.
  if (taps_ == 0) return std::nullopt;
  return fmt::format("table: the table's scripts gave no counts ({} taps)", taps_);
}

}  // namespace shell
