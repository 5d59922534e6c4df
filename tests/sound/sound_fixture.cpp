/*
 * Builds a small working game around the sound manager: an engine with captured audio output, a
 * Lua state for callbacks, and the resource and sound managers. The constructor starts the
 * managers without content; a test then calls PublishAndInitialize, which writes bundles and a
 * manifest to disk, and after that InitMixer if it needs routing. Time moves when Run or StepUntil
 * steps the engine, and the same steps deliver loads, callbacks and mixed samples. Level and Peak
 * read those samples back, Logged searches the collected log lines, and Recorded and Count ask Lua
 * what the callbacks noted.
 */
#include "sound_fixture.h"

#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

#include "common/app_const.h"
#include "platform/assets/asset_bundle_manifest.h"
#include "platform/assets/bundle_writer.h"
#include "platform/audio/audio_source.h"
#include "platform/framework/manager_registry.h"
#include "platform/script/lua_api.h"
#include "platform/script/lua_types.h"
#include "script/util.h"

namespace sound_test {
namespace {

void WriteFile(const std::filesystem::path& file, const Bytes& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace

// Groups and their volume parameters have different names: sounds are routed to "SFX" or "BGM",
// while volumes are read and tweened as "Effect" or "Music".
const char* const kMixerJson = R"({"groups": {"name": "Master", "volume": "Master", "children": [
    {"name": "BGM", "volume": "Music"}, {"name": "SFX", "volume": "Effect"}]},
    "parameters": {"Master": 0, "Music": -6, "Effect": 0}})";

// Goes through a temporary file because sf_open takes a path. The result is empty if that file
// cannot be opened.
Bytes ToneWav(double seconds, float amplitude, double hz) {
  engine::testing::TempDir dir;
  const auto path = dir.path() / "tone.wav";
  SF_INFO info{};
  info.channels = 1;
  info.samplerate = 48000;
  // Samples are stored as 32-bit floats, so the tone keeps its computed values.
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return {};
  const auto count = static_cast<std::size_t>(seconds * 48000);
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz *
                                                         static_cast<double>(i) / 48000.0));
  }
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(count));
  // Closing completes the header and flushes the data, so it has to come before the file is read
  // back.
  sf_close(file);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The two AppConst flags are static and outlive the fixture, so their old values are saved here
