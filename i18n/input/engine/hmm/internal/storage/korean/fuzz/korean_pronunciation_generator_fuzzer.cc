// Any text through the Korean pronunciation generator. A text it takes is
// the parts joined by spaces; every part of a Hangul syllable ends in "_",
// and a text it refuses holds a syllable with a compound final.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/str_join.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_pronunciation_generator.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(korean_pronunciation_generator_fuzzer) {
  using ::i18n_input::engine::hmm::KoreanPronunciationGenerator;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  const bool ok = KoreanPronunciationGenerator::GetKoreanPronunciation(text, &parts);
  const std::string normalized = KoreanPronunciationGenerator().NormalizeInput(text);
  FUZZ_CHECK(normalized == (ok ? absl::StrJoin(parts, " ") : std::string()));
  std::vector<int> code_points;
  i18n_input::engine::string_utils::SplitToUnicodePoints(text, &code_points);
  bool has_syllable = false;
  for (int c : code_points) {
    has_syllable |= c >= KoreanPronunciationGenerator::kFirstJamoUnicode &&
                    c <= KoreanPronunciationGenerator::kLastJamoUnicode;
  }
  if (!ok) FUZZ_CHECK(has_syllable);
  if (!ok) return 0;
  FUZZ_CHECK(parts.size() >= code_points.size());
  for (const std::string& part : parts) {
    FUZZ_CHECK(!part.empty());
    FUZZ_CHECK(part.back() == '_' ||
               i18n_input::engine::string_utils::UTF8StrLen(part) == 1);
  }
  return 0;
}
