/*
 * Gathers the facts about the device and application from environment variables, system files,
 * uname and the main bundle. The functions that take text do the parsing, while the device
 * functions find the input and hand it on, so the parsing can be tested without touching the
 * environment. Nothing but the locale list is cached here, so a changed environment variable shows
 * at the next call. A source that yields nothing ends in a fallback text such as "(null)", "en" or
 * "UTC", not in an error.
 */
#include "sdk/remote_config/tlv_device.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/strip.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/locale.h"
#include "sdk/core/tlv_utilities.h"

namespace {

// The slash is part of the marker, so the zone name starts right after it.
constexpr char kZoneInfo[] = "zoneinfo/";

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// Lower case with "_" for "-", so "ko-KR" and "ko_kr" compare equal.
std::string Fold(absl::string_view identifier) {
  return absl::AsciiStrToLower(absl::StrReplaceAll(identifier, {{"-", "_"}}));
}

// The language part: the letters before the first "_" or "-".
absl::string_view LanguageOf(absl::string_view identifier) {
  return identifier.substr(0, identifier.find_first_of("_-"));
}

}  // namespace

// The list is built once, on first use, and never destroyed, so the reference stays valid during
// program exit. Its order decides matches: "ko_KR" stands before "ko-KR", so both spellings of the
// tag give "ko_KR". Sorting it or removing entries would change what localeForPreferredLanguages
// returns.
const std::vector<std::string>& TLVDevice::sorbelLocaleList() {
  // clang-format off
  static const auto* list = new std::vector<std::string>{
      "sq_AL", "be_BY", "bg_BG", "ca", "ca_ES", "hr", "hr_HR", "cs", "cs_CZ", "da", "da_DK",
      "et_EE", "fi", "fi_FI", "he", "iw_IL", "hi_IN", "hu", "hu_HU", "is_IS", "id", "in_ID",
      "id_ID", "ga_IE", "ko", "ko_KR", "ko-KR", "lv_LV", "lt_LT", "mk_MK", "ms_MY", "mt_MT", "pl",
      "pl_PL", "pl-PL", "ro", "ro_RO", "ru_RU", "ru", "ru_BY", "ru_KZ", "ru-RU", "sk", "sk_SK",
      "sl_SI", "sv", "sv_SE", "sv-SE", "tr", "tr-TR", "tr_TR", "uk", "uk_UA", "vi", "vi_VN", "ar",
      "ar_DZ", "ar_BH", "ar_EG", "ar_IQ", "ar_JO", "ar_KW", "ar_LB", "ar_LY", "ar_MA", "ar_OM",
      "ar_QA", "ar_SA", "ar_SD", "ar_SY", "ar_TN", "ar_AE", "ar_YE", "ar_GB", "ar-IQ", "ar_US",
      "zh_CN", "zh_SG", "zh-Hans", "zh_TW", "zh-Hant", "zh-TW", "nl", "nl_BE", "nl_NL", "nl-NL",
      "en", "en_AU", "en_CA", "en_IN", "en_IE", "en_MT", "en_NZ", "en_PH", "en_SG", "en_ZA",
      "en_GB", "en_US", "en_AE", "en-AE", "en_AS", "en-AU", "en_BD", "en-CA", "en_EG", "en_ES",
      "en_GB", "en-GB", "en_HK", "en_ID", "en-IN", "en_NG", "en-PH", "en_PK", "en-SG", "en-US",
      "fr", "fr_BE", "fr_CA", "fr_FR", "fr_LU", "fr_CH", "fr-CA", "fr-FR", "fr_MA", "de", "de_AT",
      "de_DE", "de_LU", "de_CH", "de-DE", "el", "el_CY", "el_GR", "it", "it_IT", "it_CH", "it-IT",
      "ja", "ja_JP", "ja_JP_JP", "ja-JP", "nb", "no_NO", "no_NO_NY", "nb_NO", "pt_BR", "pt-BR",
      "pt", "pt_PT", "pt-PT", "sr_BA", "sr_ME", "sr_RS", "sr_Latn_BA", "sr_Latn_ME", "sr_Latn_RS",
      "es", "es_ES", "es-ES", "es-MX", "es_MX", "es_US", "es-US", "es_AR", "es_BO", "es_CL",
      "es_CO", "es_CR", "es_DO", "es_EC", "es_SV", "es_GT", "es_HN", "es_NI", "es_PA", "es_PY",
      "es_PE", "es_PR", "es_UY", "es_VE", "es-AR", "es-CL", "es-CO", "th", "th_TH", "th_TH_TH"
  };
  // clang-format on
  return *list;
}

