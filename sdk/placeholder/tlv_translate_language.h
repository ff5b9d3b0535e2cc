// Language codes of the translation SDK: the 59 supported codes, the
// normalisation of codes given by callers, and internal codes.
// (Placeholder until the SDK lands; this part is complete.)
#ifndef TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATE_LANGUAGE_H_
#define TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATE_LANGUAGE_H_

#include <optional>
#include <set>
#include <string>

using TLVTranslateLanguage = std::string;

inline constexpr char TLVTranslateLanguageEnglish[] = "en";

// The 59 supported codes.
const std::set<TLVTranslateLanguage>& TLVTranslateAllLanguages();

// "iw" -> "he", "in" -> "id", "nb" -> "no"; a supported code as it is; none
// otherwise (comparisons are exact and case-sensitive).
std::optional<TLVTranslateLanguage> TLVTranslateNormalizeLanguageTag(const std::string& code);

// "he" -> "iw"; every other code unchanged.
TLVTranslateLanguage TLVTranslateInternalLanguageCodeForLanguage(const TLVTranslateLanguage& code);

#endif  // TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATE_LANGUAGE_H_
