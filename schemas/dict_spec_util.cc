/*
 * Compares dictionary specifications and derives the package identifier of a language pair. The
 * functions work on their arguments alone, and the overload taking a specification hands its two
 * languages to the one that orders them.
 */
#include "schemas/dict_spec_util.h"

#include "absl/strings/str_cat.h"

namespace translating::offline::service {

bool DictSpecEquivalent(const DictSpec& a, const DictSpec& b) {
  return a.source_language() == b.source_language() &&
         a.target_language() == b.target_language() &&
         a.variant() == b.variant() &&
         a.dictionary_dir() == b.dictionary_dir() &&
         a.text_5() == b.text_5() && a.text_6() == b.text_6();
}

bool IsFromCJK(const DictSpec& spec) {
  const std::string& lang = spec.source_language();
  return lang == "ja" || lang == "ko" || lang == "zh" || lang == "zh-Hans" ||
         lang == "zh-Hant";
}

std::string GetPackageId(absl::string_view lang_a, absl::string_view lang_b) {
  // string_view compares as unsigned bytes, a proper prefix first.
  if (lang_b < lang_a) return absl::StrCat(lang_b, "_", lang_a);
  // Equal codes also end up here and are both kept, as in "en_en".
  return absl::StrCat(lang_a, "_", lang_b);
}

std::string GetPackageId(const DictSpec& spec) {
  return GetPackageId(spec.source_language(), spec.target_language());
}

}  // namespace translating::offline::service
