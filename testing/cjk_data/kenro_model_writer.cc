/*
 * Encodes the words with the reverse codec, storing every reading by id, then serializes the data
 * set around that dictionary.
 */
#include "testing/cjk_data/kenro_model_writer.h"

#include <string>
#include <utility>
#include <vector>

#include "i18n/cjk/ja/i18n_kenro/tokenizer/reverse_dictionary_codec.h"
#include "testing/cjk_data/kenro_dictionary_writer.h"

namespace tolva_testing {

std::string KenroReadingDictionaryImage(const std::vector<KenroReadingWord>& words) {
  // Declared before the writer, which keeps a bare pointer to it.
  const i18n_kenro::tokenizer::ReverseDictionaryCodec codec;
  KenroDictionaryWriter writer(&codec, /*values_by_id=*/true);
  for (const KenroReadingWord& w : words) {
    writer.Add(MakeKenroToken(w.surface, w.reading, w.cost, w.lid, w.rid), w.accent);
  }
  return writer.Build();
}

std::string KenroReadingModelImage(const std::vector<KenroReadingWord>& words,
                                   KenroDataSet data_set) {
  // Changes the by-value copy only, so the caller's data set stays as it was.
  data_set.dictionary = KenroReadingDictionaryImage(words);
  return KenroDataSetImage(data_set);
}

}  // namespace tolva_testing
