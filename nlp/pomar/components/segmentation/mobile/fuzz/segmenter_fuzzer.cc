// The character segmenter with its built-in model over any text (the user's
// text to translate). Every word it gives is the text's bytes between its
// offsets, and words come in text order without overlapping.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/sentence.pb.h"
#include "nlp/pomar/components/segmentation/mobile/binary_segmenter.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(segmenter_fuzzer) {
  tolva_fuzz::QuietLogs();
  static const nlp_pomar::mobile::SegmenterForTranslate* segmenter =
      new nlp_pomar::mobile::SegmenterForTranslate;
  FUZZ_CHECK(segmenter->is_valid());
  const absl::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<nlp_pomar::mobile::Token*> tokens;
  segmenter->Tokenize(text, &tokens);
  int32_t end = -1;
  for (const nlp_pomar::mobile::Token* token : tokens) {
    FUZZ_CHECK(token->first_byte() > end && token->first_byte() <= token->last_byte() &&
               token->last_byte() < static_cast<int32_t>(size))
        << "[" << token->first_byte() << ", " << token->last_byte() << "] after " << end;
    FUZZ_CHECK(token->word() ==
               text.substr(token->first_byte(), token->last_byte() - token->first_byte() + 1))
        << "a word that is not the text between its offsets";
    end = token->last_byte();
  }
  for (nlp_pomar::mobile::Token* token : tokens) delete token;
  return 0;
}
