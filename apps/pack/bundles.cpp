/*
 * Turns a tree of bundle folders into bundle bytes plus a manifest bundle, and separately checks
 * bundles already on disk. Packing runs in stages: FindBundles gathers folders, assets and
 * settings, BuildOrder sorts the bundles by dependency, and PackBundles writes them in memory and
 * has the bytes read back. Faults collect as text in one error list, and a faulty tree, order or
 * write ends the run before the next stage, which relies on what the earlier one proved.
 * BuildBundles adds the disk writes. VerifyBundles uses the same read-back checks on listed files
 * but carries on past missing pieces.
 */
#include "apps/pack/bundles.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <system_error>

#include "apps/pack/bundle_check.h"
#include "apps/pack/file_io.h"
#include "platform/assets/asset_bundle_manifest.h"
#include "platform/assets/bundle_writer.h"
#include "platform/core/ascii.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace pack {
namespace {

constexpr const char* kSettingsFile = "bundle.json";
// The bundle's own index inside the archive.
constexpr const char* kIndexFile = "index.json";
constexpr std::string_view kMixerSuffix = ".mixer.json";

// One file of a bundle folder on its way into the archive. Classify fills file, name and kind,
// FindBundles adds source, and ReadSettings replaces extra for a sprite that has settings.
struct AssetSource {
  std::string file;  // the file name, in the folder and in the archive
  // Keeps the case of the file name; clash tests and fault lookups compare it lower-cased.
  std::string name;
  std::string kind;  // empty: not an asset kind
  json extra = json::object();
  fs::path source;
};

// Dependencies stay as "bundle.json" spells them and must match a bundle path exactly, so
// "UI/Main.bundle" does not name "ui/main.bundle".
struct BundleSource {
  std::string path;
  fs::path folder;
  std::vector<std::string> dependencies;  // as listed, each once
  std::vector<AssetSource> assets;        // by file name
};

// The kind and name of an asset file; an empty kind when the extension names none.
AssetSource Classify(const std::string& file) {
  AssetSource asset;
  asset.file = file;
  const std::string lower = engine::AsciiLower(file);
  // Tested ahead of the plain extensions, because the last extension of "music.mixer.json" is
  // ".json", which would make it a TemplateObject. Cutting 11 of its 16 characters leaves "music";
  // the size test rules out an empty name.
  if (lower.size() > kMixerSuffix.size() && lower.ends_with(kMixerSuffix)) {
    asset.kind = "AudioMixer";
    asset.name = file.substr(0, file.size() - kMixerSuffix.size());
    return asset;
  }
  const std::string extension = fs::path(lower).extension().string();
  if (extension == ".json") asset.kind = "TemplateObject";
  if (extension == ".png") asset.kind = "Sprite";
  if (extension == ".wav" || extension == ".ogg") asset.kind = "AudioClip";
  if (extension == ".gltf" || extension == ".glb") asset.kind = "Mesh";
  // Only the last extension goes, and the original case stays: "Door.Open.PNG" is a Sprite named
  // "Door.Open".
  asset.name = fs::path(file).stem().string();
  return asset;
}

// A path with a segment starting with "." (".git/", ".gitkeep") is not part of the sources.
bool IsHidden(const std::string& relative) {
  for (const fs::path& part : fs::path(relative)) {
    if (part.string().starts_with(".")) return true;
  }
  return false;
}

// Settles both length and element types, so a caller may then index the array and call
// get<double>() without a throw.
bool IsNumberArray(const json& value, std::size_t size) {
  return value.is_array() && value.size() == size &&
         std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_number(); });
}

// A sprite's settings: "rect" [x, y, width, height], "pivot" [x, y], "pixelsPerUnit" > 0.
std::string SpriteSettingsFault(const json& settings) {
  // The result is the first fault found, or an empty string. An empty object passes, since no key
  // is required.
  if (!settings.is_object()) return "the settings are not an object";
  for (const auto& [key, value] : settings.items()) {
    if (key == "rect") {
      if (!IsNumberArray(value, 4)) return "\"rect\" is not [x, y, width, height]";
      // Only width and height are limited: [-4, 0, 16, 16] passes here, while [0, 0, 16, 0] has no
      // area.
      if (value[2].get<double>() <= 0 || value[3].get<double>() <= 0) return "\"rect\" has no area";
    } else if (key == "pivot") {
      if (!IsNumberArray(value, 2)) return "\"pivot\" is not [x, y]";
    } else if (key == "pixelsPerUnit") {
      if (!value.is_number() || value.get<double>() <= 0)
        return "\"pixelsPerUnit\" is not a positive number";
    } else {
      return fmt::format("unknown setting \"{}\" (rect, pivot, pixelsPerUnit)", key);
    }
  }
  return {};
}

