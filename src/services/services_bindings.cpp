/*
 * Publishes the service classes to Lua by registering each one with the class binder under the
 * name scripts use. Members whose signatures suit scripts are bound directly; the small functions
 * in the unnamed namespace adapt the rest, such as instance getters, enum reasons passed as names,
 * and plain fields. RegisterServicesBindings ties it all together and needs the type
 * specialisations that stand before it. The strings given to the binder are what scripts look up,
 * so changing one breaks the scripts that use it, even though the C++ still compiles.
 */
#include "services/services_bindings.h"

#include <map>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/core/engine.h"
#include "platform/script/class_binder.h"
#include "platform/script/lua_state.h"
#include "platform/script/script_function.h"
#include "platform/sdk/social_sdk.h"
#include "services/attribution_helper.h"
#include "services/cloud_services_helper.h"
#include "services/device_services.h"
#include "services/iap_util.h"
#include "services/notification_manager.h"
#include "services/sdk_util.h"
#include "services/social_util.h"
#include "services/vibrator.h"

namespace {

// What scripts hold for a login's access token: the social SDK's object, shared like an asset.
struct AccessTokenRef : engine::AssetRef {};

// The cast is unchecked: ref.asset must be non-null and really hold an AccessToken.
// RegisterAssetClass below ties that type to this reference class. All the token getters go
// through here.
engine::AccessToken& TokenOf(AccessTokenRef& ref) {
  return static_cast<engine::AccessToken&>(*ref.asset);
}
std::string TokenString(AccessTokenRef& r) {
  return TokenOf(r).TokenString;
}
std::string UserId(AccessTokenRef& r) {
  return TokenOf(r).UserId;
}
// Converted to double, the usual Lua number type, which holds whole numbers exactly up to 2^53.
double ExpirationTime(AccessTokenRef& r) {
  return static_cast<double>(TokenOf(r).ExpirationTime);
}
double LastRefresh(AccessTokenRef& r) {
  return static_cast<double>(TokenOf(r).LastRefresh);
}
// Returns a copy of the list, so changes made to the result do not reach the token.
std::vector<std::string> Permissions(AccessTokenRef& r) {
  return TokenOf(r).Permissions;
}
std::string GraphDomain(AccessTokenRef& r) {
  return TokenOf(r).GraphDomain;
}

// Instance gives a reference, so the pointer is never null. The object is not handed over: scripts
// must not be made its owner.
IAPUtil* IapInstance(engine::Engine& engine) {
  return &IAPUtil::Instance(engine);
}

// The service's notifications as scripts can name them: by product id and reason name.
engine::StoreProduct ProductFor(IAPUtil&, engine::Engine& engine, const std::string& id) {
  // Starts from a default product and copies the store's entry over it if the id is listed.
  // Without a store or a listing, the other fields keep their defaults, so callers always get a
  // product to pass on.
  engine::StoreProduct product;
  if (auto* store = engine.FindService<engine::StoreService>()) {
    if (const engine::StoreProduct* listed = store->FindProduct(id)) product = *listed;
  }
  // Set after the copy, so the product carries the id the script asked for in either case.
  product.id = id;
  return product;
}
void OnInitialized(IAPUtil& iap) {
  iap.OnInitialized();
}
// Turns a reason name back into its enum value by comparing it with ToString of each candidate. A
// name that matches none of the three is reported as StoreUnavailable. A new reason must be added
// to this list, or its name will end in that fallback too.
void OnInitializeFailed(IAPUtil& iap, const std::string& reason) {
  for (auto r : {engine::InitializationFailureReason::StoreUnavailable,
                 engine::InitializationFailureReason::NoProducts,
                 engine::InitializationFailureReason::UnknownApp}) {
    // Returning here keeps the fallback call below from reporting the same failure twice.
    if (reason == engine::ToString(r)) return iap.OnInitializeFailed(r);
  }
  iap.OnInitializeFailed(engine::InitializationFailureReason::StoreUnavailable);
}
void OnPurchaseFailed(IAPUtil& iap, engine::Engine& engine, const std::string& productId,
                      const std::string& reason) {
  engine::PurchaseFailureReason found = engine::PurchaseFailureReason::Unknown;
  // Walks the enum by number from 0 through Unknown, so it relies on Unknown being the last value
  // and on there being no gaps. A reason added after Unknown would never be matched. An
  // unrecognised name leaves the initial Unknown in place.
  for (int i = 0; i <= static_cast<int>(engine::PurchaseFailureReason::Unknown); ++i) {
    const auto r = static_cast<engine::PurchaseFailureReason>(i);
    if (reason == engine::ToString(r)) found = r;
  }
  iap.OnPurchaseFailed(ProductFor(iap, engine, productId), found);
}
// Builds the product from its id and hands back ProcessPurchase's own result, so the script sees
// the same true or false as a C++ caller.
bool ProcessPurchase(IAPUtil& iap, engine::Engine& engine, const std::string& productId) {
  return iap.ProcessPurchase(ProductFor(iap, engine, productId));
}

SocialUtil* SocialInstance(engine::Engine& engine) {
  return &SocialUtil::Instance(engine);
}
// The one object stays the engine's: scripts can only hand the same object back.
void SetSocialInstance(engine::Engine& engine, SocialUtil* social) {
  // Assigns nothing in any case. Null and the engine's own object are accepted and ignored, so a
  // script line such as SocialUtil.Instance = SocialUtil.Instance works, while a different object
  // raises a script error.
  if (social != nullptr && social != &SocialUtil::Instance(engine)) {
    throw engine::ScriptError("SocialUtil.Instance: only the engine's own object can be set");
  }
}
std::string GetAccessToken(SocialUtil& s) {
  return s.accessToken;
}
// Takes the string by value and moves it into the field, replacing the previous token; no login or
// refresh is started by this.
void SetAccessToken(SocialUtil& s, std::string token) {
  s.accessToken = std::move(token);
}
// Returns a copy of the function handle, leaving the stored callback in place. The refresh and
// photo getters below work the same way.
engine::ScriptFunction GetLoginCallback(SocialUtil& s) {
  return s.m_LuaLoginCallBackFunc;
}
// Replaces the earlier callback; each of the three slots holds one function, so setting a second
// one does not add a listener.
void SetLoginCallback(SocialUtil& s, engine::ScriptFunction f) {
  s.m_LuaLoginCallBackFunc = std::move(f);
}
engine::ScriptFunction GetRefreshCallback(SocialUtil& s) {
  return s.m_RefreshTokenCallback;
}
void SetRefreshCallback(SocialUtil& s, engine::ScriptFunction f) {
  s.m_RefreshTokenCallback = std::move(f);
}
engine::ScriptFunction GetPhotoCallback(SocialUtil& s) {
  return s.m_UserPhotoCallback;
}
void SetPhotoCallback(SocialUtil& s, engine::ScriptFunction f) {
  s.m_UserPhotoCallback = std::move(f);
}

// Here Instance already yields a pointer, which is passed on as it is, unlike the two
// reference-based getters above.
NotificationManager* NotificationInstance(engine::Engine& engine) {
  return NotificationManager::Instance(engine);
}

// M is a pointer to a Vibrator member fixed at compile time, so each field gets its own plain
// function for the binder to take by address. The auto return type drops the reference, so the
// caller receives a copy of the member.
template <auto M>
auto GetVibratorField(Vibrator& v) {
  return v.*M;
}
// The value type is worked out from the member itself: for a float field, v.*M has type float&,
// and removing the reference leaves float. A field whose type changes therefore needs no edit
// here. The value is stored without a range check.
template <auto M>
void SetVibratorField(Vibrator& v,
                      std::remove_reference_t<decltype(std::declval<Vibrator&>().*M)> value) {
  v.*M = std::move(value);
}

}  // namespace

