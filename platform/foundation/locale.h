// The user's preferred languages, from the locale settings of the
// environment.
//
//   std::vector<std::string> languages = PreferredLanguages();  // {"fr-CA", "en"}
#ifndef TOLVA_PLATFORM_FOUNDATION_LOCALE_H_
#define TOLVA_PLATFORM_FOUNDATION_LOCALE_H_

#include <string>
#include <vector>

#include "absl/functional/function_ref.h"

namespace platform::foundation {

// Most preferred first, as language tags ("en-US"): the entries of LANGUAGE
// (a colon-separated list) when it is set, else the first set of LC_ALL,
// LC_MESSAGES and LANG. Code sets and modifiers are dropped ("de_DE.UTF-8@euro"
// gives "de-DE"); "C" and "POSIX" name no language. Never empty: "en" when
// nothing names a language.
std::vector<std::string> PreferredLanguages();
// The same, with `getenv` reading one variable (null when not set).
std::vector<std::string> PreferredLanguagesFromEnvironment(
    absl::FunctionRef<const char*(const char*)> getenv);

}  // namespace platform::foundation

#endif  // TOLVA_PLATFORM_FOUNDATION_LOCALE_H_
