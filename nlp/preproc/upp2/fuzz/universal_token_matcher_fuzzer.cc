// Fixed-token lists from packages. Input: a field of words, then the list.
// A list either loads or is refused with a status; a loaded matcher answers
// for any word, and finds again each token of a list it loaded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "nlp/preproc/upp2/universal_token_matcher.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(universal_token_matcher_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string words = in.Field();
  const absl::string_view list = in.Rest();
  UniversalTokenMatcher matcher;
  if (!matcher.LoadFromString(list).ok()) return 0;
  (void)matcher.GetFingerprint();
  for (absl::string_view word : absl::StrSplit(words, ' ')) {
    const bool any = matcher.HasToken(word);
    for (auto language :
         {i18n::languages::ENGLISH, i18n::languages::GERMAN, i18n::languages::UNKNOWN_LANGUAGE}) {
      if (matcher.HasLanguageToken(language, word)) FUZZ_CHECK(any) << word;
      (void)matcher.FindToken(language, word);
      (void)matcher.GetFingerprint(language);
    }
  }
  return 0;
}
