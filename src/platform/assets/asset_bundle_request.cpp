/*
 * Obtains a bundle's bytes from the cache or over the web and opens them as an AssetBundle. Both
 * routes end in Finish, which records the result and then runs the completion callback. The
 * pending hook or web callback owns the request, so it lives on even if the caller lets go of it.
 */
#include "platform/assets/asset_bundle_request.h"

#include <utility>

#include "platform/assets/asset_bundle.h"
#include "platform/assets/bundle_cache.h"
#include "platform/assets/bundle_writer.h"
#include "platform/core/engine.h"
#include "platform/net/web_request.h"

#define ENGINE_LOG_DOMAIN "assets"

namespace engine {

AssetBundleRequest::AssetBundleRequest(Passkey, Engine& engine, std::string url, std::string name)
    : engine_(engine), url_(std::move(url)), name_(std::move(name)) {}

AssetBundleRequest::~AssetBundleRequest() = default;

std::shared_ptr<AssetBundleRequest> AssetBundleRequest::Read(Engine& engine, std::string url,
                                                             std::string name) {
  auto request =
      std::make_shared<AssetBundleRequest>(Passkey{}, engine, std::move(url), std::move(name));
  // Started only after make_shared returns, since Start calls shared_from_this, which doesn't work
  // inside a constructor. The empty hash bypasses the cache.
  request->Start({});
  return request;
}

std::shared_ptr<AssetBundleRequest> AssetBundleRequest::ReadCached(Engine& engine, std::string url,
                                                                   std::string name,
                                                                   std::string hash) {
  auto request =
      std::make_shared<AssetBundleRequest>(Passkey{}, engine, std::move(url), std::move(name));
  request->Start(std::move(hash));
  return request;
}

std::unique_ptr<AssetBundle> AssetBundleRequest::TakeBundle() {
  // Ownership passes to the caller, so a second call gives null, as does a call before the end or
  // after a failure.
  return std::move(bundle_);
}

void AssetBundleRequest::Start(std::string hash) {
  if (!hash.empty() && !BundleCache::IsValidHash(hash)) {
    // Never part of a cache path: the bundle is read as if it had no hash.
    ENGINE_LOG_WARNING(engine_.log(),
                       "bundle '{}': the hash '{}' is not 32 lower-case hex digits; reading {} "
                       "without the cache",
                       name_, hash, url_);
    hash.clear();
  }
  hash_ = std::move(hash);
  if (!hash_.empty()) {
    if (std::optional<std::vector<std::uint8_t>> kept =
            engine_.Service<BundleCache>().Load(hash_)) {
      fromCache_ = true;
      // Finished in the next Completions phase, like any local read: never inside ReadCached.
      auto hookId = std::make_shared<Engine::HookId>(0);
      *hookId = engine_.AddHook(
          FramePhase::Completions,
          [self = shared_from_this(), hookId, guard = EndIfDropped(),
           bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(*kept))]() mutable {
            // Removes itself so that it runs once. The id sits in a shared cell because the
            // closure is built before AddHook returns it.
            self->engine_.RemoveHook(*hookId);
            self->Finish(std::move(*bytes), {});
          });
      return;
    }
  }
  web_ = WebRequest::Get(engine_, url_);
  web_->completed = [self = shared_from_this(), guard = EndIfDropped()](WebRequest& web) {
    // Copied out before the reset, which may destroy the object that `web` refers to.
    std::vector<std::uint8_t> bytes = web.bytes();
    std::string error = web.error();
    self->web_.reset();
    self->Finish(std::move(bytes), std::move(error));
  };
}

std::shared_ptr<void> AssetBundleRequest::EndIfDropped() {
  // A shared_ptr runs its deleter even for a null pointer, so this fires when the closure holding
  // the guard is destroyed. After a normal Finish, done_ is set and nothing happens.
  return std::shared_ptr<void>(nullptr, [weak = weak_from_this()](void*) {
    const std::shared_ptr<AssetBundleRequest> self = weak.lock();
    if (!self || self->done_) return;
    self->done_ = true;
    self->error_ = "engine shut down before the request finished";
    // Dropped without being called: on this path only the error tells of the end.
    self->completed = nullptr;
    self->web_.reset();
  });
}

void AssetBundleRequest::Finish(std::vector<std::uint8_t> bytes, std::string error) {
  if (done_) return;
  if (error.empty()) {
    // Bytes from the cache are neither hashed nor stored again. A mismatch or a failed store only
    // logs a warning, and the bundle is still opened.
    if (!hash_.empty() && !fromCache_) {
      const std::string actual = ContentHash(bytes);
      if (actual == hash_) {
        std::string why;
        if (!engine_.Service<BundleCache>().Store(hash_, bytes, why)) {
          ENGINE_LOG_WARNING(engine_.log(), "bundle '{}' not kept: {}", name_, why);
        }
      } else {
        ENGINE_LOG_WARNING(engine_.log(),
                           "bundle '{}' from {} has the hash {}, not {}; not kept in the cache",
                           name_, url_, actual, hash_);
      }
    }
    // Comes after the store, because the bytes are moved away here.
    bundle_ = AssetBundle::Open(engine_, name_, std::move(bytes), error);
  }
  error_ = std::move(error);
  done_ = true;
  // Moved out first: it runs once, and a callback holding the request no longer keeps it alive.
  std::function<void(AssetBundleRequest&)> callback = std::move(completed);
  completed = nullptr;
  if (!callback) return;
  // The result is already set, so the callback may take the bundle. A standard exception from it
  // is logged and goes no further.
  try {
    callback(*this);
  } catch (const std::exception& ex) {
    ENGINE_LOG_EXCEPTION(engine_.log(), "bundle request completion for '{}' failed: {}", url_,
                         ex.what());
  }
}

}  // namespace engine
