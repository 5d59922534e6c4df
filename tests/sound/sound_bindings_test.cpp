// The sound manager as scripts reach it: the bound operations, the play-over callback field
// and the audio source a handle gives, driven from Lua.

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "script/shell_lua_fixture.h"
#include "sound/sound_manager.h"

namespace {

using SoundBindings = engine::testing::ShellLuaFixture;

TEST_F(SoundBindings, ScriptsPlayEffectsHearTheirEndAndFadeTheMusic) {
  auto& host = engine->CreateObject("Host");
  SetGlobal("sound", &host.AddComponent<SoundManager>());
  engine->Step(0.02);  // the manager starts and takes its music source
  // No resource manager here: the clip cannot load, so the effect finishes at once.
  Run(R"(
    local heard = nil
    sound.m_SoundPlayOverCallBack = function(handle) heard = handle end
    assert(type(sound.m_SoundPlayOverCallBack) == "function")
    local h = sound:PlaySound("sfx", "beep", "SFX", Vector3(0, 0, 0))
    assert(type(h) == "number" and h ~= -2147483648, tostring(h))
    assert(heard == h, tostring(heard))
    assert(not sound:IsSoundPlaying(h))
    assert(sound:GetSoundByHash(h) == nil)
    assert(sound:CanPlaySoundEffect())
    sound:SetVolum(0.5)
    assert(math.abs(sound:GetVolum() - 0.5) < 1e-6)
    faded = false
    sound:TweenOutBGM(0.1, function() faded = true end)
  )");
  EXPECT_FALSE(errors.empty()) << "the failed load is logged";
  for (int i = 0; i < 10; ++i) engine->Step(0.02);
  Run("assert(faded) assert(sound:GetVolum() == 0) assert(not sound:IsBGMPlaying())");
  ExpectFailures({{"sound:PlaySound(1, 2)", "PlaySound"}, {"sound:SetVolum('loud')", "SetVolum"}});
}

}  // namespace
