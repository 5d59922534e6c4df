#include "platform/assets/asset_bundle.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <utility>

#include "platform/assets/asset_bundle_manifest.h"
#include "platform/assets/asset_bundle_registry.h"
#include "platform/assets/template_object.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/core/ascii.h"
#include "platform/core/engine.h"
#include "platform/core/json_read.h"
#include "platform/core/scene_manager.h"
#include "platform/core/scene_object.h"
#include "platform/core/scene_reader.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_decode.h"
#include "platform/render/sprite.h"
#include "platform/render/texture.h"
#include "platform/render/texture_decode.h"

#define ENGINE_LOG_DOMAIN "assets"

namespace engine {

namespace {

struct ZipDiscard {
  // Read-only: nothing to write back.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;

// Caps on what one archive member may inflate to, whatever its directory entry claims: a forged
// archive must not make the engine hold gigabytes.
constexpr std::size_t kMaxIndexBytes = 4u * 1024u * 1024u;
constexpr std::size_t kMaxFileBytes = 128u * 1024u * 1024u;

constexpr std::string_view kKinds[] = {
    "TemplateObject",      "Texture", "Sprite", "AudioClip", "AudioMixer",
    "AssetBundleManifest", "Mesh"};

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// Both kinds come from an image file and share the decoded texture. An empty kind, as KindOf gives
// for an unknown name, is not an image.
bool IsImageKind(std::string_view kind) {
  return kind == "Texture" || kind == "Sprite";
}

// Reads a whole member; false with `error` for a missing member, a read or CRC failure, or a
// member larger than `limit`.
bool ReadMember(zip_t* archive, const std::string& file, std::size_t limit,
                std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  const zip_int64_t index = zip_name_locate(archive, file.c_str(), 0);
  if (index < 0) {
    error = "no file " + Quoted(file) + " in the archive";
    return false;
  }
  ZipFile member(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!member) {
    error = "cannot read " + Quoted(file) + ": " + zip_strerror(archive);
    return false;
  }
  char buffer[64 * 1024];
  while (true) {
    // The CRC is checked at the end of the data: the last read then gives -1 instead of 0.
    const zip_int64_t n = zip_fread(member.get(), buffer, sizeof buffer);
    if (n < 0) {
      error = "cannot read " + Quoted(file) + ": " + zip_file_strerror(member.get());
      bytes.clear();
      return false;
    }
    // Only a read of 0 means success, as it comes after the CRC has matched. Until then the bytes
    // gathered so far are unverified.
    if (n == 0) return true;
    // Counts the bytes actually inflated and checks before appending, so the vector's contents
    // never pass the limit. A member of exactly `limit` bytes is accepted.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) {
      error = Quoted(file) + " is larger than " + std::to_string(limit) + " bytes";
      bytes.clear();
      return false;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

// The numbers of a JSON array of exactly `count` finite numbers.
bool Numbers(const nlohmann::json& value, std::size_t count, std::vector<float>& out) {
  if (!value.is_array() || value.size() != count) return false;
  out.clear();
  for (const nlohmann::json& item : value) {
    if (!item.is_number()) return false;
    const double d = item.get<double>();
    // The bound keeps the conversion to float finite. On a failure here `out` may already hold the
    // numbers before the bad one, so callers use it only after a true result.
    if (!std::isfinite(d) || std::fabs(d) > 1e9) return false;
    out.push_back(static_cast<float>(d));
  }
  return true;
}

// Checks the index fields a sprite may carry; the rectangle is checked against the texture when
// it loads.
bool CheckSpriteFields(const nlohmann::json& entry, std::string& why) {
  std::vector<float> numbers;
  if (entry.contains("rect") && !Numbers(entry["rect"], 4, numbers)) {
    why = "\"rect\" is not [x, y, width, height]";
    return false;
  }
  if (entry.contains("pivot") && !Numbers(entry["pivot"], 2, numbers)) {
    why = "\"pivot\" is not [x, y]";
    return false;
  }
  if (entry.contains("pixelsPerUnit")) {
    const nlohmann::json& ppu = entry["pixelsPerUnit"];
    // The order matters: get<double> throws on a value that is not a number, and the is_number
    // test stops the chain before that.
    if (!ppu.is_number() || !std::isfinite(ppu.get<double>()) || ppu.get<double>() <= 0.0 ||
        ppu.get<double>() > 1e9) {
      why = "\"pixelsPerUnit\" is not a positive number";
      return false;
    }
  }
  return true;
}

}  // namespace

// All that a bundle owns, held behind a pointer. Open fills it step by step, and an early return
// there releases whatever was built so far. The engine and the registry are borrowed and set to
// null by EngineGone.
struct AssetBundle::State {
  struct Entry {
    std::string name;
    std::string kind;
    std::string file;
    // The whole index object of the entry; the optional sprite fields are read from it at load
    // time.
    nlohmann::json fields;
  };

  Engine* engine = nullptr;
  AssetBundleRegistry* registry = nullptr;
  std::string name;
  // The archive reads from these bytes in place.
  std::vector<std::uint8_t> bytes;
  // Declared after `bytes` so that it is destroyed first, while the memory it reads from still
  // exists.
  ZipArchive archive;
  std::vector<Entry> entries;
  // Maps the lower-cased name to a position in `entries`. A position stays right while the vector
  // grows, where a pointer would not.
  std::map<std::string, std::size_t, std::less<>> byName;
  // Decoded assets by requested kind and name, and decoded textures by file.
  std::map<std::pair<std::string, std::string>, std::shared_ptr<Asset>> loaded;
  std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures;
  // The templates this bundle loaded, kept so that Unload(true) can have the registry destroy
  // exactly these.
  std::vector<std::shared_ptr<TemplateObject>> templates;
  bool unloaded = false;

  // Ignores ASCII case, since names are stored lower-cased. The pointer stays valid for the
  // bundle's life because `entries` does not change after Open.
  const Entry* Find(std::string_view assetName) const {
    const auto it = byName.find(engine::AsciiLower(assetName));
    return it == byName.end() ? nullptr : &entries[it->second];
  }
};

AssetBundle::AssetBundle(Passkey, std::unique_ptr<State> state) : state_(std::move(state)) {}

// Leaves loaded templates with the registry. Does nothing when the bundle was already unloaded.
AssetBundle::~AssetBundle() {
  Unload(false);
}

std::unique_ptr<AssetBundle> AssetBundle::Open(Engine& engine, std::string name,
                                               std::vector<std::uint8_t> bytes,
                                               std::string& error) {
  auto state = std::make_unique<State>();
  state->engine = &engine;
  state->name = std::move(name);
  state->bytes = std::move(bytes);
  const std::string where = "bundle " + Quoted(state->name);
  if (state->bytes.empty()) {
    error = where + " is empty";
    return nullptr;
  }

  zip_error_t zipError;
  zip_error_init(&zipError);
  zip_source_t* source =
      zip_source_buffer_create(state->bytes.data(), state->bytes.size(), 0, &zipError);
  if (source == nullptr) {
    error = where + " cannot be read: " + zip_error_strerror(&zipError);
    zip_error_fini(&zipError);
    return nullptr;
  }
  state->archive.reset(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError));
  if (!state->archive) {
    zip_source_free(source);
    error = where + " is not a readable archive: " + zip_error_strerror(&zipError);
    zip_error_fini(&zipError);
    return nullptr;
  }
  zip_error_fini(&zipError);

  std::vector<std::uint8_t> indexBytes;
  std::string why;
  if (zip_name_locate(state->archive.get(), "index.json", 0) < 0) {
    error = where + " has no index.json";
    return nullptr;
  }
  if (!ReadMember(state->archive.get(), "index.json", kMaxIndexBytes, indexBytes, why)) {
    error = where + ": " + why;
    return nullptr;
  }
  JsonReadError jsonError;
  std::optional<nlohmann::json> index = ReadJson(
      std::string_view(reinterpret_cast<const char*>(indexBytes.data()), indexBytes.size()),
      jsonError);
  if (!index) {
    error = where + ": index.json is not valid JSON (" + jsonError.what + ")";
    return nullptr;
  }
  if (!index->is_object() || !index->contains("assets") || !(*index)["assets"].is_array()) {
    error = where + ": index.json is not an object with an \"assets\" array";
    return nullptr;
  }
  std::size_t position = 0;
  // Each entry moves into the bundle: its fields are kept, never copied.
  for (nlohmann::json& item : (*index)["assets"]) {
    const std::string entryWhere = where + ": index entry #" + std::to_string(position++);
    if (!item.is_object()) {
      error = entryWhere + " is not an object";
      return nullptr;
    }
    for (const char* key : {"name", "kind", "file"}) {
      if (!item.contains(key) || !item[key].is_string() || item[key].get<std::string>().empty()) {
        error = entryWhere + " has no \"" + key + "\" string";
        return nullptr;
      }
    }
    State::Entry entry{engine::AsciiLower(item["name"].get<std::string>()),
                       item["kind"].get<std::string>(),
                       item["file"].get<std::string>(),
                       {}};
    const std::string assetWhere = where + ": asset " + Quoted(entry.name);
    if (std::find(std::begin(kKinds), std::end(kKinds), entry.kind) == std::end(kKinds)) {
      error = assetWhere + " has the unknown kind " + Quoted(entry.kind);
      return nullptr;
    }
    if (IsImageKind(entry.kind) && !CheckSpriteFields(item, why)) {
      error = assetWhere + ": " + why;
      return nullptr;
    }
    const zip_int64_t member = zip_name_locate(state->archive.get(), entry.file.c_str(), 0);
    if (member < 0 || entry.file.ends_with('/')) {
      error = assetWhere + " names the file " + Quoted(entry.file) + ", which the archive lacks";
      return nullptr;
    }
    if (!state->byName.emplace(entry.name, state->entries.size()).second) {
      error = assetWhere + " is listed twice";
      return nullptr;
    }
    entry.fields = std::move(item);
    state->entries.push_back(std::move(entry));
  }

  state->registry = &engine.Service<AssetBundleRegistry>();
  auto bundle = std::make_unique<AssetBundle>(Passkey{}, std::move(state));
  bundle->state_->registry->Add(*bundle);
  return bundle;
}

const std::string& AssetBundle::name() const {
  return state_->name;
}

// Gives the lower-cased names in index order, also after Unload, which leaves the entries in
// place.
std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  names.reserve(state_->entries.size());
  for (const State::Entry& entry : state_->entries) names.push_back(entry.name);
  return names;
}

bool AssetBundle::Contains(std::string_view assetName) const {
  return state_->Find(assetName) != nullptr;
}

std::string AssetBundle::KindOf(std::string_view assetName) const {
  const State::Entry* entry = state_->Find(assetName);
  return entry == nullptr ? std::string{} : entry->kind;
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view assetName, std::string_view kind,
                                              std::string* error) {
  State& s = *state_;
  std::string why;
  auto fail = [&](std::string reason) -> std::shared_ptr<Asset> {
    if (error != nullptr) *error = std::move(reason);
    return nullptr;
  };
  const std::string where = "bundle " + Quoted(s.name);
  if (s.unloaded) return fail(where + " is unloaded");
  const State::Entry* entry = s.Find(assetName);
  if (entry == nullptr)
    return fail(where + " has no asset " + Quoted(engine::AsciiLower(assetName)));
  const bool fits = entry->kind == kind || (entry->kind == "Texture" && kind == "Sprite");
  if (!fits) {
    return fail(where + ": asset " + Quoted(entry->name) + " is of kind " + entry->kind + ", not " +
                std::string(kind));
  }
  const auto key = std::make_pair(std::string(kind), entry->name);
  if (const auto it = s.loaded.find(key); it != s.loaded.end()) return it->second;

  const std::string assetWhere = where + ": asset " + Quoted(entry->name);
  std::vector<std::uint8_t> bytes;
  // Textures are decoded once per file, so sprites cut from one sheet share it.
  std::shared_ptr<Texture> texture;
  if (IsImageKind(entry->kind)) {
    if (const auto it = s.textures.find(entry->file); it != s.textures.end()) texture = it->second;
  }
  if (!texture && !ReadMember(s.archive.get(), entry->file, kMaxFileBytes, bytes, why)) {
    return fail(assetWhere + ": " + why);
  }

  std::shared_ptr<Asset> asset;
  if (kind == TemplateObject::kKind) {
    const SceneReader reader(*s.engine,
                             [this](std::string_view name) { return ResolveImage(name); });
    try {
      const std::string text(bytes.begin(), bytes.end());
      auto object =
          std::make_shared<TemplateObject>(reader.ReadTemplate(text, s.name + ":" + entry->file));
      s.templates.push_back(object);
      s.registry->Keep(object);
      asset = std::move(object);
    } catch (const std::exception& ex) {
      return fail(assetWhere + ": " + ex.what());
    }
  } else if (IsImageKind(kind)) {
    if (!texture) {
      texture = DecodeTexture(bytes, why);
      if (!texture) return fail(assetWhere + ": " + why);
      texture->SetName(entry->name);
      s.textures.emplace(entry->file, texture);
    }
    if (kind == "Texture") {
      asset = texture;
    } else {
      auto sprite = std::make_shared<Sprite>();
      const auto width = static_cast<float>(texture->width);
      const auto height = static_cast<float>(texture->height);
      sprite->textureSize = Vector2(width, height);
      sprite->rect = Rect(0.0f, 0.0f, width, height);
      std::vector<float> n;
      // A plain texture loaded as a sprite covers it whole, whatever its entry says.
      const bool ownFields = entry->kind == "Sprite";
      if (ownFields && entry->fields.contains("rect") && Numbers(entry->fields["rect"], 4, n)) {
        if (n[0] < 0 || n[1] < 0 || n[2] <= 0 || n[3] <= 0 || n[0] + n[2] > width ||
            n[1] + n[3] > height) {
          return fail(assetWhere + ": \"rect\" does not fit in the " +
                      std::to_string(texture->width) + "x" + std::to_string(texture->height) +
                      " texture");
        }
        sprite->rect = Rect(n[0], n[1], n[2], n[3]);
      }
      if (ownFields && entry->fields.contains("pivot") && Numbers(entry->fields["pivot"], 2, n)) {
        sprite->pivot = Vector2(n[0], n[1]);
      }
      if (ownFields && entry->fields.contains("pixelsPerUnit")) {
        sprite->pixelsPerUnit = entry->fields["pixelsPerUnit"].get<float>();
      }
      sprite->texture = texture;
      asset = std::move(sprite);
    }
  } else if (kind == AudioClip::kKind) {
    asset = AudioClip::Decode(bytes, why);
  } else if (kind == AudioMixer::kKind) {
    asset = AudioMixer::Parse(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), why);
  } else if (kind == AssetBundleManifest::kKind) {
    asset = AssetBundleManifest::Parse(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), why);
  } else if (kind == Mesh::kKind) {
    asset = DecodeMesh(bytes, why);
  }
  if (!asset) return fail(assetWhere + ": " + why);
  asset->SetName(entry->name);
  s.loaded.emplace(key, asset);
  return asset;
}

