// The engine's normalised language codes from outside text (model specs,
// pair keys, callers). A normalised code is normalised and normalises to
// itself, and the parsing form agrees with the plain one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/identifiers/language_code.h"
#include "nlp/nmt/data/language_codes.h"
#include "testing/fuzz/fuzz_support.h"

namespace nmt_data = nlp::nmt::data;

TOLVA_FUZZ_TARGET(language_codes_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string normalized = nmt_data::NormalizeLanguageCode(text);
  FUZZ_CHECK(!normalized.empty() || text.empty()) << "only the empty text normalises to nothing";
  if (normalized != "und" && !normalized.empty()) {
    FUZZ_CHECK(nmt_data::IsNormalized(normalized)) << normalized;
    FUZZ_CHECK(nmt_data::NormalizeLanguageCode(normalized) == normalized) << normalized;
    FUZZ_CHECK(nmt_data::ValidateLanguage(text).ok()) << normalized;
  }
  (void)nmt_data::IsNormalized(text);
  (void)nmt_data::LanguageCodeFromNameOrCode(text);
  (void)nmt_data::GetLegacyLanguageString(text);
  (void)nmt_data::GetBaseLanguage(text);
  for (nmt_data::EmptyStringMode mode :
       {nmt_data::ACCEPT_EMPTY_STRING, nmt_data::REJECT_EMPTY_STRING}) {
    absl::StatusOr<i18n_identifiers::LanguageCode> parsed =
        nmt_data::ParseAndNormalizeLanguageCode(text, mode);
    if (parsed.ok() && *parsed != i18n_identifiers::LanguageCode::UNDEFINED()) {
      FUZZ_CHECK(parsed->ToString() == normalized)
          << "parsed as " << parsed->ToString() << ", normalised to " << normalized;
    }
  }
  return 0;
}
