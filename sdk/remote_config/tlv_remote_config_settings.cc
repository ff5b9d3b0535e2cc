/*
 * Reads the base URLs of the two services from the environment and prepares text for requests to
 * them. Both getters go through baseURLFromSetting, so one URL policy holds for both. Nothing is
 * kept between calls: each one reads the environment again.
 */
#include "sdk/remote_config/tlv_remote_config_settings.h"

#include <cstdlib>

#include "absl/log/log.h"
#include "platform/http/url_policy.h"
#include "search/common/ostrand_uri/percent_encoder.h"
#include "sdk/events/tlv_analytics_logger.h"
#include "sdk/core/tlv_context.h"

std::shared_ptr<TLVRemoteConfigLogger> TLVRemoteConfigDefaultLogger() {
  return std::make_shared<TLVRemoteConfigLogger>(TLVAnalyticsLogger::statsLoggerForContext(
      TLVContext::defaultContext(), TLVRemoteConfigSDKVersion, TLVLoggerTypeRemoteConfig));
}

std::string TLVRemoteConfigSettings::percentEncode(absl::string_view text) {
  // "." is not among the kept bytes, so a segment ".." goes out as escapes and cannot act as a
  // step up in the path.
  static constexpr search_common::PercentEncoder kOneComponent =
      search_common::PercentEncoder::EscapingAllBut("-_~");
  return kOneComponent.Encode(text);
}

std::optional<std::string> TLVRemoteConfigSettings::baseURLFromSetting(const char* setting,
                                                                       Getenv getenv) {
  absl::StatusOr<std::optional<std::string>> url =
      platform::http::UrlFromSetting(setting, getenv(setting));
  // An unset setting takes this way too, as an ok status without a value, and so causes no
  // warning.
  if (url.ok()) return *std::move(url);
  LOG(WARNING) << "Ignoring " << url.status().message();
  return std::nullopt;
}

std::optional<std::string> TLVRemoteConfigSettings::installationsServiceBaseURL() {
  return baseURLFromSetting(TLVInstallationsURLSetting, &std::getenv);
}

std::optional<std::string> TLVRemoteConfigSettings::remoteConfigServiceBaseURL() {
  return baseURLFromSetting(TLVRemoteConfigURLSetting, &std::getenv);
}
