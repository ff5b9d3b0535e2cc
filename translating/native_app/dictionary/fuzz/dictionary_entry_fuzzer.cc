// Archive entry names against the dictionary entry matcher: it never stalls
// on long names, and on names short enough for a regular expression engine
// it agrees with the pattern it stands for.
#include <array>
#include <regex>
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "translating/native_app/dictionary/dictionary.h"

TOLVA_FUZZ_TARGET(dictionary_entry_fuzzer) {
  static const std::regex* const kPattern = new std::regex(
      "dict.(.*)_(.*)_(.*)/merged_dict_(.*)_(.*)_(.*)_both.bin", std::regex::ECMAScript);
  const std::string name(reinterpret_cast<const char*>(data), size);
  std::array<std::string, 6> groups;
  const bool matched = translating::native_app::mergeddict::MatchDictionaryBothFileEntry(
      name.substr(0, 1024), &groups);
  // Longer names take the regular expression too long to compare.
  if (name.size() > 48) return 0;
  std::smatch match;
  const bool expected = std::regex_match(name, match, *kPattern);
  FUZZ_CHECK(matched == expected) << name;
  for (int i = 0; matched && i < 6; ++i) {
    FUZZ_CHECK(groups[i] == match[i + 1].str()) << name << " group " << i + 1;
  }
  return 0;
}
