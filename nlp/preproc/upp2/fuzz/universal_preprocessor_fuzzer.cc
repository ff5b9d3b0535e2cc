// The universal preprocessor on any text: its character normalisation, and
// its tokenization with the rule components of a todo from package data.
// Input: a byte of switches, a field holding the todo, then the text. Every
// offset of the normalisation points into the input (or is -1), the end maps
// to the input's end, the display normalisation leaves a map whose ends are
// the text's (but for the languages it leaves alone), and tokenizing gives
// tokens or an error status.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/preproc/upp2/universal_preprocessor2.h"
#include "testing/fuzz/fuzz_support.h"
#include "util/utf8/unicode/offsetmap.h"

TOLVA_FUZZ_TARGET(universal_preprocessor_fuzzer) {
  tolva_fuzz::QuietLogs();
  static const nlp::universal_preprocessor::UniversalPreprocessor2* upp =
      new nlp::universal_preprocessor::UniversalPreprocessor2;
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  const std::string todo = in.Field();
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
  // Burmese is left alone, and so is the caller's map.
  if (languages[switches % 4] != i18n::languages::BURMESE) {
    FUZZ_CHECK(map.MapBack(static_cast<int>(display.size())) == n) << map.DebugString();
  }

  std::vector<nlp::universal_preprocessor::Token> tokens;
  const auto* engine = nlp::universal_preprocessor::UniversalPreprocessor2::GetSingleton();
  (void)engine->SafeTokenize(languages[switches % 4], todo, text, &tokens);
  (void)nlp::universal_preprocessor::UniversalPreprocessor2::GetText(tokens);
  (void)engine->DetectTextLanguage(text);
  return 0;
}
