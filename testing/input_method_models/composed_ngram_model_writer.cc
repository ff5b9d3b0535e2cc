/*
 * Lays out a composed model file in one pass: a zero-filled header is reserved first, then each
 * sub-model is appended and its header record patched with the offset it landed on. The main model
 * goes first and the ancillary models follow in spec order.
 */
#include "testing/input_method_models/composed_ngram_model_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/lib/buffer_utils.h"

namespace tolva_testing {

std::string MakeComposedNGramModel(const ComposedNGramModelSpec& spec) {
  std::vector<const std::string*> models = {&spec.main_model};
  for (const ComposedNGramAncillaryModel& model : spec.ancillary_models) {
    models.push_back(&model.model);
  }
  // Two ancillary models need 3 + 10 = 13 words, or 52 bytes, which are padded to 56 so that the
  // main model starts aligned.
  const size_t header_words = 3 + 5 * spec.ancillary_models.size();
  std::string file(i18n_input::engine::buffer_utils::PaddedSize(4 * header_words, 8), '\0');
  SetComposedHeaderWord(0, static_cast<uint32_t>(spec.ancillary_models.size()), &file);
  for (size_t i = 0; i < models.size(); ++i) {
    // The main model's offset and size are words 1 and 2; ancillary model
    // i - 1 starts its record at word 3 + 5 (i - 1).
    const size_t record = i == 0 ? 1 : 3 + 5 * (i - 1);
    // The file's length before the append is this model's offset, so the record must be filled in
    // before the bytes are added. The size leaves out the padding.
    SetComposedHeaderWord(record, static_cast<uint32_t>(file.size()), &file);
    SetComposedHeaderWord(record + 1, static_cast<uint32_t>(models[i]->size()), &file);
    if (i > 0) {
      const ComposedNGramAncillaryModel& model = spec.ancillary_models[i - 1];
      SetComposedHeaderWord(record + 2, model.first_word_id, &file);
      SetComposedHeaderWord(record + 3, model.last_word_id, &file);
      SetComposedHeaderWord(record + 4, model.class_word_id, &file);
    }
    file += *models[i];
    file.append(i18n_input::engine::buffer_utils::Padding(file.size(), 8), '\0');
  }
  return file;
}

void SetComposedHeaderWord(size_t index, uint32_t value, std::string* file) {
  // Writes in place, low byte first, and does not grow the string: the file must already hold 4 *
  // index + 4 bytes.
  for (size_t i = 0; i < 4; ++i) (*file)[4 * index + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace tolva_testing
