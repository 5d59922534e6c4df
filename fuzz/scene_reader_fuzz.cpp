// Feeds arbitrary bytes to the scene reader, both as a scene document and as a template tree,
// on a fresh engine whose classes cover every kind of field value. Load errors are expected;
// any other exception, a crash or a sanitizer report is a bug. What reads successfully is also
// made live and run for a frame, so that the trees the reader builds are checked by the engine.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_engine.h"
#include "platform/core/asset.h"
#include "platform/core/class_builder.h"
#include "platform/core/engine.h"
#include "platform/core/scene_manager.h"
#include "platform/core/scene_reader.h"

namespace {

class FuzzSprite : public engine::Asset {
 public:
  std::string_view kind() const override { return "Sprite"; }
};

class FuzzSound : public engine::Asset {
 public:
  std::string_view kind() const override { return "Sound"; }
};

class FuzzMarker : public engine::Component {};

class FuzzAbstract : public engine::Component {
 public:
  virtual void Act() = 0;
};

class FuzzThing : public engine::Component {
 public:
  int count = 0;
  float speed = 0.0f;
  bool on = false;
  std::string label;
  engine::Vector2 size;
  engine::Vector3 offset;
  engine::Quaternion turn;
  engine::Color tint;
  engine::Rect area;
  engine::SceneObject* target = nullptr;
  FuzzMarker* marker = nullptr;
  std::vector<int> numbers;
  std::vector<engine::SceneObject*> others;
  std::shared_ptr<FuzzSprite> sprite;
};

void DescribeClasses(engine::ClassRegistry& classes) {
  using engine::Describe;
  Describe<FuzzMarker>(classes, "Marker", "Component");
  Describe<FuzzAbstract>(classes, "Abstract", "Component");
  Describe<FuzzThing>(classes, "Thing", "Component")
      .Field("count", &FuzzThing::count)
      .Field("speed", &FuzzThing::speed)
      .Field("on", &FuzzThing::on)
      .Field("label", &FuzzThing::label)
      .Field("size", &FuzzThing::size)
      .Field("offset", &FuzzThing::offset)
      .Field("turn", &FuzzThing::turn)
      .Field("tint", &FuzzThing::tint)
      .Field("area", &FuzzThing::area)
      .Field("target", &FuzzThing::target)
      .Field("marker", &FuzzThing::marker)
      .Field("numbers", &FuzzThing::numbers)
      .Field("others", &FuzzThing::others)
      .Field("sprite", &FuzzThing::sprite);
}

std::shared_ptr<engine::Asset> Resolve(std::string_view name) {
  if (name == "coin") return std::make_shared<FuzzSprite>();
  if (name == "beep") return std::make_shared<FuzzSound>();
  return nullptr;
}

engine::EngineConfig FuzzConfig() {
  engine::EngineConfig config = fuzz::EngineConfig();
  config.tags = {"Coin"};
  config.layers = {{8, "Coins"}};
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::Engine engine(FuzzConfig());
  DescribeClasses(engine.classes());
  const engine::SceneReader reader(engine, &Resolve);

  try {
    engine::SceneContents contents = reader.ReadScene(text, "fuzz.json");
    for (engine::SceneRoot& root : contents.roots) {
      engine::SceneObject& object = engine.AttachRoot(std::move(root.object), engine.activeScene());
      if (root.keepAcrossLoads) engine.KeepAcrossLoads(object);
    }
    engine.Step(0.02);
  } catch (const engine::SceneLoadError&) {
  }

  try {
    std::unique_ptr<engine::SceneObject> tree = reader.ReadTemplate(text, "fuzz.json");
    engine.Instantiate(*tree);
    engine.Step(0.02);
  } catch (const engine::SceneLoadError&) {
  }
  return 0;
}