std::string TLVDevice::countryOfLocale(absl::string_view locale) {
  // Code set and modifier are not part of the name: "de_DE.UTF-8@euro".
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale == "C" || locale == "POSIX") return kTLVNullDescription;
  std::vector<absl::string_view> parts;
  size_t start = 0;
  // The bound includes the end so that the last part is stored as well. For "sr_Latn_RS" the parts
  // are "sr", "Latn" and "RS"; an empty locale gives one empty part.
  while (start <= locale.size()) {
    size_t end = locale.find_first_of("_-", start);
    if (end == absl::string_view::npos) end = locale.size();
    parts.push_back(locale.substr(start, end - start));
    start = end + 1;
  }
  // A region is two letters or three digits after the language (and script).
  for (size_t i = 1; i < parts.size(); ++i) {
    absl::string_view p = parts[i];
    const bool letters = p.size() == 2 && absl::ascii_isalpha(p[0]) && absl::ascii_isalpha(p[1]);
    const bool digits = p.size() == 3 && absl::ascii_isdigit(p[0]) && absl::ascii_isdigit(p[1]) &&
                        absl::ascii_isdigit(p[2]);
    if (letters || digits) return absl::AsciiStrToLower(p);
  }
  return kTLVNullDescription;
}

std::string TLVDevice::localeForPreferredLanguages(const std::vector<std::string>& preferred) {
  const std::vector<std::string>& list = sorbelLocaleList();
  // An earlier preference wins with even a loose match over an exact match of a later one: "be"
  // before "fr-FR" gives "be_BY".
  for (const std::string& language : preferred) {
    // The tag, then the tag less its last part, and so on.
    std::string tag = Fold(language);
    // For "zh-Hans-CN" the tag "zh_hans_cn" has no entry, and the shortened "zh_hans" finds
    // "zh-Hans". Going straight to the language would give "zh_CN", the first entry for "zh".
    while (!tag.empty()) {
      for (const std::string& entry : list) {
        if (Fold(entry) == tag) return entry;
      }
      size_t cut = tag.rfind('_');
      tag = cut == std::string::npos ? "" : tag.substr(0, cut);
    }
    // Reached when even the bare language has no entry of its own. The first regional entry then
    // stands in, as "be_BY" does for "be".
    const std::string wanted = absl::AsciiStrToLower(LanguageOf(language));
    for (const std::string& entry : list) {
      if (!wanted.empty() && absl::AsciiStrToLower(LanguageOf(entry)) == wanted) return entry;
    }
  }
  return "en";
}

std::string TLVDevice::timezoneOfLocaltimeLink(absl::string_view target) {
  // The last occurrence counts, so absolute and relative targets both work. In
  // "/usr/share/zoneinfo/Europe/Berlin" the marker starts at 11 and has 9 characters, so the name
  // begins at 20; sizeof counts the terminating null, hence the 1 taken off.
  size_t at = target.rfind(kZoneInfo);
  if (at == absl::string_view::npos) return "";
  return std::string(target.substr(at + sizeof(kZoneInfo) - 1));
}

std::string TLVDevice::deviceCountry() {
  const char* locale = std::getenv("LC_ALL");
  // An empty LC_ALL counts as unset. One set to "C" does not: it gives "(null)" and LANG is not
  // consulted.
  if (!IsSet(locale)) locale = std::getenv("LANG");
  return IsSet(locale) ? countryOfLocale(locale) : kTLVNullDescription;
}

std::string TLVDevice::deviceLocale() {
  return localeForPreferredLanguages(platform::foundation::PreferredLanguages());
}

std::string TLVDevice::deviceTimezone() {
  // The sources are tried in order: TZ, /etc/timezone, the /etc/localtime link, then "UTC". A
  // leading ":" in TZ is dropped. A path through zoneinfo is cut to the zone name, and any other
  // absolute path names no zone, so the search goes on.
  if (const char* tz = std::getenv("TZ"); IsSet(tz)) {
    absl::string_view name = absl::StripPrefix(tz, ":");
    if (std::string zone = timezoneOfLocaltimeLink(name); !zone.empty()) return zone;
    if (!name.empty() && name[0] != '/') return std::string(name);
  }
  std::ifstream file("/etc/timezone");
  std::string line;
  if (std::getline(file, line)) {
    // The stripped view points into line itself, so it is copied into a new string before line is
    // overwritten.
    line = std::string(absl::StripAsciiWhitespace(line));
    if (!line.empty()) return line;
  }
  char target[4096];
  ssize_t n = readlink("/etc/localtime", target, sizeof(target) - 1);
  // readlink adds no terminating null, so the view takes its length from n. When /etc/localtime is
  // a plain file or absent, n is -1 and "UTC" follows.
  if (n > 0) {
    std::string zone = timezoneOfLocaltimeLink(absl::string_view(target, static_cast<size_t>(n)));
    if (!zone.empty()) return zone;
  }
  return "UTC";
}

std::string TLVDevice::deviceSystemVersion() {
  utsname name;
  if (uname(&name) != 0) return kTLVNullDescription;
  return name.release;
}

// The request sends this text and loadWithData compares the response's "appName" with it, so both
// sides must keep using the same function.
std::string TLVDevice::currentAppBundleName() {
  const std::string& identifier = platform::foundation::Bundle::Main().identifier();
  return identifier.empty() ? kTLVNullDescription : identifier;
}

std::string TLVDevice::currentAppVersion() {
  const std::string& version = platform::foundation::Bundle::Main().version();
  return version.empty() ? kTLVNullDescription : version;
}