// and put back by the destructor. The log receiver and the capture are set up before the managers
// exist, so their first lines and samples are kept too.
SoundFixture::SoundFixture()
    : savedDebugMode_(AppConst::debugMode), savedDevMode_(AppConst::DevMode) {
  AppConst::debugMode = false;
  AppConst::DevMode = false;
  engine->log().AddReceiver(
      [this](const std::string& message, const std::string&, engine::LogLevel level) {
        // Errors and anything more severe go to one list, warnings to the other; lower levels are
        // dropped.
        if (level >= engine::LogLevel::Error) errors.push_back(message);
        if (level == engine::LogLevel::Warning) warnings.push_back(message);
      });
  engine::AudioSystem::Of(*engine).nullDevice()->SetCapture(true);
  lua = std::make_unique<engine::LuaState>(*engine);
  lua->Start();
  EXPECT_TRUE(lua->DoString(R"(
    recorded, calls = {}, 0
    function Record(v) recorded[#recorded + 1] = v end
    function RecordedList() return unpack(recorded) end
    function Count() calls = calls + 1 end
    function Calls() return calls end)"));
  auto& registry = engine->Service<engine::ManagerRegistry>();
  engine->CreateObject(std::string(engine::ManagerRegistry::kHostName));
  resources = registry.AddManager<ResourceManager>("ResourceManager");
  sound = registry.AddManager<SoundManager>("SoundManager");
  engine->Step(0.02);  // the managers start
}

SoundFixture::~SoundFixture() {
  // Shutdown runs in the destructor body, while the lists the log receiver writes to still exist.
  // The Lua state goes after it, because the manager can hold script functions from that state
  // until then.
  engine->Shutdown();
  lua.reset();
  AppConst::debugMode = savedDebugMode_;
  AppConst::DevMode = savedDevMode_;
}

// The manifest is made from the hashes of the very bytes written, and all files must be in place
// before Initialize reads them. The two songs sit in separate bundles so that a test can have one
// loaded while the other still has to be read.
void SoundFixture::PublishAndInitialize() {
  struct Bundle {
    std::string path;
    Bytes bytes;
  };
  std::vector<Bundle> bundles;
  {
    engine::BundleWriter sfx;
    sfx.Add("beep", "AudioClip", "beep.wav", ToneWav(0.5));
    sfx.Add("long", "AudioClip", "long.wav", ToneWav(2.0));
    // Starts like a WAV file but holds no audio, so the asset is found and the decoding fails.
    sfx.Add("bad", "AudioClip", "bad.wav", Text("RIFF, but not really a sound"));
    sfx.Add("GameMixer", "AudioMixer", "GameMixer.mixer.json", Text(kMixerJson));
    bundles.push_back({"sfx.bundle", sfx.Finish()});
  }
  {
    engine::BundleWriter music;
    music.Add("songa", "AudioClip", "songa.wav", ToneWav(1.0, 0.5f, 300.0));
    bundles.push_back({"music.bundle", music.Finish()});
  }
  {
    engine::BundleWriter music;
    music.Add("songb", "AudioClip", "songb.wav", ToneWav(1.0, 0.5f, 600.0));
    bundles.push_back({"music2.bundle", music.Finish()});
  }
  const std::filesystem::path content = Util::AppContentPathURL(*engine);
  std::vector<engine::AssetBundleManifest::Entry> entries;
  for (const Bundle& b : bundles) {
    entries.push_back({b.path, {}, engine::ContentHash(b.bytes)});
    WriteFile(content / b.path, b.bytes);
  }
  std::string error;
  auto manifest = engine::AssetBundleManifest::Make(std::move(entries), error);
  ASSERT_TRUE(manifest) << error;
  // The file name must match the name given to Initialize below.
  WriteFile(content / "StreamingAssets", engine::BundleWriter::ManifestBundle(*manifest));
  bool ready = false;
  resources->Initialize("StreamingAssets", [&ready] { ready = true; });
  ASSERT_TRUE(StepUntil([&ready] { return ready; }));
}

namespace {
// The pop leaves the Lua stack as it was found.
engine::ScriptFunction Global(engine::LuaState& state, const char* name) {
  lua_State* L = state.L();
  lua_getglobal(L, name);
  engine::ScriptFunction fn = engine::ToScriptFunction(L, -1);
  lua_pop(L, 1);
  return fn;
}
}  // namespace

engine::ScriptFunction SoundFixture::Recorder() {
  return Global(*lua, "Record");
}

// Numbers may come back from Lua as integers or doubles, so both are accepted; other values are
// skipped. A failed call gives an empty list.
std::vector<int> SoundFixture::Recorded() {
  std::vector<int> values;
  const auto results = lua->CallFunction("RecordedList", {});
  if (!results) return values;
  for (const engine::Value& v : *results) {
    if (const auto* i = v.get_if<std::int64_t>()) values.push_back(static_cast<int>(*i));
    if (const auto* d = v.get_if<double>()) values.push_back(static_cast<int>(*d));
  }
  return values;
}

engine::ScriptFunction SoundFixture::Counter() {
  return Global(*lua, "Count");
}

// Answers -1 if the call fails or returns no number, which keeps that apart from zero calls.
int SoundFixture::Count() {
  const auto results = lua->CallFunction("Calls", {});
  if (!results || results->empty()) return -1;
  if (const auto* i = results->front().get_if<std::int64_t>()) return static_cast<int>(*i);
  if (const auto* d = results->front().get_if<double>()) return static_cast<int>(*d);
  return -1;
}

void SoundFixture::Run(double seconds, double dt) {
  // Rounding keeps a quotient just below a whole number from losing a step: 0.48 / 0.02 gives 24
  // steps.
  const auto n = static_cast<int>(std::lround(seconds / dt));
  for (int i = 0; i < n; ++i) engine->Step(dt);
}

bool SoundFixture::StepUntil(const std::function<bool()>& done) {
  // The condition is tested before each step, so one that already holds costs no time. It is
  // called again for the result and must bear repeated calls. The limit is 4 s of virtual time.
  for (int i = 0; i < 200 && !done(); ++i) engine->Step(0.02);
  return done();
}

void SoundFixture::InitMixer() {
  bool loaded = false;
  // The script callback is empty; the wait polls m_CurrentAudioMixer instead.
  sound->InitAudioMixer("sfx", {"GameMixer"}, engine::ScriptFunction());
  ASSERT_TRUE(StepUntil([&] {
    loaded = sound->m_CurrentAudioMixer != nullptr;
    return loaded;
  }));
}

const std::vector<float>& SoundFixture::out() const {
  // The capture grows with every step, so tests note frames() before a Run to mark where their
  // window starts.
  return engine::AudioSystem::Of(*const_cast<engine::testing::TestEngine&>(engine))
      .nullDevice()
      ->captured();
}

double SoundFixture::Level(std::size_t from, std::size_t to) const {
  const auto& o = out();
  double sum = 0.0;
  std::size_t n = 0;
  // Frame f has its left sample at 2 * f. A window reaching past the captured end is cut there,
  // and one with no frames at all gives 0.0, the same as silence.
  for (std::size_t f = from; f < to && 2 * f < o.size(); ++f, ++n) sum += o[2 * f] * o[2 * f];
  return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

double SoundFixture::Peak(std::size_t from, std::size_t to) const {
  const auto& o = out();
  double peak = 0.0;
  // Goes over single samples, so unlike Level it covers both channels.
  for (std::size_t s = 2 * from; s < 2 * to && s < o.size(); ++s) {
    peak = std::max(peak, static_cast<double>(std::abs(o[s])));
  }
  return peak;
}

bool SoundFixture::Logged(const std::string& part) const {
  for (const auto* list : {&errors, &warnings}) {
    for (const std::string& line : *list) {
      if (line.find(part) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace sound_test
