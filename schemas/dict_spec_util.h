// Helpers over a dictionary specification: whether a loaded dictionary
// serves a new specification, whether the source language is Chinese,
// Japanese or Korean, and the identifier of a language pair's package.
//
//   if (!DictSpecEquivalent(loaded->spec(), spec)) Reload(spec);
//   GetPackageId("en", "de");  // "de_en", as for ("de", "en")
#ifndef SCHEMAS_DICT_SPEC_UTIL_H_
#define SCHEMAS_DICT_SPEC_UTIL_H_

#include <string>

#include "absl/strings/string_view.h"
#include "schemas/offline_service.pb.h"

namespace translating::offline::service {

// True when languages, variant, dictionary directory and the two further text
// fields (1 to 6) hold equal values. Presence is not compared: an unset field
// reads as its default, so an unset variant equals "25". Rule-file paths,
// checksums and package locations take no part.
bool DictSpecEquivalent(const DictSpec& a, const DictSpec& b);

// True when the source language is exactly "ja", "ko", "zh", "zh-Hans" or
// "zh-Hant"; no case folding, no regional forms.
bool IsFromCJK(const DictSpec& spec);

// The two codes joined by "_", the smaller in byte order first, so both
// directions of a pair give one identifier.
std::string GetPackageId(absl::string_view lang_a, absl::string_view lang_b);
std::string GetPackageId(const DictSpec& spec);

}  // namespace translating::offline::service

#endif  // SCHEMAS_DICT_SPEC_UTIL_H_