// These specialisations tell the binder how to treat AccessTokenRef and the two instance pointers.
// They must stay ahead of RegisterServicesBindings, because a template may not be specialised
// after a use has already instantiated it.
template <>
struct engine::IsScriptClass<AccessTokenRef> : std::true_type {};
template <>
struct engine::LuaType<IAPUtil*> : engine::LuaClassPointer<IAPUtil> {};
template <>
struct engine::LuaType<SocialUtil*> : engine::LuaClassPointer<SocialUtil> {};

void RegisterServicesBindings(engine::LuaState& state) {
  using engine::BindClass;
  // Static functions are called on the class table itself, with no object. The leading engine
  // parameter in the C++ signatures is an engine reference, not a script value.
  BindClass<SdkUtil>(state, "SdkUtil")
      .StaticFunction<&SdkUtil::InitAdsSetUID>("InitAdsSetUID")
      .StaticFunction<&SdkUtil::PreLoadAdI>("PreLoadAdI")
      .StaticFunction<&SdkUtil::PreLoadAdV>("PreLoadAdV")
      .StaticFunction<&SdkUtil::IsLoadedAdI>("IsLoadedAdI")
      .StaticFunction<&SdkUtil::IsLoadedAdV>("IsLoadedAdV")
      .StaticFunction<&SdkUtil::ShowAdI>("ShowAdI")
      .StaticFunction<&SdkUtil::ShowAdV>("ShowAdV")
      .StaticFunction<&SdkUtil::CreateBanner>("CreateBanner")
      .StaticFunction<&SdkUtil::ShowBanner>("ShowBanner")
      .StaticFunction<&SdkUtil::HideBanner>("HideBanner")
      .StaticFunction<&SdkUtil::DestroyBanner>("DestroyBanner")
      .StaticFunction<&SdkUtil::CloudReadRemoteConfig>("CloudReadRemoteConfig")
      .StaticFunction<&SdkUtil::Revenue>("Revenue")
      .StaticFunction<&SdkUtil::InitHelpDesk>("InitHelpDesk")
      .StaticFunction<&SdkUtil::LoginHelpDesk>("LoginHelpDesk")
      .StaticFunction<&SdkUtil::ShowFAQs>("ShowFAQs")
      .StaticFunction<&SdkUtil::ShowConversation>("ShowConversation")
      .StaticFunction<&SdkUtil::ShowOfferWall>("ShowOfferWall")
      .StaticFunction<&SdkUtil::IsOfferWallAvailable>("IsOfferWallAvailable");

  // Instance has a getter and no setter, so scripts can read it but not replace it. The four
  // Extension entries are the free functions above, which take the object as first parameter and
  // look like ordinary methods to scripts. They let a script drive the store notifications by
  // hand, using ids and reason names.
  BindClass<IAPUtil>(state, "IAPUtil")
      .StaticProperty<&IapInstance>("Instance")
      .Method<&IAPUtil::RegisterProducts>("RegisterProducts")
      .Method<&IAPUtil::RegisterCallback>("RegisterCallback")
      .Method<&IAPUtil::InitializePurchasing>("InitializePurchasing")
      .Method<&IAPUtil::BuyProductId>("BuyProductId")
      .Method<&IAPUtil::ConsumePurchase>("ConsumePurchase")
      .Extension<&OnInitialized>("OnInitialized")
      .Extension<&OnInitializeFailed>("OnInitializeFailed")
      .Extension<&OnPurchaseFailed>("OnPurchaseFailed")
      .Extension<&ProcessPurchase>("ProcessPurchase");

  // TrackEvent and Revenue exist on this class and on AttributionHelper as well. Calling Revenue
  // here reports to this bridge alone, while SdkUtil.Revenue reports to both.
  BindClass<CloudServicesHelper>(state, "CloudServicesHelper")
      .StaticFunction<&CloudServicesHelper::IsCloudServicesInited>("IsCloudServicesInited")
      .StaticFunction<&CloudServicesHelper::CloudServicesInitAsync>("CloudServicesInitAsync")
      .StaticFunction<&CloudServicesHelper::Destroy>("Destroy")
      .StaticFunction<&CloudServicesHelper::TrackEvent>("TrackEvent")
      .StaticFunction<&CloudServicesHelper::SetUserProperty>("SetUserProperty")
      .StaticFunction<&CloudServicesHelper::TrackEvent_reward_video>("TrackEvent_reward_video")
      .StaticFunction<&CloudServicesHelper::TrackEvent_interstitial_video>(
          "TrackEvent_interstitial_video")
      .StaticFunction<&CloudServicesHelper::Revenue>("Revenue");

  // The four callbacks starting with "on" keep their lower-case first letter in Lua; names are
  // matched by exact case.
  BindClass<AttributionHelper>(state, "AttributionHelper")
      .StaticFunction<&AttributionHelper::Init>("Init")
      .StaticFunction<&AttributionHelper::RegUninstallListener>("RegUninstallListener")
      .StaticFunction<&AttributionHelper::OnTokenReceived>("OnTokenReceived")
      .StaticFunction<&AttributionHelper::TrackEvent_reward_video>("TrackEvent_reward_video")
      .StaticFunction<&AttributionHelper::TrackEvent_interstitial_video>(
          "TrackEvent_interstitial_video")
      .StaticFunction<&AttributionHelper::TrackEvent_firstopen>("TrackEvent_firstopen")
      .StaticFunction<&AttributionHelper::TrackEvent_open>("TrackEvent_open")
      .StaticFunction<&AttributionHelper::TrackEvent>("TrackEvent")
      .StaticFunction<&AttributionHelper::Revenue>("Revenue")
      .StaticFunction<&AttributionHelper::onConversionDataSuccess>("onConversionDataSuccess")
      .StaticFunction<&AttributionHelper::onAppOpenAttribution>("onAppOpenAttribution")
      .StaticFunction<&AttributionHelper::onConversionDataFail>("onConversionDataFail")
      .StaticFunction<&AttributionHelper::onAppOpenAttributionFailure>(
          "onAppOpenAttributionFailure");

  // Declared with AssetRef as its base, and every property has a getter only, so scripts can read
  // a token but not alter it.
  BindClass<AccessTokenRef, engine::AssetRef>(state, "AccessToken")
      .Property<&TokenString>("TokenString")
      .Property<&UserId>("UserId")
      .Property<&ExpirationTime>("ExpirationTime")
      .Property<&LastRefresh>("LastRefresh")
      .Property<&Permissions>("Permissions")
      .Property<&GraphDomain>("GraphDomain");
  // Links the C++ type AccessToken to the script class bound just above, so a token handed over as
  // an asset appears to scripts with these properties. It follows the BindClass call whose type
  // key it refers to.
  engine::binder::RegisterAssetClass(state, std::type_index(typeid(engine::AccessToken)),
                                     engine::ScriptTypeKey<AccessTokenRef>());

  // Instance has a setter here, but it accepts only the engine's own object or null. The token and
  // callback properties keep the C++ field names, so scripts assign them by those names, including
  // the "m_" prefix.
  BindClass<SocialUtil>(state, "SocialUtil")
      .StaticProperty<&SocialInstance, &SetSocialInstance>("Instance")
      .Method<&SocialUtil::Init>("Init")
      .Method<&SocialUtil::Login>("Login")
      .Method<&SocialUtil::RefreshAccessToken>("RefreshAccessToken")
      .Method<&SocialUtil::RequestUserPhoto>("RequestUserPhoto")
      .Method<&SocialUtil::LogOut>("LogOut")
      .Property<&GetAccessToken, &SetAccessToken>("accessToken")
      .Property<&GetLoginCallback, &SetLoginCallback>("m_LuaLoginCallBackFunc")
      .Property<&GetRefreshCallback, &SetRefreshCallback>("m_RefreshTokenCallback")
      .Property<&GetPhotoCallback, &SetPhotoCallback>("m_UserPhotoCallback");

  // The badge count and notificationProfile are not bound for scripts here; they can raise the
  // badge with IncrementBadge and reset it through CancelAll.
  BindClass<NotificationManager>(state, "NotificationManager")
      .StaticProperty<&NotificationInstance>("Instance")
      .Method<&NotificationManager::SendNow>("SendNow")
      .Method<&NotificationManager::SendDelay>("SendDelay")
      .Method<&NotificationManager::SendRepeating>("SendRepeating")
      .Method<&NotificationManager::Cancel>("Cancel")
      .Method<&NotificationManager::Hide>("Hide")
      .Method<&NotificationManager::CancelAll>("CancelAll")
      .Method<&NotificationManager::IncrementBadge>("IncrementBadge");

  // Each field is bound as a getter and setter pair made from the same member pointer. The two
  // must name the same field: a mismatch between members of equal type would still compile and
  // write to the wrong one.
  BindClass<Vibrator>(state, "Vibrator")
      .Method<&Vibrator::StartVibration>("StartVibration")
      .Method<&Vibrator::ResetData>("ResetData")
      .Property<&GetVibratorField<&Vibrator::parameters>, &SetVibratorField<&Vibrator::parameters>>(
          "parameters")
      .Property<&GetVibratorField<&Vibrator::is_vibrating>,
                &SetVibratorField<&Vibrator::is_vibrating>>("is_vibrating")
      .Property<&GetVibratorField<&Vibrator::frequency>, &SetVibratorField<&Vibrator::frequency>>(
          "frequency")
      .Property<&GetVibratorField<&Vibrator::amplitude>, &SetVibratorField<&Vibrator::amplitude>>(
          "amplitude")
      .Property<&GetVibratorField<&Vibrator::fade_in_time>,
                &SetVibratorField<&Vibrator::fade_in_time>>("fade_in_time")
      .Property<&GetVibratorField<&Vibrator::fade_out_time>,
                &SetVibratorField<&Vibrator::fade_out_time>>("fade_out_time")
      .Property<&GetVibratorField<&Vibrator::vibration_time>,
                &SetVibratorField<&Vibrator::vibration_time>>("vibration_time");

  // PlatformTool and ScreenManager are bound through static functions only, so scripts use them
  // without obtaining an instance.
  BindClass<PlatformTool>(state, "PlatformTool")
      .StaticFunction<&PlatformTool::CopyTextToClipboard>("CopyTextToClipboard")
      .StaticFunction<&PlatformTool::GetTextOnClipboard>("GetTextOnClipboard");

  BindClass<ScreenManager>(state, "ScreenManager")
      .StaticFunction<&ScreenManager::SetScreenPortrait>("SetScreenPortrait")
      .StaticFunction<&ScreenManager::SetScreenLandscape>("SetScreenLandscape")
      .StaticFunction<&ScreenManager::GetDesignAspectRatio>("GetDesignAspectRatio")
      .StaticFunction<&ScreenManager::GetDeviceAspectRatio>("GetDeviceAspectRatio");
}