// Reads the folder's "bundle.json" into `bundle`; faults name the file.
void ReadSettings(BundleSource& bundle, std::vector<std::string>& errors) {
  const fs::path file = bundle.folder / kSettingsFile;
  // Only records the fault. Reading stops where the caller returns, so an unknown key does not
  // hide the faults after it.
  auto fail = [&](const std::string& why) {
    errors.push_back(fmt::format("{}: {}", file.string(), why));
  };
  const auto bytes = ReadAll(file);
  if (!bytes) return fail("cannot read");
  json settings;
  try {
    settings = json::parse(bytes->begin(), bytes->end());
  } catch (const json::exception& e) {
    return fail(fmt::format("not JSON: {}", e.what()));
  }
  if (!settings.is_object()) return fail("not a JSON object");
  for (const auto& [key, value] : settings.items()) {
    if (key != "dependencies" && key != "assets") {
      fail(fmt::format("unknown key \"{}\" (dependencies, assets)", key));
    }
  }
  if (const auto deps = settings.find("dependencies"); deps != settings.end()) {
    if (!deps->is_array()) return fail("\"dependencies\" is not an array of bundle paths");
    for (const json& dep : *deps) {
      if (!dep.is_string()) return fail("\"dependencies\" is not an array of bundle paths");
      const std::string path = dep.get<std::string>();
      // A repeated path keeps its first place: [b, c, b] becomes [b, c].
      if (std::find(bundle.dependencies.begin(), bundle.dependencies.end(), path) ==
          bundle.dependencies.end()) {
        bundle.dependencies.push_back(path);
      }
    }
  }
  if (const auto assets = settings.find("assets"); assets != settings.end()) {
    if (!assets->is_object()) return fail("\"assets\" is not an object of file names");
    for (const auto& [name, value] : assets->items()) {
      // File names are matched exactly, case included, against the assets FindBundles has already
      // collected.
      const auto asset = std::find_if(bundle.assets.begin(), bundle.assets.end(),
                                      [&](const AssetSource& a) { return a.file == name; });
      if (asset == bundle.assets.end()) {
        fail(fmt::format("settings for \"{}\", which the folder does not hold", name));
      } else if (asset->kind != "Sprite") {
        fail(fmt::format("settings for \"{}\", which is not a sprite", name));
      } else if (std::string why = SpriteSettingsFault(value); !why.empty()) {
        fail(fmt::format("\"{}\": {}", name, why));
      } else {
        asset->extra = value;
      }
    }
  }
}