std::shared_ptr<Asset> AssetBundle::ResolveImage(std::string_view assetName) {
  auto loadFrom = [&](AssetBundle& bundle) -> std::shared_ptr<Asset> {
    const std::string kind = bundle.KindOf(assetName);
    if (!IsImageKind(kind) && kind != Mesh::kKind) return nullptr;
    std::string why;
    std::shared_ptr<Asset> asset = bundle.LoadAsset(assetName, kind, &why);
    if (!asset) ENGINE_LOG_WARNING(state_->engine->log(), "{}", why);
    if (!asset && kind == Mesh::kKind) {
      // The template still loads; the mesh draws as a placeholder, so the fault shows.
      auto placeholder = std::make_shared<Mesh>();
      placeholder->SetName(engine::AsciiLower(assetName));
      placeholder->failed = true;
      asset = std::move(placeholder);
    } else if (!asset && IsImageKind(kind)) {
      // Likewise a picture that does not decode: a magenta check in its place.
      std::shared_ptr<Texture> texture = PlaceholderTexture(engine::AsciiLower(assetName));
      if (kind == "Texture") {
        asset = std::move(texture);
      } else {
        auto sprite = std::make_shared<Sprite>();
        sprite->SetName(texture->name());
        sprite->textureSize =
            Vector2(static_cast<float>(texture->width), static_cast<float>(texture->height));
        sprite->rect = Rect(0.0f, 0.0f, sprite->textureSize.x, sprite->textureSize.y);
        sprite->texture = std::move(texture);
        asset = std::move(sprite);
      }
    }
    return asset;
  };
  if (auto own = loadFrom(*this)) return own;
  if (state_->registry != nullptr) {
    // A copy: loading may not open or close bundles, but the list is not ours to hold on to.
    const std::vector<AssetBundle*> open = state_->registry->openBundles();
    for (AssetBundle* other : open) {
      if (other == this) continue;
      if (auto found = loadFrom(*other)) return found;
    }
  }
  // Scene-level assets last, through the resolver scene files use.
  if (const SceneReader::AssetResolver& resolver = state_->engine->scenes().assetResolver()) {
    return resolver(assetName);
  }
  return nullptr;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  State& s = *state_;
  if (s.unloaded) return;
  // Set before anything is released, so a call that comes back in through the registry returns
  // early or is refused by LoadAsset.
  s.unloaded = true;
  if (s.registry != nullptr) {
    s.registry->Remove(*this);
    if (unloadAllLoadedObjects) {
      // Must run before the list is cleared below, as it is the only record of which templates
      // came from this bundle.
      for (const auto& object : s.templates) s.registry->Destroy(*object);
    }
  }
  // Without unloadAllLoadedObjects the registry keeps the templates alive; every other asset
  // lives as long as its holders do.
  s.templates.clear();
  s.loaded.clear();
  s.textures.clear();
  // Goes before the bytes, which the archive reads in place.
  s.archive.reset();
  // Assigning an empty vector gives up the old contents, so an unloaded bundle does not hold on to
  // the archive's data.
  s.bytes = {};
}

bool AssetBundle::isUnloaded() const {
  return state_->unloaded;
}

// Unload comes first because it still needs the registry. With the pointers null and the bundle
// marked unloaded, the later destructor touches neither.
void AssetBundle::EngineGone() {
  Unload(false);
  state_->registry = nullptr;
  state_->engine = nullptr;
}

}  // namespace engine
