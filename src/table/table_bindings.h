#pragma once

namespace engine {
class LuaState;
}  // namespace engine

// The pusher table's classes as scripts see them: the pusher bar's static interface
// (PusherMove), the coin bodies (Com.Zq.Pushfield.CoinItem), the catch zones' spin queue and
// light references (Com.Zq.Pushfield.CoinCatcher), the data paths
// (Com.Zq.Pushfield.PushfieldHelper), the configuration record (PushfieldEditorData) with its
// effect parameter records (HammerData, ShakeData, BombData, WealthGodData) and the coin tower
// (CoinTowerAnimation). Registered after the ui layer; the component classes must be described
// first (RegisterTableClasses), so that scene data and scripts share their fields.
void RegisterTableBindings(engine::LuaState& state);
