#pragma once

// Asset bundles from their source folders, and the checks of the bundles in a packaged-content
// folder.
//
// A bundle source tree holds one folder per bundle, at any depth: a folder is a bundle when it
// holds a "bundle.json". Its path below the tree, lower-cased, with ".bundle" appended, is the
// bundle's path ("ui/main/" -> "ui/main.bundle"). Every other file of the folder is an asset,
// its kind told by the extension:
//   .mixer.json       AudioMixer      (name: the file name without ".mixer.json")
//   .json             TemplateObject  (a scene object tree in the scene object format)
//   .png              Sprite          (the whole picture unless the settings give a rect)
//   .wav, .ogg        AudioClip
// Other assets are named by their file name without the extension. Names starting with "." are
// ignored; any other file outside a bundle folder, or of another kind, is an error.
//
// "bundle.json":
//   {"dependencies": ["common.bundle"],
//    "assets": {"coin.png": {"rect": [0, 0, 16, 16], "pivot": [0.5, 0.5], "pixelsPerUnit": 100}}}
// Both keys are optional. "dependencies" names the bundles (by path) whose assets this one's
// template objects use; "assets" holds the settings of the folder's sprites.
//
// Every bundle is written, reopened and each of its assets loaded (templates with their
// dependencies' bundles open), so a picture, sound or template that does not load is reported
// against its source file. The manifest bundle "StreamingAssets" lists the bundles in build
// order (every dependency before the bundles that need it, otherwise by path) with their direct
// dependencies and content hashes. The same sources always give the same bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pack {

// The manifest bundle's path, and the extension of every other bundle path.
inline constexpr const char* kManifestBundle = "StreamingAssets";
inline constexpr const char* kBundleExtension = ".bundle";

struct PackedFile {
  std::string path;  // below the output folder, "/" separators
  std::vector<std::uint8_t> bytes;
};

struct BundleSet {
  std::vector<std::string> order;  // bundle paths in build order
  // Every bundle in build order, then the manifest bundle; empty when there are errors.
  std::vector<PackedFile> files;
  std::vector<std::string> errors;
};

// Packs the bundle sources below `src` in memory, with the checks above.
BundleSet PackBundles(const std::filesystem::path& src);

// PackBundles, then writes each file to `out`/<path> (through a temporary name). Nothing is
// written when the sources have errors.
BundleSet BuildBundles(const std::filesystem::path& src, const std::filesystem::path& out);

// The faults of the bundles among `listed` (the paths "files.txt" lists) in the packaged-content
// folder `dir`: a bundle or manifest bundle that does not open, an asset that does not load, a
// bundle the manifest lists that is missing or has another content hash, a listed bundle the
// manifest does not know, bundles without a manifest bundle.
std::vector<std::string> VerifyBundles(const std::filesystem::path& dir,
                                       const std::vector<std::string>& listed);

}  // namespace pack
