// Facts about the device that remote-configuration requests carry: region,
// locale, time zone, system version, and the application's identifier and
// version.
//
//   TLVDevice::deviceCountry();  // "de" for LANG=de_DE.UTF-8, "(null)" for LANG=C
//   TLVDevice::deviceLocale();   // "de_DE", the first match of the preferred languages
#ifndef TOLVA_SDK_REMOTE_CONFIG_TLV_DEVICE_H_
#define TOLVA_SDK_REMOTE_CONFIG_TLV_DEVICE_H_

#include <string>
#include <vector>

#include "absl/strings/string_view.h"

class TLVDevice {
 public:
  // The region of the current locale in lower case, or "(null)" when the
  // locale names none. The current locale is the first set of LC_ALL and
  // LANG.
  static std::string deviceCountry();
  // The entry of sorbelLocaleList() that best matches the user's preferred
  // languages, or "en".
  static std::string deviceLocale();
  // The name of the system time zone ("Europe/Berlin"), "UTC" when the
  // system names none.
  static std::string deviceTimezone();
  // The release of the running operating system.
  static std::string deviceSystemVersion();
  // The main bundle's identifier and version, "(null)" when absent.
  static std::string currentAppBundleName();
  static std::string currentAppVersion();

  // The 187 locale identifiers the service knows, in its order.
  static const std::vector<std::string>& sorbelLocaleList();

  // The region of a POSIX locale name or language tag ("de_DE.UTF-8",
  // "pt-BR") in lower case, or "(null)".
  static std::string countryOfLocale(absl::string_view locale);
  // The list entry for the first preferred language that matches one:
  // exactly (ignoring case and "-" against "_"), else by its language
  // alone; "en" when none matches.
  static std::string localeForPreferredLanguages(const std::vector<std::string>& preferred);
  // The zone name in a link target of /etc/localtime
  // ("/usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin"), or "".
  static std::string timezoneOfLocaltimeLink(absl::string_view target);
};

#endif  // TOLVA_SDK_REMOTE_CONFIG_TLV_DEVICE_H_
