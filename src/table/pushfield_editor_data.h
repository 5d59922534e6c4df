#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/math/vector2.h"
#include "platform/physics/physic_material.h"
#include "table/effect_data.h"
#include "table/grid.h"

namespace engine {
class SceneObject;
}

namespace Com::Zq::Pushfield {
class CoinItem;
}

// The tunable numbers of the pusher table, on the scene object named "PushfieldTools" that the
// table scene carries. The scene supplies the values; the initial values below are those of a
// fresh record. Most fields are only read and written by the scripts; the component itself:
// - when it starts: keeps its object across later scene loads, indexes the coin and item kinds
//   by Id (CoinItems) and runs InitPhysics;
// - InitPhysics: picks up the physic materials of the table's platforms (the children
//   "Platform1" to "Platform10" of the object "Platforms") into PlatformsPhysicsMaterials and
//   the grid cells of the same number, and the pusher bar's ("PushBar") into PusherMaterial.
//   These are the colliders' own material instances (a collider that shared its material with
//   others gets a copy of its own first), so a script that changes one changes that live
//   platform only;
// - answers the kind queries (mass and size by Id, with a logged error and a fallback for an
//   unknown Id) and sets coin materials from the coin settings (UpdateF, GetMaterial).
class PushfieldEditorData : public engine::Component {
 public:
  using Combine = engine::PhysicMaterialCombine;
  using Material = std::shared_ptr<engine::PhysicMaterial>;

  // The error for a kind id that no coin or item has is this text followed by the id and
  // kMissingKindSuffix.
  static constexpr std::string_view kMissingKindPrefix = "没有找到指定Id：";
  static constexpr std::string_view kMissingKindSuffix = "的Item数据";
  static constexpr float kFallbackMass = 1.0f;
  static constexpr engine::Vector2 kFallbackSize{0.7f, 0.7f};

  int MultiCoinCount = 0;
  int CoinMass = 0;
  int ItemMass = 0;
  // The coin and item kinds: template components carrying Id, Mass, Size and Height, held by
  // instance id (a destroyed kind reads as none).
  std::vector<engine::ObjectRef<Com::Zq::Pushfield::CoinItem>> Coins;
  std::vector<engine::ObjectRef<Com::Zq::Pushfield::CoinItem>> Items;
  // Every kind by Id, built when the component starts: the coins first, then the items whose
  // Id no coin has. Held as the kind components' instance ids, so a kind destroyed since is
  // seen as missing instead of read after its end; read them through FindKind.
  std::map<std::string, int> CoinItems;
  Material TableMaterial;
  Material PusherMaterial;
  Material CoinMaterial;
  Material ItemMaterial;
  // Platform number (1 to 10) to the live material of that platform's collider.
  std::map<int, Material> PlatformsPhysicsMaterials;
  ::Grid Grid;
  int PlayerCoin = 0;
  float Gravity = 0.0f;
  float PusherStaticFriction = 0.0f;
  float PusherDynamicFriction = 0.0f;
  float PusherBounciness = 0.0f;
  Combine PusherFrictionType = Combine::Average;
  float CoinStaticFriction = 0.0f;
  float CoinDynamicFriction = 0.0f;
  float CoinBounciness = 0.0f;
  Combine CoinFrictionType = Combine::Average;
  float FreeCoinTime = 40.0f;
  float CanThrowCoinTime = 0.7f;
  float PusherMoveSpeed = 2.0f;
  float CanThrowCoinCDTime = 2.0f;
  float ThrowCoinIntervalTime = 0.2f;
  float TouchClickArea1BirthPositionY = 1.3f;
  float TouchClickArea2BirthPositionY = 2.1f;
  float TouchClickArea3BirthPositionY = 2.1f;
  float TouchClickArea4BirthPositionY = 2.1f;
  float PushBarBirthPositionY = 1.5f;
  float WallAppearTime = 1.5f;
  float WallDisappearTime = 1.5f;
  float WallDuration = 5.0f;
  float WallMoveUpY = 1.4f;
  float WallMoveDownY = -0.2f;
  std::vector<HammerData> HammerDatas = DefaultEffectLevels<HammerData>();
  std::vector<BombData> BombDatas = DefaultEffectLevels<BombData>();
  std::vector<ShakeData> ShakeDatas = DefaultEffectLevels<ShakeData>();
  std::vector<WealthGodData> WealthGodDatas = DefaultEffectLevels<WealthGodData>();
  int SelectedCurrentHammerLevel = 0;
  int SelectedCurrentBombLevel = 0;
  int SelectedCurrentShakeLevel = 0;
  int SelectedCurrentWealthGodLevel = 0;

  // The kind with that Id, or null (unknown Id, or the kind's component is gone).
  Com::Zq::Pushfield::CoinItem* FindKind(std::string_view id) const;
  // Mass of the kind; kFallbackMass with the error line for an unknown Id.
  float GetMassById(std::string_view id) const;
  // (Size, Height) of the kind; kFallbackSize with the error line for an unknown Id.
  engine::Vector2 GetSizeById(std::string_view id) const;
  float GetFreeCoinTime() const { return FreeCoinTime; }
  float GetCanThrowCoinTime() const { return CanThrowCoinTime; }
  // Rebuilds PlatformsPhysicsMaterials from the platforms present (a missing "Platforms",
  // platform child, box collider or "PushBar" is skipped without a word). A platform whose
  // number has no grid cell still enters the table.
  void InitPhysics();
  // Sets the coin settings and logs them at error level as "<static>  <dynamic>  <bounciness>".
  // Nothing else changes until GetMaterial is called for a body.
  void UpdateF(float staticF, float dynamicF, float bou);
  // Copies the coin settings of the record on "PushfieldTools" (static and dynamic friction,
  // bounciness) onto the own material of `go`'s mesh collider. A null object, one without a
  // mesh collider, or no record on "PushfieldTools" is logged and changes nothing.
  void GetMaterial(engine::SceneObject* go);

  void Start() override;

 private:
  void BuildCoinItems();
  void LogMissingKind(std::string_view id) const;
};
