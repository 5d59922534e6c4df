// Physic materials for scripts: the asset colliders and the table's records share, with its
// surface values readable and writable. A script holds the very material the colliders use, so
// a change reaches the contacts made after it (see PhysicMaterial).
//
//   PhysicMaterial          staticFriction, dynamicFriction, bounciness (numbers),
//                           frictionCombine, bounceCombine (PhysicMaterialCombine values);
//                           also the Asset members name and kind
//   PhysicMaterialCombine   Average = 0, Multiply = 1, Minimum = 2, Maximum = 3

#include <fmt/format.h>

#include <typeindex>

#include "platform/physics/physic_material.h"
#include "platform/script/class_binder.h"
#include "platform/script/script_error.h"

namespace engine {

// A script's handle on a physic material: an AssetRef whose asset is one.
struct PhysicMaterialRef : AssetRef {};
template <>
struct IsScriptClass<PhysicMaterialRef> : std::true_type {};

void BindPhysicMaterial(LuaState& state);

namespace {

struct CombineValues {};

PhysicMaterial& MaterialOf(PhysicMaterialRef& ref) {
  return static_cast<PhysicMaterial&>(*ref.asset);
}

PhysicMaterialCombine ToCombine(int value) {
  if (value < 0 || value > 3) {
    throw ScriptError(fmt::format(
        "{} is not a PhysicMaterialCombine (Average 0, Multiply 1, Minimum 2, Maximum 3)", value));
  }
  return static_cast<PhysicMaterialCombine>(value);
}

float StaticFriction(PhysicMaterialRef& m) {
  return MaterialOf(m).staticFriction;
}
void SetStaticFriction(PhysicMaterialRef& m, float v) {
  MaterialOf(m).staticFriction = v;
}
float DynamicFriction(PhysicMaterialRef& m) {
  return MaterialOf(m).dynamicFriction;
}
void SetDynamicFriction(PhysicMaterialRef& m, float v) {
  MaterialOf(m).dynamicFriction = v;
}
float Bounciness(PhysicMaterialRef& m) {
  return MaterialOf(m).bounciness;
}
void SetBounciness(PhysicMaterialRef& m, float v) {
  MaterialOf(m).bounciness = v;
}
int FrictionCombine(PhysicMaterialRef& m) {
  return static_cast<int>(MaterialOf(m).frictionCombine);
}
void SetFrictionCombine(PhysicMaterialRef& m, int v) {
  MaterialOf(m).frictionCombine = ToCombine(v);
}
int BounceCombine(PhysicMaterialRef& m) {
  return static_cast<int>(MaterialOf(m).bounceCombine);
}
void SetBounceCombine(PhysicMaterialRef& m, int v) {
  MaterialOf(m).bounceCombine = ToCombine(v);
}

}  // namespace

void BindPhysicMaterial(LuaState& state) {
  BindClass<PhysicMaterialRef, AssetRef>(state, "PhysicMaterial")
      .Property<&StaticFriction, &SetStaticFriction>("staticFriction")
      .Property<&DynamicFriction, &SetDynamicFriction>("dynamicFriction")
      .Property<&Bounciness, &SetBounciness>("bounciness")
      .Property<&FrictionCombine, &SetFrictionCombine>("frictionCombine")
      .Property<&BounceCombine, &SetBounceCombine>("bounceCombine");
  binder::RegisterAssetClass(state, std::type_index(typeid(PhysicMaterial)),
                             ScriptTypeKey<PhysicMaterialRef>());
  BindClass<CombineValues>(state, "PhysicMaterialCombine")
      .EnumValue("Average", static_cast<int>(PhysicMaterialCombine::Average))
      .EnumValue("Multiply", static_cast<int>(PhysicMaterialCombine::Multiply))
      .EnumValue("Minimum", static_cast<int>(PhysicMaterialCombine::Minimum))
      .EnumValue("Maximum", static_cast<int>(PhysicMaterialCombine::Maximum));
}

}  // namespace engine
