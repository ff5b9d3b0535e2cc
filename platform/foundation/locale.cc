/*
 * Turns the locale variables of the environment into an ordered list of language tags. The
 * variable reader is passed in, so the same code runs on the real environment or on a test's map.
 * Raw entries are collected first, then each is reduced to a tag, and empty or repeated tags are
 * dropped.
 */
#include "platform/foundation/locale.h"

#include <algorithm>
#include <cstdlib>

#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"

namespace platform::foundation {
namespace {

// "de_DE.UTF-8@euro" -> "de-DE"; "" for entries that name no language.
std::string LanguageTag(absl::string_view entry) {
  entry = entry.substr(0, entry.find_first_of(".@"));
  // Tested after the cut, so that "C.UTF-8" counts as "C".
  if (entry.empty() || entry == "C" || entry == "POSIX") return "";
  return absl::StrReplaceAll(entry, {{"_", "-"}});
}

}  // namespace

std::vector<std::string> PreferredLanguagesFromEnvironment(
    absl::FunctionRef<const char*(const char*)> getenv) {
  // The views point into the text that getenv returned, which must stay unchanged until the tags
  // are built.
  std::vector<absl::string_view> entries;
  auto is_set = [](const char* value) { return value != nullptr && value[0] != '\0'; };
  if (const char* list = getenv("LANGUAGE"); is_set(list)) {
    entries = absl::StrSplit(list, ':', absl::SkipEmpty());
  } else {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      if (const char* value = getenv(name); is_set(value)) {
        entries.push_back(value);
        break;
      }
    }
  }
  std::vector<std::string> languages;
  for (absl::string_view entry : entries) {
    std::string tag = LanguageTag(entry);
    // Compared as finished tags: "de_DE.UTF-8" and "de_DE" both give "de-DE", and the first keeps
    // its place.
    if (tag.empty() || std::find(languages.begin(), languages.end(), tag) != languages.end()) {
      continue;
    }
    languages.push_back(std::move(tag));
  }
  if (languages.empty()) languages.push_back("en");
  return languages;
}

std::vector<std::string> PreferredLanguages() {
  return PreferredLanguagesFromEnvironment(&std::getenv);
}

}  // namespace platform::foundation
