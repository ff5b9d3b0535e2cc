// Sentence boundaries between white-space-separated pieces of Thai, Lao,
// Khmer or Burmese text. Input: a switch byte (bit 0 the "after25ng" rule
// instead of "noneshort", bit 1 close sentences with periods, bit 2 check
// letters), then the pieces (tabs between pieces, spaces between their
// tokens). Breaking regroups the tokens: they stay in order, and only
// closing periods are added, at most one per sentence.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nlp/preproc/text/preproc_text.h"
#include "nlp/preproc/segmentation/thai_sentence_breaker.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

std::vector<std::string> ThaiFuzzTokenTexts(const PreProcText& text) {
  std::vector<std::string> texts;
  for (int u = 0; u < text.NUnits(); ++u) {
    const TextUnit* unit = text.GetUnit(u);
    for (int t = 0; t < unit->NTokens(); ++t) texts.push_back(unit->GetConstToken(t)->text);
  }
  return texts;
}

}  // namespace

TOLVA_FUZZ_TARGET(thai_sentence_breaker_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  std::string strategy = (switches & 1) != 0 ? "after25ng" : "noneshort";
  if ((switches & 2) != 0) strategy += " add_periods";
  PreProcText input;
  input.Set(in.Rest());

  static ThaiSentenceBreaker* const breaker = new ThaiSentenceBreaker();
  PreProcText output;
  breaker->Break(input, strategy, (switches & 4) != 0, &output);

  const std::vector<std::string> before = ThaiFuzzTokenTexts(input);
  const std::vector<std::string> after = ThaiFuzzTokenTexts(output);
  FUZZ_CHECK(after.size() >= before.size()) << "tokens lost";
  FUZZ_CHECK(after.size() - before.size() <= static_cast<size_t>(output.NUnits()))
      << after.size() - before.size() << " tokens added to " << output.NUnits() << " sentences";
  size_t next = 0;
  for (const std::string& token : after) {
    if (next < before.size() && token == before[next]) {
      ++next;
    } else {
      FUZZ_CHECK(token == ".") << "token added: " << token;
    }
  }
  FUZZ_CHECK(next == before.size()) << "tokens out of order";

  // Neighbouring pieces one against the other, as the splitter asks.
  for (int u = 1; u < input.NUnits() && u < 16; ++u) {
    std::string left;
    std::string right;
    const TextUnit* a = input.GetUnit(u - 1);
    const TextUnit* b = input.GetUnit(u);
    for (int t = 0; t < a->NTokens(); ++t) left += a->GetConstToken(t)->text;
    for (int t = 0; t < b->NTokens(); ++t) right += b->GetConstToken(t)->text;
    (void)breaker->ShouldBeBroken(left, right, strategy);
  }
  return 0;
}
