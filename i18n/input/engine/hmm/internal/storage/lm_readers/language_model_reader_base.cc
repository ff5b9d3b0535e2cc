/*
 * Turns a batch of words into ids with one call of the reader's single-word look-up for each, so a
 * reader need implement only that one to get both.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"

#include <cstdint>
#include <vector>

#include "absl/strings/string_view.h"

namespace i18n_input::engine::hmm {

void LanguageModelReaderBase::StringPieces2WordIDs(const std::vector<absl::string_view>& words,
                                                   std::vector<uint32_t>* ids) const {
  if (ids == nullptr) return;
  ids->resize(words.size());
  for (size_t i = 0; i < words.size(); ++i) (*ids)[i] = StringPiece2WordID(words[i]);
}

}  // namespace i18n_input::engine::hmm
