// Test writer of class n-gram model files, as the input-method engine's
// ClassNGramModelReader loads them: the metadata string, the word-to-class
// map (per word id 0 .. M a class offset and an emission code) and the
// internal class bigram model, written by the bigram writer.
//
//   tolva_testing::ClassNGramModelSpec spec;
//   spec.first_class_id = 7;
//   spec.class_num = 4;
//   spec.SetWordClass(3, 8, 12);                  // word 3: class 8, emission code 12
//   spec.internal_model.with_class_ids = true;   // a BigramModelSpec; M = its largest id
//   std::string file = tolva_testing::MakeClassNGramModel(spec);
//   uint32_t coded = tolva_testing::ClassCodedWordId(3, 5);  // class index 3, code 5
#ifndef TESTING_CLASS_NGRAM_MODEL_WRITER_H_
#define TESTING_CLASS_NGRAM_MODEL_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "i18n/input/schemas/engine_hmm_language_model.pb.h"
#include "testing/input_method_models/bigram_model_writer.h"

namespace tolva_testing {

struct ClassNGramModelSpec {
  ClassNGramModelSpec() { metadata.set_internal_model_type("ClassBigramModel"); }

  // Word `word` in class token `class_id`; the map grows to hold it.
  void SetWordClass(uint32_t word, uint32_t class_id, uint8_t emission_code);

  i18n_input::engine::hmm::proto::ClassNGramModelMetadata metadata;
  uint32_t first_class_id = 0;
  uint32_t class_num = 0;
  // One entry per word id 0 .. M.
  std::vector<int16_t> class_offsets;
  std::vector<uint8_t> emission_codes;
  // M as written; unset: class_offsets.size() - 1 (so a test can write a
  // header that does not fit its map).
  std::optional<uint32_t> max_term_id;
  // Written after the map (with_class_ids for the table the reader loads).
  BigramModelSpec internal_model;
};

// The metadata string behind its length, padded to 8.
std::string ClassNGramMetadataBytes(
    const i18n_input::engine::hmm::proto::ClassNGramModelMetadata& metadata);
// The map: header, offsets and codes, padded to 8.
std::string ClassNGramMapBytes(const ClassNGramModelSpec& spec);
// The metadata, the map and the internal model.
std::string MakeClassNGramModel(const ClassNGramModelSpec& spec);

// A class-coded word id: bit 23, the class index in bits 8 to 18 and the
// emission code in bits 0 to 7.
uint32_t ClassCodedWordId(uint32_t class_index, uint8_t emission_code);

}  // namespace tolva_testing

#endif  // TESTING_CLASS_NGRAM_MODEL_WRITER_H_
