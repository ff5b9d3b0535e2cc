// Language names, codes and pairs as language-pair configurations write them.
// A pair that reads prints as text that reads as the same pair (when the
// separator occurs only between the two sides).
#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/preproc/language_names/language_names.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(language_names_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::string_view text(reinterpret_cast<const char*>(data), size);
  (void)nlp::GetLanguageCode(text);
  (void)nlp::GetDisplayLanguageNames(text);
  (void)nlp::GetBackwardsCompatibleLanguageCode(text);
  for (const char* separator : {"-", "_", " "}) {
    const nlp::LanguagePair pair = nlp::GetLanguagePairFromString(text, separator);
    if (pair.first != i18n::languages::UNKNOWN_LANGUAGE &&
        pair.second != i18n::languages::UNKNOWN_LANGUAGE) {
      for (bool use_codes : {false, true}) {
        const std::string printed = nlp::PrintLanguagePair(pair, separator, use_codes);
        // Names such as "CHINESE_T" may hold the separator themselves.
        const bool one_cut = printed.find(separator) == printed.rfind(separator);
        if (!one_cut) continue;
        FUZZ_CHECK(nlp::GetLanguagePairFromString(printed, separator) == pair)
            << text << " printed as " << printed;
      }
    }
    (void)nlp::PrintLanguagePair(pair);
    for (bool compatible : {false, true}) {
      const nlp::LanguageCodePair codes =
          nlp::GetLanguageCodePairFromString(text, separator, compatible);
      (void)nlp::PrintLanguageCodePair(codes, separator);
    }
  }
  return 0;
}