// Every bundle folder below `src` with its assets and settings, by bundle path.
std::map<std::string, BundleSource> FindBundles(const fs::path& src,
                                                std::vector<std::string>& errors) {
  std::map<std::string, BundleSource> bundles;
  std::error_code error;
  if (!fs::is_directory(src, error)) {
    errors.push_back(fmt::format("{}: not a folder", src.string()));
    return bundles;
  }
  std::vector<std::string> files = FilesBelow(src, errors);
  // Dropped before both passes, so a "bundle.json" below ".git" makes no bundle and hidden files
  // raise no errors.
  std::erase_if(files, IsHidden);

  // Keyed by the folder as spelled on disk, because the second pass looks up parents in that
  // spelling, while bundle paths are lower-cased.
  std::map<std::string, std::string> folderToPath;  // relative folder -> bundle path
  // The first pass only finds bundle folders. It must finish before assets are placed, since the
  // sorted list puts "ui/a.png" ahead of "ui/bundle.json".
  for (const std::string& relative : files) {
    const fs::path file(relative);
    if (file.filename() != kSettingsFile) continue;
    const std::string folder = file.parent_path().generic_string();
    if (folder.empty()) {
      errors.push_back(
          fmt::format("{}: the tree itself is not a bundle; give each bundle a folder of its own",
                      (src / relative).string()));
      continue;
    }
    const std::string path = engine::AsciiLower(folder) + kBundleExtension;
    // Folders "UI" and "ui" both give "ui.bundle". The first keeps the entry; the second never
    // enters folderToPath, so its assets are reported below as well.
    const auto [it, added] = bundles.try_emplace(path);
    if (!added) {
      errors.push_back(fmt::format("{} and {} both make the bundle {}", it->second.folder.string(),
                                   (src / folder).string(), path));
      continue;
    }
    it->second.path = path;
    it->second.folder = src / folder;
    folderToPath[folder] = path;
  }

  for (const std::string& relative : files) {
    const fs::path file(relative);
    if (file.filename() == kSettingsFile) continue;
    // Only the direct parent counts: "ui/icons/a.png" does not belong to the bundle of "ui" but
    // needs a "bundle.json" in "ui/icons".
    const auto owner = folderToPath.find(file.parent_path().generic_string());
    if (owner == folderToPath.end()) {
      errors.push_back(fmt::format("{}: not in a bundle folder (a folder with {})",
                                   (src / relative).string(), kSettingsFile));
      continue;
    }
    AssetSource asset = Classify(file.filename().string());
    asset.source = src / relative;
    if (asset.kind.empty()) {
      errors.push_back(fmt::format(
          "{}: not an asset kind (.json template, .png sprite, .wav/.ogg sound, .mixer.json mixer, "
          ".gltf/.glb mesh)",
          asset.source.string()));
      continue;
    }
    if (asset.file == kIndexFile) {
      errors.push_back(fmt::format("{}: the name {} is the bundle's own index; rename the file",
                                   asset.source.string(), kIndexFile));
      continue;
    }
    // The files arrive sorted, so each asset list is in file name order whatever order the disk
    // lists them in.
    bundles[owner->second].assets.push_back(std::move(asset));
  }

  for (auto& [path, bundle] : bundles) {
    // Names clash regardless of case and kind: "Coin.png" and "coin.wav" both make "coin". The
    // pointers stay valid because nothing is added to bundle.assets while they are in use.
    std::map<std::string, const AssetSource*> names;
    for (const AssetSource& asset : bundle.assets) {
      const auto [it, added] = names.emplace(engine::AsciiLower(asset.name), &asset);
      if (!added) {
        errors.push_back(fmt::format("{} and {} both make the asset \"{}\" of {}",
                                     it->second->source.string(), asset.source.string(), it->first,
                                     path));
      }
    }
    // Comes after all assets are placed, because settings for a file not yet in bundle.assets
    // would be reported as a fault.
    ReadSettings(bundle, errors);
  }
  return bundles;
}

// Checks that every dependency is a bundle of the tree and that they form no cycle; returns the
// build order: repeatedly the first path (by path) whose dependencies are all placed.
std::vector<std::string> BuildOrder(const std::map<std::string, BundleSource>& bundles,
                                    std::vector<std::string>& errors) {
  // Every unknown dependency is reported before giving up. The walk below must not start with one,
  // as it looks bundles up with at(), which throws on a missing path.
  bool known = true;
  for (const auto& [path, bundle] : bundles) {
    for (const std::string& dep : bundle.dependencies) {
      if (bundles.count(dep) == 0) {
        errors.push_back(fmt::format(
            "{}: the dependency \"{}\" is not a bundle of the tree (bundle paths look like "
            "\"{}\")",
            (bundle.folder / kSettingsFile).string(), dep, path));
        known = false;
      }
    }
  }
  if (!known) return {};

  // A depth-first walk by path finds a cycle, if any, as the stretch of the walk's stack from
  // the bundle met again.
  enum class Mark { None, Open, Done };
  // A path not met before gets a zero Mark from operator[], which is None only as long as None is
  // the first enumerator.
  std::map<std::string, Mark> marks;
  std::vector<std::string> stack;
  // Returns false once a cycle is reported, and that passes straight up through the callers, so
  // one run names at most one cycle.
  std::function<bool(const std::string&)> visit = [&](const std::string& path) {
    marks[path] = Mark::Open;
    stack.push_back(path);
    for (const std::string& dep : bundles.at(path).dependencies) {
      // An Open bundle is still on the stack. With the stack [x, a, b] and b needing a, the text
      // is "a -> b -> a", without x, which merely led there. A bundle that lists itself gives "a
      // -> a".
      if (marks[dep] == Mark::Open) {
        std::string cycle;
        for (auto it = std::find(stack.begin(), stack.end(), dep); it != stack.end(); ++it)
          cycle += *it + " -> ";
        errors.push_back(fmt::format("dependency cycle: {}{}", cycle, dep));
        return false;
      }
      if (marks[dep] == Mark::None && !visit(dep)) return false;
    }
    stack.pop_back();
    marks[path] = Mark::Done;
    return true;
  };
  for (const auto& [path, bundle] : bundles) {
    if (marks[path] == Mark::None && !visit(path)) return {};
  }

  std::vector<std::string> order;
  std::set<std::string> placed;
  // Ends only because unknown dependencies and cycles are ruled out above: some unplaced bundle is
  // then ready on each pass. If a needs c, while b and c need nothing, the passes place b, then c,
  // then a.
  while (order.size() < bundles.size()) {
    for (const auto& [path, bundle] : bundles) {
      if (placed.count(path) != 0) continue;
      if (std::all_of(bundle.dependencies.begin(), bundle.dependencies.end(),
                      [&](const std::string& dep) { return placed.count(dep) != 0; })) {
        order.push_back(path);
        placed.insert(path);
        break;  // start again from the first path
      }
    }
  }
  return order;
}

}  // namespace

