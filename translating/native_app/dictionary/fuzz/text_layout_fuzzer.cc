// The layout of a text into lines, sentences and the pieces of long
// sentences, and the joining of their translations. Input: one byte of
// switches (bit 0: split into sentences; bits 1-7: how many times more the
// rest is repeated, so that short inputs reach the cuts of long sentences),
// then the text. Each piece lies in the text after the one before, a piece
// that continues a sentence right after the white space it names, and no
// piece but a whole word is longer than a piece may be.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "testing/fuzz/fuzz_support.h"
#include "translating/native_app/dictionary/text_layout.h"

TOLVA_FUZZ_TARGET(text_layout_fuzzer) {
  namespace md = translating::native_app::mergeddict;
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  const bool split = (switches & 1) != 0;
  const absl::string_view unit = in.Rest();
  std::string text;
  for (int i = 0; i <= (switches >> 1) && text.size() < 64 * 1024; ++i) {
    text.append(unit.data(), unit.size());
  }

  md::TextLayout layout(text, split, i18n::languages::GERMAN);
  md::LaidOutSentence sentence;
  const char* end = text.data();
  while (layout.Next(&sentence)) {
    FUZZ_CHECK(sentence.text.data() >= end &&
               sentence.text.data() + sentence.text.size() <= text.data() + text.size())
        << "a piece outside the text or before the one before";
    FUZZ_CHECK(sentence.whole_word || sentence.text.size() <= md::kLongSentenceBytes)
        << "a piece too long";
    if (sentence.place == md::LaidOutSentence::Place::kContinuation) {
      FUZZ_CHECK(absl::string_view(end, sentence.text.data() - end) == sentence.before)
          << "a cut that loses or changes what stands between two pieces";
    }
    end = sentence.text.data() + sentence.text.size();
  }
  std::vector<std::string> answers;
  const absl::Status status = md::TranslateLaidOut(
      {text}, split, i18n::languages::GERMAN,
      [](absl::Span<const md::LaidOutSentence> group, std::vector<std::string>* translations) {
        for (const md::LaidOutSentence& piece : group) translations->emplace_back(piece.text);
        return absl::OkStatus();
      },
      &answers);
  FUZZ_CHECK(status.ok() && answers.size() == 1) << "copies that fail";
  return 0;
}
