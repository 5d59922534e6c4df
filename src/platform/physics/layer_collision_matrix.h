#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace engine {

class Engine;

// Which pairs of the 32 layers collide (and raise trigger and contact events). Symmetric: a
// pair is set or cleared for both orders. Every pair collides by default.
//
// Settings form (key "physics.layerCollisionMatrix"), either of:
//   - {"ignore": [["Coin", "Coin"], ["TouchClickArea", 8], ...]}: pairs that do not collide;
//     a layer is a layer name known to the engine or a number 0..31;
//   - an array of 32 integers: element i is the mask of the layers that layer i collides with
//     (bit j set: i and j collide). A pair collides only when both rows agree.
class LayerCollisionMatrix {
 public:
  LayerCollisionMatrix() { rows_.fill(0xffffffffu); }

  bool Collides(int a, int b) const;
  // Out-of-range layers are ignored.
  void SetCollides(int a, int b, bool collides);
  std::uint32_t Row(int layer) const;

  // Reads the settings form above. False (and `error` set; the matrix unchanged) for a value of
  // another shape or an unknown layer.
  bool FromJson(const nlohmann::json& value, const Engine& engine, std::string& error);

  bool operator==(const LayerCollisionMatrix&) const = default;

 private:
  std::array<std::uint32_t, 32> rows_;
};

}  // namespace engine