// The files list is filled only after the last error test, so an early return never hands out part
// of a set, though order may already be filled.
BundleSet PackBundles(const fs::path& src) {
  BundleSet set;
  const std::map<std::string, BundleSource> bundles = FindBundles(src, set.errors);
  if (!set.errors.empty()) return set;
  set.order = BuildOrder(bundles, set.errors);
  if (!set.errors.empty()) return set;

  BundleFiles files;
  std::vector<engine::AssetBundleManifest::Entry> entries;
  for (const std::string& path : set.order) {
    const BundleSource& bundle = bundles.at(path);
    engine::BundleWriter writer;
    // A failed read does not end the inner loop, so each unreadable file of the bundle is named;
    // the flag then keeps an incomplete archive from being finished.
    bool read = true;
    for (const AssetSource& asset : bundle.assets) {
      auto bytes = ReadAll(asset.source);
      if (!bytes) {
        set.errors.push_back(fmt::format("cannot read {}", asset.source.string()));
        read = false;
        continue;
      }
      writer.Add(asset.name, asset.kind, asset.file, std::move(*bytes), asset.extra);
    }
    if (!read) continue;
    try {
      std::vector<std::uint8_t> bytes = writer.Finish();
      // The hash has to be taken before the next line moves the bytes away. The entry holds direct
      // dependencies only; the manifest is asked for the full set later.
      entries.push_back({path, bundle.dependencies, engine::ContentHash(bytes)});
      files.emplace(path, std::move(bytes));
    } catch (const std::exception& e) {
      set.errors.push_back(
          fmt::format("{}: cannot write the bundle: {}", bundle.folder.string(), e.what()));
    }
  }
  // A bundle skipped above has no entry, so the manifest is made only when none was skipped.
  if (!set.errors.empty()) return set;

  std::string why;
  const auto manifest = engine::AssetBundleManifest::Make(entries, why);
  if (!manifest) {
    set.errors.push_back(fmt::format("{}: cannot make the manifest: {}", src.string(), why));
    return set;
  }

  // Back from the written bytes, the way the game reads them; faults name the source file.
  const auto faults = CheckBundles(set.order, files, [&](const std::string& path) {
    return manifest->GetAllDependencies(path);
  });
  for (const BundleFault& fault : faults) {
    const BundleSource& bundle = bundles.at(fault.bundle);
    // The fault carries the lower-case index name, hence the lowering here. FindBundles refused
    // names that clash this way, so at most one asset matches. An empty name stands for the bundle
    // as a whole.
    const auto asset = std::find_if(
        bundle.assets.begin(), bundle.assets.end(),
        [&](const AssetSource& a) { return engine::AsciiLower(a.name) == fault.asset; });
    if (fault.asset.empty() || asset == bundle.assets.end()) {
      set.errors.push_back(fmt::format("{}: the written bundle {} does not open: {}",
                                       bundle.folder.string(), fault.bundle, fault.why));
    } else {
      set.errors.push_back(fmt::format("{}: does not load as {}: {}", asset->source.string(),
                                       asset->kind, fault.why));
    }
  }

  std::vector<std::uint8_t> manifestBundle = engine::BundleWriter::ManifestBundle(*manifest);
  const ManifestContents reread = ReadManifestBundle(manifestBundle);
  // The comparison covers order too: the same bundles in another sequence count as a fault.
  if (!reread.error.empty() || reread.paths != set.order) {
    set.errors.push_back(fmt::format("the manifest bundle does not read back: {}",
                                     reread.error.empty() ? "other bundles" : reread.error));
  }
  if (!set.errors.empty()) return set;

  // The bytes can be moved out now, because the checks above were the last to read the map.
  for (const std::string& path : set.order) set.files.push_back({path, std::move(files.at(path))});
  set.files.push_back({kManifestBundle, std::move(manifestBundle)});
  return set;
}

