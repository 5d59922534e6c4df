#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {

class AssetBundleManifest;

// Writes bundle files in the format AssetBundle reads: the build tool and the tests make their
// bundles with it.
class BundleWriter {
 public:
  // Adds an asset: its name (stored lower-case), its kind, the file name inside the archive and
  // the file's bytes. `extra` carries the index fields of the kind, such as a sprite's "rect",
  // "pivot" and "pixelsPerUnit".
  void Add(std::string name, std::string kind, std::string file, std::vector<std::uint8_t> bytes,
           nlohmann::json extra = nlohmann::json::object());
  // The finished bundle file: the same assets added in the same order give the same bytes (every
  // entry is dated 1980-01-01 00:00). Throws std::runtime_error on a duplicate asset or file
  // name.
  std::vector<std::uint8_t> Finish() const;

  // The manifest bundle: one asset "AssetBundleManifest" holding `manifest`.
  static std::vector<std::uint8_t> ManifestBundle(const AssetBundleManifest& manifest);

 private:
  struct Entry {
    std::string name, kind, file;
    std::vector<std::uint8_t> bytes;
    nlohmann::json extra;
  };
  std::vector<Entry> entries_;
};

// The lower-case hex MD5 of `bytes`: a bundle's content hash in the manifest.
std::string ContentHash(const std::vector<std::uint8_t>& bytes);

}  // namespace engine
