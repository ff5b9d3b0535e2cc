// The engine's single view of its word dictionaries: one look-up over all of
// them yields one entry per distinct output word, with the scores every
// dictionary that holds the word gave it.
#ifndef I18N_INPUT_ENGINE_HMM_PUBLIC_GENERATION_MODEL_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_PUBLIC_GENERATION_MODEL_INTERFACE_H_

#include <cstdint>

namespace i18n_input::engine::hmm {

class GenerationModelInterface {
 public:
  // One entry as readers see it. Scores are natural-log values, larger is
  // better; kInvalidScore marks a score no dictionary gave.
  struct EntryData {
    static constexpr float kInvalidScore = -100.0f;
    static constexpr uint64_t kInvalidEntryId = ~uint64_t{0};

    uint64_t entry_id = kInvalidEntryId;
    uint64_t path_id = 0;
    uint32_t payload_id = 0;
    uint32_t payload_sub_id = 0;
    uint32_t source_mask = 0;
    float key_score = 0;
    float system_score = kInvalidScore;
    float user_score = kInvalidScore;
    float user_key_score = kInvalidScore;
    float optional_score = kInvalidScore;
    float optional_key_score = kInvalidScore;
    float word_score = kInvalidScore;
    float path_weight = 0;
    uint32_t property_bits = 0;
    int32_t user_dictionary_index = -1;
    bool single_source = true;
    bool key_exact_match = true;
    bool full_word = true;
    bool setting_flag = false;
  };

  virtual ~GenerationModelInterface() = default;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_PUBLIC_GENERATION_MODEL_INTERFACE_H_
