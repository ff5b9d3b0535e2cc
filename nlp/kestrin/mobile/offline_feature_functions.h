// The offline features of the phrase-based decoder:
// - OfflineLM ("OFFLINE_LM"): the target side under an in-memory n-gram
//   language model; per hypothesis one state word, the interned last
//   (order - 1) word ids; per phrase three values: summed scores, back-off
//   count, out-of-vocabulary count.
// - OfflineCDefault ("OFFLINE_CDEFAULT") and OfflinePhrase
//   ("OFFLINE_PHRASE"): the value the target phrase carries at the
//   feature's offset (the copy marker and the dictionary cost).
// - OfflineDistortionPenalty ("OFFLINE_DISTORTION"): charges reordering;
//   its state word packs the last end (bits 0-15), the first gap (16-31)
//   and the coverage after the gap (32-63).
//
// The language model reaches OfflineLM as the handle of a live model block
// (pointer_text.h) holding the OfflineLMApproxMap, 8 bytes in native order,
// in the `ff_offline_lm_spec` extension of each configuration:
//
//   LiveModelBlock block(&lm, sizeof(lm));
//   const void* handle = block.handle();
//   spec.mutable_ff_offline_lm_spec()->set_lm_pointer(&handle, sizeof(handle));
//   kestrin_mt::Decoder decoder(decoder_spec);
//   if (!decoder.status().ok()) ...   // a model refused: do not decode
#ifndef TOLVA_NLP_KESTRIN_MOBILE_OFFLINE_FEATURE_FUNCTIONS_H_
#define TOLVA_NLP_KESTRIN_MOBILE_OFFLINE_FEATURE_FUNCTIONS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/node_hash_map.h"
#include "absl/status/status.h"
#include "i18n/languages/language.pb.h"
#include "nlp/common/word_id_map.h"
#include "nlp/kestrin/mt/feature_function.h"
#include "nlp/prodlm/offline_lm_approx_map.h"

namespace kestrin_mt {

// Interns id sequences: a state number per distinct sequence, in order of
// first sight.
class NgramCache {
 public:
  // Stops the process on a null `state`.
  void NgramToState(const std::vector<uint32_t>& ngram, uint64_t* state);
  // False when `state` was never issued. Stops the process on a null `ngram`.
  bool StateToNgram(uint64_t state, std::vector<uint32_t>* ngram) const;
  void Clear();
  size_t size() const { return state_to_ngram_.size(); }

 private:
  struct Hash {
    size_t operator()(const std::vector<uint32_t>& ngram) const;
  };
  absl::node_hash_map<std::vector<uint32_t>, uint64_t, Hash> ngram_to_state_;
  std::vector<const std::vector<uint32_t>*> state_to_ngram_;
};

// The model of one target language.
struct OfflineLMSetup {
  const OfflineLMApproxMap* lm = nullptr;
  // False here: the translation front end owns the model.
  bool owned = false;
  uint32_t ngram_order = 0;
  // Words to the model's ids, from the model's own specification.
  WordIdSimpleFingerprintMap word_ids;
};

class OfflineLM : public FeatureFunction {
 public:
  // Sets up each configuration's target language; the first configuration
  // of a language wins. A configuration that cannot be served (a model
  // file, a pointer field of the wrong size, a handle that names no live
  // block of a model, an order above the model's, a model without usable
  // vocabulary information) leaves its language without a set-up and
  // shows in status().
  explicit OfflineLM(const FFSpec_FF& spec);
  ~OfflineLM() override;

  // OK when every configuration was set up; else the first refusal.
  absl::Status status() const override { return status_; }
  bool HasSetup(i18n::languages::Language language) const { return setups_.count(language) != 0; }

  // Selects the set-up of the chart's target language; stops the process
  // when it has none.
  void Preset(const Chart* chart) override;
  void Reset(const Chart* chart, uint64_t* states) override;
  FFScores GetFFScores(const uint64_t* old_states, const void* context, FFSpec_Mode mode,
                       uint64_t* new_states) const override;
  int GetValueSize() const override { return 3; }
  std::string GetFFName() const override { return "OFFLINE_LM"; }
  int GetNumStates() const override { return 1; }
  int GetCategory() const override { return kEdge; }

 private:
  absl::Status SetUp(const FFSpec_FF_Config& config, i18n::languages::Language language);

  std::map<i18n::languages::Language, std::unique_ptr<OfflineLMSetup>> setups_;
  const OfflineLMSetup* setup_ = nullptr;
  absl::flat_hash_map<const TrgPhrase*, std::vector<uint32_t>> word_ids_;
  // Scoring interns histories; the search sees the feature as const.
  std::unique_ptr<NgramCache> ngram_cache_;
  absl::Status status_;
};

class OfflineCDefault : public PhraseFeatureFunction {
 public:
  using PhraseFeatureFunction::PhraseFeatureFunction;
  std::string GetFFName() const override { return "OFFLINE_CDEFAULT"; }
};

class OfflinePhrase : public PhraseFeatureFunction {
 public:
  using PhraseFeatureFunction::PhraseFeatureFunction;
  std::string GetFFName() const override { return "OFFLINE_PHRASE"; }
};

class OfflineDistortionPenalty : public FeatureFunction {
 public:
  using FeatureFunction::FeatureFunction;

  void Reset(const Chart* chart, uint64_t* states) override { states[0] = 0; }
  FFScores GetFFScores(const uint64_t* old_states, const void* context, FFSpec_Mode mode,
                       uint64_t* new_states) const override;
  std::string GetFFName() const override { return "OFFLINE_DISTORTION"; }
  int GetNumStates() const override { return 1; }
  int GetCategory() const override { return kEdge; }

  // The state after the phrase [start, end) from mask `mask` and first gap
  // `gap`. A phrase ending more than 32 words past the gap leaves the words
  // beyond the mask's window out of it.
  static uint64_t NewState(uint32_t mask, uint16_t gap, uint16_t start, uint16_t end);
};

}  // namespace kestrin_mt

#endif  // TOLVA_NLP_KESTRIN_MOBILE_OFFLINE_FEATURE_FUNCTIONS_H_
