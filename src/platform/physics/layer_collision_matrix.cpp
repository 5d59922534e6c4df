/*
 * Stores which layer pairs collide as one 32-bit row per layer and fills those rows from a
 * settings value. SetCollides writes both rows of a pair, which keeps the table symmetric and lets
 * Collides look at a single row. FromJson starts from a matrix in which every pair collides,
 * clears pairs through SetCollides, and replaces this matrix only after the entire value has been
 * read.
 */
#include "platform/physics/layer_collision_matrix.h"

#include "platform/core/engine.h"

namespace engine {
namespace {

bool InRange(int layer) {
  return layer >= 0 && layer < 32;
}

// The number is range-checked as 64 bits before it is narrowed, so 4294967297 is refused instead
// of wrapping to layer 1.
bool ReadLayer(const nlohmann::json& v, const Engine& engine, int& layer, std::string& error) {
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n >= 0 && n < 32) {
      layer = static_cast<int>(n);
      return true;
    }
    error = "layer number " + std::to_string(n) + " is out of range 0..31";
    return false;
  }
  if (v.is_string()) {
    layer = engine.NameToLayer(v.get<std::string>());
    if (layer >= 0) return true;
    error = "unknown layer '" + v.get<std::string>() + "'";
    return false;
  }
  error = "a layer must be a name or a number";
  return false;
}

}  // namespace

bool LayerCollisionMatrix::Collides(int a, int b) const {
  // Besides answering false for a bad layer, the check keeps the index inside the array and the
  // shift below 32, beyond which it would be undefined.
  if (!InRange(a) || !InRange(b)) return false;
  return (rows_[static_cast<std::size_t>(a)] >> b) & 1u;
}

void LayerCollisionMatrix::SetCollides(int a, int b, bool collides) {
  if (!InRange(a) || !InRange(b)) return;
  const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
  if (collides) {
    // For a = 3 and b = 8 this sets bit 8 of row 3 and bit 3 of row 8.
    rows_[ua] |= 1u << b;
    rows_[ub] |= 1u << a;
  } else {
    rows_[ua] &= ~(1u << b);
    rows_[ub] &= ~(1u << a);
  }
}

std::uint32_t LayerCollisionMatrix::Row(int layer) const {
  return InRange(layer) ? rows_[static_cast<std::size_t>(layer)] : 0u;
}

bool LayerCollisionMatrix::FromJson(const nlohmann::json& value, const Engine& engine,
                                    std::string& error) {
  LayerCollisionMatrix result;
  if (value.is_array()) {
    if (value.size() != 32) {
      error = "the mask form needs 32 integers";
      return false;
    }
    for (std::size_t i = 0; i < 32; ++i) {
      if (!value[i].is_number_integer()) {
        error = "mask " + std::to_string(i) + " is not an integer";
        return false;
      }
      // The low 32 bits are kept, so -1 and 4294967295 both describe a layer that collides with
      // every other.
      const auto row = static_cast<std::uint32_t>(value[i].get<std::int64_t>());
      for (int j = 0; j < 32; ++j) {
        // Only clear bits are acted on. If row 2 has bit 5 clear but row 5 has bit 2 set, the pair
        // stays apart; acting on set bits too would let the later row undo the earlier one.
        if (!((row >> j) & 1u)) result.SetCollides(static_cast<int>(i), j, false);
      }
    }
  } else if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if (key != "ignore") {
        error = "unknown key '" + key + "' (expected \"ignore\")";
        return false;
      }
      if (!item.is_array()) {
        error = "\"ignore\" must be an array of layer pairs";
        return false;
      }
      for (const auto& pair : item) {
        if (!pair.is_array() || pair.size() != 2) {
          error = "each ignored pair must be an array of two layers";
          return false;
        }
        int a = 0, b = 0;
        if (!ReadLayer(pair[0], engine, a, error) || !ReadLayer(pair[1], engine, b, error)) {
          return false;
        }
        result.SetCollides(a, b, false);
      }
    }
  } else {
    error = "expected an object with \"ignore\" or an array of 32 masks";
    return false;
  }
  *this = result;
  return true;
}

}  // namespace engine
