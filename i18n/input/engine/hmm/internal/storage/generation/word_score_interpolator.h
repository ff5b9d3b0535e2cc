// Folds the system, optional and user scores of a generation-model entry into
// one word score: a mixture of the three probability estimates in the log
// domain, where the user estimate's weight grows with the amount of user
// data (the quota).
//
//   WordScoreInterpolator interpolator;
//   interpolator.UpdateQuota(user_entry_count);
//   interpolator.InterpolateWordScore(&entry);  // sets entry.word_score
//
// With p the expected probability to beat and q the quota, the user weight
// is w = p·q / (p·q + 3); the system and optional estimates share 1 − w as
// 0.8333 to 0.1667. A missing score counts as e^-23.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_WORD_SCORE_INTERPOLATOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_WORD_SCORE_INTERPOLATOR_H_

#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/public/generation_model_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine {

// ln(e^a + e^b + e^c) through the fast-math tables, within about 1e-5 of the
// exact value; a term more than 87 below the largest counts as 0.
float FastLogSpaceAdd(float a, float b, float c);

namespace hmm {

class WordScoreInterpolator {
 public:
  // The single-precision values nearest ln(0.8333) and ln(0.1667).
  static constexpr float kSystemLogShare = -0.18236156f;
  static constexpr float kOptionalLogShare = -1.7915595f;
  // What a missing score counts as inside the mixture.
  static constexpr float kMissingScore = -23.0f;

  WordScoreInterpolator();
  virtual ~WordScoreInterpolator() = default;

  // A quota of 0 counts as 1; the current quota changes nothing.
  void UpdateQuota(uint64_t quota);
  void ForceUpdateQuota();
  void set_expected_prob_to_beat(float prob);
  // Log-domain term added to a present user score: the share of the user
  // dictionary that gave it among all user dictionaries.
  void set_user_share(float share) { user_share_ = share; }

  uint64_t quota() const { return quota_; }
  float expected_prob_to_beat() const { return expected_prob_to_beat_; }
  float user_share() const { return user_share_; }

  void InterpolateWordScore(GenerationModelInterface::EntryData* entry) const;

 private:
  void UpdateWeights();

  float expected_prob_to_beat_ = 0.0002f;
  uint64_t quota_ = 1;
  float user_log_weight_ = 0;
  float system_log_share_ = kSystemLogShare;
  float optional_log_share_ = kOptionalLogShare;
  float system_log_weight_ = 0;
  float optional_log_weight_ = 0;
  float user_share_ = 0;
};

// The bit of a data source in the data-source masks of entries, states and
// candidates (a proto::DataSourceType value); an unknown or out-of-range
// source is bit 0.
uint32_t ConvertDataSourceTypeToMask(int type);

// "[begin, end]".
std::string RangeLoggingString(const lib::lattice::Range& range);

}  // namespace hmm
}  // namespace i18n_input::engine

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_WORD_SCORE_INTERPOLATOR_H_
