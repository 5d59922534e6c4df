/*
 * Forwards script calls to the bridges that do the work: remote config to CloudServicesHelper,
 * revenue to that and AttributionHelper, ads to MyAds, and support screens to the engine's
 * HelpDesk service. No state is held here, and results come back unchanged. The help desk is
 * looked up per call, and its operations are skipped when the engine has none.
 */
#include "services/sdk_util.h"

#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/sdk/side_services.h"
#include "services/attribution_helper.h"
#include "services/cloud_services_helper.h"
#include "services/my_ads.h"

#define ENGINE_LOG_DOMAIN "services"

namespace {

// True for Android and iPhone only; every other platform value gives false.
bool IsPhone(engine::Engine& engine) {
  const auto platform = engine.application().platform();
  return platform == engine::Platform::Android || platform == engine::Platform::IPhone;
}

// Null, with a log line, when the engine has no help desk; callers test it before use.
engine::HelpDesk* Desk(engine::Engine& engine) {
  auto* desk = engine.FindService<engine::HelpDesk>();
  if (desk == nullptr) ENGINE_LOG_INFO(engine.log(), "no help desk");
  return desk;
}

}  // namespace

std::string SdkUtil::CloudReadRemoteConfig(engine::Engine& engine, const std::string& key) {
  return CloudServicesHelper::ReadRemoteConfig(engine, key);
}

void SdkUtil::Revenue(engine::Engine& engine, const std::string& id, const std::string& count,
                      const std::string& money, const std::string& currency) {
  // Both bridges receive the same four strings; count and money are not parsed or checked here, so
  // a malformed number reaches each of them as it is.
  AttributionHelper::Revenue(id, count, money, currency);
  CloudServicesHelper::Revenue(engine, id, count, money, currency);
}

void SdkUtil::InitHelpDesk(engine::Engine& engine) {
  ENGINE_LOG_ERROR(engine.log(), "{}", kHelpDeskMarker);
  if (engine::HelpDesk* desk = Desk(engine)) {
    // The three values stay empty when there is no settings service, and Install is called with
    // them all the same.
    std::string key, domain, platformId;
    if (const auto* settings = engine.FindService<engine::Settings>()) {
      key = settings->GetString("helpDesk.apiKey");
      domain = settings->GetString("helpDesk.domain");
      platformId = settings->GetString("helpDesk.platformId");
    }
    desk->Install(key, domain, platformId);
  }
  // Written even when no help desk was found, so the log then shows "no help desk" between the two
  // marker lines.
  ENGINE_LOG_ERROR(engine.log(), "{}", kHelpDeskMarker);
}

void SdkUtil::LoginHelpDesk(engine::Engine& engine, const std::string& pid) {
  // Tested before the lookup, so on other platforms a login is dropped without the "no help desk"
  // log line.
  if (!IsPhone(engine)) return;
  if (engine::HelpDesk* desk = Desk(engine)) desk->Login(pid, "", "");
}

void SdkUtil::ShowFAQs(engine::Engine& engine) {
  if (engine::HelpDesk* desk = Desk(engine)) desk->ShowFAQs();
}

void SdkUtil::ShowConversation(engine::Engine& engine) {
  if (engine::HelpDesk* desk = Desk(engine)) desk->ShowConversation();
}

// Starts the ad bridge for this user; the ad functions below reach the same per-engine state
// through the engine they are given.
void SdkUtil::InitAdsSetUID(engine::Engine& engine, const std::string& userId) {
  MyAds::Init(engine, userId);
}
bool SdkUtil::PreLoadAdI(engine::Engine& engine) {
  return MyAds::PreLoadAdI(engine);
}
bool SdkUtil::PreLoadAdV(engine::Engine& engine) {
  return MyAds::PreLoadAdV(engine);
}
bool SdkUtil::IsLoadedAdI(engine::Engine& engine) {
  return MyAds::IsLoadedAdI(engine);
}
bool SdkUtil::IsLoadedAdV(engine::Engine& engine) {
  return MyAds::IsLoadedAdV(engine);
}
void SdkUtil::ShowAdI(engine::Engine& engine) {
  MyAds::ShowAdI(engine);
}
void SdkUtil::ShowAdV(engine::Engine& engine) {
  MyAds::ShowAdV(engine);
}
void SdkUtil::CreateBanner(engine::Engine& engine) {
  MyAds::CreateBanner(engine);
}
void SdkUtil::ShowBanner(engine::Engine& engine) {
  MyAds::ShowBanner(engine);
}
void SdkUtil::HideBanner(engine::Engine& engine) {
  MyAds::HideBanner(engine);
}
void SdkUtil::DestroyBanner(engine::Engine& engine) {
  MyAds::DestroyBanner(engine);
}
