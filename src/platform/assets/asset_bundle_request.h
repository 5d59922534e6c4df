#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AssetBundle;
class Engine;
class WebRequest;

// An asynchronous read of a bundle file from a URL (any URL the engine's WebRequest reads: file,
// packaged-content jar, http), opened as an AssetBundle when the bytes are in.
//
// ReadCached goes through the engine's bundle cache (BundleCache): a file kept under the
// persistent data folder for the content hash is used without reading the URL again; a kept file
// whose bytes no longer have that hash is dropped and the URL is read; bytes read from the URL
// whose hash matches are kept for next time.
//
// The request never finishes inside Read/ReadCached; `completed` is called once, on the main
// thread, when it is done, successful or not. Errors are reported by error(), never thrown.
class AssetBundleRequest : public std::enable_shared_from_this<AssetBundleRequest> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // Reads `url` with no cache (the manifest bundle). `name` names the bundle (its path).
  static std::shared_ptr<AssetBundleRequest> Read(Engine& engine, std::string url,
                                                  std::string name);
  // Reads `url` through the bundle cache under `hash` (32 hex digits). An empty hash reads
  // without the cache; so does a hash that is not 32 lower-case hex digits (with a warning), which
  // never becomes part of a path. Bytes whose hash differs from `hash` are opened but not kept.
  static std::shared_ptr<AssetBundleRequest> ReadCached(Engine& engine, std::string url,
                                                        std::string name, std::string hash);

  AssetBundleRequest(Passkey, Engine& engine, std::string url, std::string name);
  ~AssetBundleRequest();

  const std::string& url() const { return url_; }
  bool isDone() const { return done_; }
  // Empty while running and on success; the read's or the opening's one-line reason otherwise.
  const std::string& error() const { return error_; }
  // Whether the bytes came from the bundle cache rather than the URL.
  bool fromCache() const { return fromCache_; }
  // The opened bundle, once, after success; null otherwise.
  std::unique_ptr<AssetBundle> TakeBundle();

  std::function<void(AssetBundleRequest&)> completed;

 private:
  void Start(std::string hash);
  void Finish(std::vector<std::uint8_t> bytes, std::string error);
  // A token whose release ends the request with an error unless it is done by then: held by
  // whatever is to finish it, so a request the engine drops unrun (at shutdown) does not stay
  // open for ever. `completed` is not called then.
  std::shared_ptr<void> EndIfDropped();

  Engine& engine_;
  std::string url_;
  std::string name_;
  std::string hash_;
  bool done_ = false;
  bool fromCache_ = false;
  std::string error_;
  std::unique_ptr<AssetBundle> bundle_;
  std::shared_ptr<WebRequest> web_;
};

}  // namespace engine
