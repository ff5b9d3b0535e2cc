// The universal preprocessor's character normalisation of any text. Every
// offset points into the input (or is -1), the end maps to the input's end,
// and the display normalisation leaves a map whose ends are the text's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/preproc/upp2/universal_preprocessor2.h"
#include "testing/fuzz/fuzz_support.h"
#include "util/utf8/internal/offsetmap.h"

TOLVA_FUZZ_TARGET(upp2_normalize_fuzzer) {
  tolva_fuzz::QuietLogs();
  static const nlp::universal_preprocessor::UniversalPreprocessor2* upp =
      new nlp::universal_preprocessor::UniversalPreprocessor2;
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  const std::string text(in.Rest());
  const int32_t n = static_cast<int32_t>(text.size());

  const auto [normalized, offsets] = upp->NormalizeCharacters(i18n::languages::ENGLISH, text);
  FUZZ_CHECK(offsets.size() > normalized.size())
      << offsets.size() << " offsets for " << normalized.size() << " bytes";
  FUZZ_CHECK(offsets[normalized.size()] == n);
  for (int32_t offset : offsets) FUZZ_CHECK(offset >= -1 && offset <= n) << offset;

  const i18n::languages::Language languages[] = {
      i18n::languages::UNKNOWN_LANGUAGE, i18n::languages::MALAYALAM, i18n::languages::BURMESE,
      i18n::languages::JAPANESE};
  std::string display = text;
  OffsetMap map;
  nlp::universal_preprocessor::UniversalPreprocessor2::Normalize(languages[switches % 4], &display,
                                                                 &map, switches & 4);
  FUZZ_CHECK(map.MapBack(static_cast<int>(display.size())) == n) << map.DebugString();
  return 0;
}
