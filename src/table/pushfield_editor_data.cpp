/*
 * Looks up coin and item kinds by Id, gathers the live materials of the platforms and the pusher
 * bar, and puts the coin settings onto colliders. Start builds the index and then collects the
 * materials; until the index is filled, mass and size queries log an error and answer with the
 * fallbacks. UpdateF only stores the coin settings, and GetMaterial later carries them to one
 * body.
 */
#include "table/pushfield_editor_data.h"

#include <fmt/format.h>

#include "platform/core/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/mesh_collider.h"
#include "table/coin_item.h"

#define ENGINE_LOG_DOMAIN "table"

namespace {

using Com::Zq::Pushfield::CoinItem;

constexpr int kPlatformCount = 10;

}  // namespace

CoinItem* PushfieldEditorData::FindKind(std::string_view id) const {
  // The map compares std::string keys only, so the view has to be copied for the search.
  auto it = CoinItems.find(std::string(id));
  if (it == CoinItems.end()) return nullptr;
  // A stored id that now leads to no component, or to one of another type, ends as null through
  // the cast.
  return dynamic_cast<CoinItem*>(engine().ComponentById(it->second));
}

float PushfieldEditorData::GetMassById(std::string_view id) const {
  if (const CoinItem* kind = FindKind(id)) return kind->Mass;
  LogMissingKind(id);
  return kFallbackMass;
}

engine::Vector2 PushfieldEditorData::GetSizeById(std::string_view id) const {
  if (const CoinItem* kind = FindKind(id)) return {kind->Size, kind->Height};
  LogMissingKind(id);
  return kFallbackSize;
}

void PushfieldEditorData::LogMissingKind(std::string_view id) const {
  ENGINE_LOG_ERROR(engine().log(), "{}{}{}", kMissingKindPrefix, id, kMissingKindSuffix);
}

void PushfieldEditorData::InitPhysics() {
  // Cleared so that platforms no longer present leave no old entry. PusherMaterial is not cleared
  // and keeps its former value when no bar is found.
  PlatformsPhysicsMaterials.clear();
  if (engine::SceneObject* platforms = engine().Find("Platforms")) {
    for (int i = 1; i <= kPlatformCount; ++i) {
      engine::Transform* child = platforms->transform().Find("Platform" + std::to_string(i));
      if (child == nullptr) continue;
      auto* box = child->sceneObject().GetComponent<engine::BoxCollider>();
      if (box == nullptr) continue;
      Material material = box->OwnMaterial();
      // The cell takes its share before the move below empties `material`; cell and map then point
      // to the same material.
      if (Cell* cell = Grid.FindCell(i)) cell->PhysicMaterial = material;
      PlatformsPhysicsMaterials[i] = std::move(material);
    }
  }
  if (engine::SceneObject* pushBar = engine().Find("PushBar")) {
    if (auto* box = pushBar->GetComponent<engine::BoxCollider>())
      PusherMaterial = box->OwnMaterial();
  }
}

void PushfieldEditorData::UpdateF(float staticF, float dynamicF, float bou) {
  CoinStaticFriction = staticF;
  CoinDynamicFriction = dynamicF;
  CoinBounciness = bou;
  ENGINE_LOG_ERROR(engine().log(), "{}  {}  {}", staticF, dynamicF, bou);
}

void PushfieldEditorData::GetMaterial(engine::SceneObject* go) {
  auto* mesh = go != nullptr ? go->GetComponent<engine::MeshCollider>() : nullptr;
  if (mesh == nullptr) {
    ENGINE_LOG_ERROR(engine().log(), "PushfieldEditorData.GetMaterial: {} has no mesh collider",
                     go != nullptr ? go->name() : std::string("null"));
    return;
  }
  engine::SceneObject* tools = engine().Find("PushfieldTools");
  // The settings come from the record found by name, not from this component, so calling this on
  // another instance does not use that instance's numbers.
  const auto* data = tools != nullptr ? tools->GetComponent<PushfieldEditorData>() : nullptr;
  if (data == nullptr) {
    ENGINE_LOG_ERROR(engine().log(),
                     "PushfieldEditorData.GetMaterial: no PushfieldEditorData on PushfieldTools");
    return;
  }
  // Asked for after both checks, so a failed call does not touch the collider's material.
  Material material = mesh->OwnMaterial();
  material->staticFriction = data->CoinStaticFriction;
  material->dynamicFriction = data->CoinDynamicFriction;
  material->bounciness = data->CoinBounciness;
}

void PushfieldEditorData::Start() {
  engine().KeepAcrossLoads(sceneObject());
  BuildCoinItems();
  InitPhysics();
}

void PushfieldEditorData::BuildCoinItems() {
  CoinItems.clear();
  for (const auto& ref : Coins) {
    const CoinItem* coin = ref.get();
    if (coin == nullptr) continue;
    // Two coin kinds with one Id are a fault of the scene data: the first one is kept.
    if (!CoinItems.emplace(coin->Id, coin->instanceId()).second) {
      ENGINE_LOG_ERROR(engine().log(), "PushfieldEditorData: two coin kinds have the Id {}",
                       coin->Id);
    }
  }
  // Items come second and emplace never overwrites, so a coin keeps an Id that an item shares. Of
  // two items with one Id the first stays. Either clash is logged as information, not as an error.
  for (const auto& ref : Items) {
    const CoinItem* item = ref.get();
    if (item == nullptr) continue;
    if (!CoinItems.emplace(item->Id, item->instanceId()).second) {
      ENGINE_LOG_INFO(engine().log(), "{}", item->Id);
    }
  }
}
