// The fixed tables that decide what a language tag means: pseudo-languages,
// grandfathered tags, deprecated language subtags, registered variants,
// macrolanguages, valid language subtags and the legacy keyword map. Only
// the canonicalising converter and its tests use them.
#ifndef TOLVA_I18N_IDENTIFIERS_INTERNAL_LANGUAGE_TAG_DATA_H_
#define TOLVA_I18N_IDENTIFIERS_INTERNAL_LANGUAGE_TAG_DATA_H_

#include <cstdint>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"
#include "util/qtl/associate_view.h"

namespace i18n_identifiers {
namespace internal {

// Texts of the tables, in the forms the builders below read.
extern const char kPseudoLanguages[];      // "x-bork, x-elmer, ..."
extern const char kGrandfatheredTags[];    // "art-lojban:jbo, ..."
extern const char kDeprecatedLanguages[];  // "x-klingon:tlh, aam:aas, ..."
extern const char kRegisteredVariants[];   // "polytoni, posix, ..."
extern const char kMacrolanguages[];       // "ar aao abh ...; kok gom knn; ..."
// Tags canonicalised when the converter is made, separated by ",".
extern const char kLanguageCodeSeeds[];

// Splits at every "," and " " (empty pieces skipped).
absl::flat_hash_set<absl::string_view> CreateSetFromString(absl::string_view text);
// Splits as above; each piece is key:value at its first ":". The first
// piece of a key wins.
absl::flat_hash_map<absl::string_view, absl::string_view> CreateMapFromString(
    absl::string_view text);
// Groups separated by ";", each split as a set: the first piece is the key,
// the rest its set. A key seen before keeps its first set.
absl::flat_hash_map<absl::string_view, absl::flat_hash_set<absl::string_view>>
CreateMacrolanguageMap(absl::string_view text);

// One bit per two- or three-letter lower-case subtag (generated). The set
// stops short of the last subtags (zzo to zzz), which are not registered.
inline constexpr int kLanguageSubtagBitsetWords = 285;
inline constexpr int kLanguageSubtagBitsetBits = kLanguageSubtagBitsetWords * 64;
extern const uint64_t kLanguageSubtagBitset[kLanguageSubtagBitsetWords];

// Whether a lower-case language subtag is registered.
bool IsValidLanguageSubtag(absl::string_view subtag);

using StringPair = std::pair<absl::string_view, absl::string_view>;

// Lower-cased IANA time-zone names to CLDR short identifiers (generated).
inline constexpr int kBcp47KeyTzAliasCount = 595;
extern const StringPair kBcp47KeyTzAliases[kBcp47KeyTzAliasCount];

// A legacy keyword ("calendar") with its BCP 47 key ("ca"), the values the
// key accepts as they are and the legacy values it renames.
struct Bcp47Keyword {
  absl::string_view legacy_key;
  absl::string_view bcp47_key;
  qtl::AssociateView<absl::string_view> types;
  qtl::AssociateView<StringPair> aliases;
};

inline constexpr int kBcp47KeywordCount = 21;
extern const Bcp47Keyword kBcp47KeywordMap[kBcp47KeywordCount];  // sorted by legacy key

// The row of a legacy key, or null.
const Bcp47Keyword* FindBcp47Keyword(absl::string_view legacy_key);

}  // namespace internal
}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_INTERNAL_LANGUAGE_TAG_DATA_H_
