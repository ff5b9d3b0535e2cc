/*
 * Reads the base URLs of two services from environment settings and accepts them only after a
 * check of scheme and host. Both getters pass their setting name and std::getenv to
 * baseURLFromSetting, which strips trailing slashes before calling isAcceptableBaseURL; an unset,
 * empty or rejected setting gives nullopt. percentEncode and the default logger stand apart from
 * that path.
 */
#include "sdk/tlv_remote_config_settings.h"

#include <cstdlib>

#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_format.h"
#include "absl/strings/strip.h"
#include "sdk/tlv_analytics_logger.h"
#include "sdk/tlv_context.h"

namespace {

// The host of an authority "[user@]host[:port]", brackets of IPv6 kept.
absl::string_view HostOf(absl::string_view authority) {
  // The last '@' ends the user part, so "a@b@host:80" gives "host".
  if (size_t at = authority.rfind('@'); at != absl::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (absl::StartsWith(authority, "[")) {
    size_t end = authority.find(']');
    return end == absl::string_view::npos ? authority : authority.substr(0, end + 1);
  }
  return authority.substr(0, authority.find(':'));
}

}  // namespace

std::shared_ptr<TLVRemoteConfigLogger> TLVRemoteConfigDefaultLogger() {
  return std::make_shared<TLVRemoteConfigLogger>(TLVAnalyticsLogger::statsLoggerForContext(
      TLVContext::defaultContext(), TLVRemoteConfigSDKVersion, TLVLoggerTypeRemoteConfig));
}

bool TLVRemoteConfigSettings::isAcceptableBaseURL(absl::string_view url) {
  for (char c : url) {
    // The cast keeps bytes from 0x80 up positive; with a signed char they would compare below 0x20
    // and be refused.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '?' || c == '#') return false;
  }
  const std::string lower = absl::AsciiStrToLower(url);
  bool https = absl::StartsWith(lower, "https://");
  if (!https && !absl::StartsWith(lower, "http://")) return false;
  absl::string_view rest = absl::string_view(lower).substr(https ? 8 : 7);
  const absl::string_view host = HostOf(rest.substr(0, rest.find('/')));
  if (host.empty()) return false;
  return https || host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::string TLVRemoteConfigSettings::percentEncode(absl::string_view text) {
  std::string out;
  for (char c : text) {
    // A dot is encoded as well: "1.2" becomes "1%2E2".
    if (absl::ascii_isalnum(c) || c == '-' || c == '_' || c == '~') {
      out += c;
    } else {
      absl::StrAppendFormat(&out, "%%%02X", static_cast<unsigned char>(c));
    }
  }
  return out;
}

std::optional<std::string> TLVRemoteConfigSettings::baseURLFromSetting(const char* setting,
                                                                       Getenv getenv) {
  const char* value = getenv(setting);
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  absl::string_view url = value;
  while (absl::ConsumeSuffix(&url, "/")) {
  }
  if (!isAcceptableBaseURL(url)) {
    LOG(WARNING) << "Ignoring " << setting
                 << ": it must be an https URL (http only to a loopback host)";
    return std::nullopt;
  }
  return std::string(url);
}

std::optional<std::string> TLVRemoteConfigSettings::installationsServiceBaseURL() {
  return baseURLFromSetting(TLVInstallationsURLSetting, &std::getenv);
}

std::optional<std::string> TLVRemoteConfigSettings::remoteConfigServiceBaseURL() {
  return baseURLFromSetting(TLVRemoteConfigURLSetting, &std::getenv);
}