BundleSet BuildBundles(const fs::path& src, const fs::path& out) {
  BundleSet set = PackBundles(src);
  // The list is empty when packing failed. A failed write is recorded and the loop goes on; the
  // manifest bundle, last in the list, is written after the bundles.
  for (const PackedFile& file : set.files) {
    if (std::string why = WriteAll(out / file.path, file.bytes); !why.empty())
      set.errors.push_back(std::move(why));
  }
  return set;
}

std::vector<std::string> VerifyBundles(const fs::path& dir,
                                       const std::vector<std::string>& listed) {
  std::vector<std::string> faults;
  // As a set, it checks a path listed twice only once, and gives the bundles in path order.
  std::set<std::string> bundles;
  bool hasManifest = false;
  for (const std::string& path : listed) {
    if (path == kManifestBundle) hasManifest = true;
    if (path.ends_with(kBundleExtension)) bundles.insert(path);
  }
  // Content without any bundles needs no manifest, so this is not a fault.
  if (!hasManifest && bundles.empty()) return faults;

  BundleFiles files;
  for (const std::string& path : bundles) {
    // A listed file that cannot be read is reported by the "files.txt" check.
    if (auto bytes = ReadAll(dir / path)) files.emplace(path, std::move(*bytes));
  }

  ManifestContents manifest;
  // Needed beside manifest.error, which is also empty when no manifest was read at all.
  bool manifestRead = false;
  if (!hasManifest) {
    faults.push_back(fmt::format("the bundles have no manifest bundle {}", kManifestBundle));
  } else if (const auto bytes = ReadAll(dir / kManifestBundle)) {
    manifest = ReadManifestBundle(*bytes);
    manifestRead = manifest.error.empty();
    if (!manifestRead) {
      faults.push_back(
          fmt::format("{}: not a readable manifest bundle: {}", kManifestBundle, manifest.error));
    }
  }

  // Becomes the manifest's order followed by the bundles it does not list. Without a readable
  // manifest it is all listed bundles by path, so they are still opened and checked.
  std::vector<std::string> order;
  if (manifestRead) {
    for (const std::string& path : manifest.paths) {
      std::error_code error;
      // Such a path stays out of order and is not opened; the disk is asked only to choose the
      // message.
      if (bundles.count(path) == 0) {
        faults.push_back(
            fs::is_regular_file(dir / path, error)
                ? fmt::format("{} lists {}, which files.txt does not list", kManifestBundle, path)
                : fmt::format("{} lists {}, which is missing", kManifestBundle, path));
        continue;
      }
      order.push_back(path);
      const auto file = files.find(path);
      // A file that could not be read has no bytes to hash and is passed over. ReadManifestBundle
      // stores a hash for each path it lists, so the lookup adds no entry.
      if (file != files.end() && engine::ContentHash(file->second) != manifest.hashes[path]) {
        faults.push_back(fmt::format("{}: the content hash is {}, {} says {}", path,
                                     engine::ContentHash(file->second), kManifestBundle,
                                     manifest.hashes[path]));
      }
    }
  }
  for (const std::string& path : bundles) {
    if (std::find(order.begin(), order.end(), path) != order.end()) continue;
    // Reported only against a manifest that was read; otherwise a fault of the manifest would be
    // repeated for every bundle.
    if (manifestRead) faults.push_back(fmt::format("{} is not in {}", path, kManifestBundle));
    order.push_back(path);
  }

  const auto bundleFaults = CheckBundles(order, files, [&](const std::string& path) {
    // With no manifest read the map is empty, and each bundle is opened with no dependencies
    // beside it.
    const auto it = manifest.allDependencies.find(path);
    return it == manifest.allDependencies.end() ? std::vector<std::string>{} : it->second;
  });
  for (const BundleFault& fault : bundleFaults) {
    faults.push_back(fault.asset.empty()
                         ? fmt::format("{}: does not open: {}", fault.bundle, fault.why)
                         : fmt::format("{}: the asset \"{}\" does not load: {}", fault.bundle,
                                       fault.asset, fault.why));
  }
  return faults;
}

}  // namespace pack
