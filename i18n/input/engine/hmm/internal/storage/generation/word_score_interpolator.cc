/*
 * Turns a quota and a probability into three cached log weights, then adds them to an entry's
 * scores and sums the results in the log domain. A change to either input has to reach
 * UpdateWeights, because InterpolateWordScore only reads the cached weights. The user share stays
 * outside that cache and is applied while scoring.
 */
#include "i18n/input/engine/hmm/internal/storage/generation/word_score_interpolator.h"

#include <algorithm>
#include <cmath>

#include "absl/strings/str_format.h"
#include "i18n/input/engine/hmm/internal/storage/base/fast_math.h"

namespace i18n_input::engine {

float FastLogSpaceAdd(float a, float b, float c) {
  constexpr float kLog2E = 1.442695f;
  constexpr float kLn2 = 0.6931472f;
  float m = c, x = a, y = b;
  if (a > b && a > c) {
    m = a;
    x = b;
    y = c;
  } else if (b > c) {
    m = b;
    x = a;
    y = c;
  }
  // The largest term m is factored out as the 1, so both exponents are at most 0 and the sum stays
  // between about 1 and 3. Inputs 0, 0, 0 give a sum of 3 and a result near 1.0986.
  const float sum = 1.0f + hmm::FastMathClass::Exp2((x - m) * kLog2E) +
                    hmm::FastMathClass::Exp2((y - m) * kLog2E);
  return m + hmm::FastMathClass::Log2(sum) * kLn2;
}

namespace hmm {

WordScoreInterpolator::WordScoreInterpolator() { UpdateWeights(); }

void WordScoreInterpolator::UpdateQuota(uint64_t quota) {
  if (quota == quota_) return;
  quota_ = std::max<uint64_t>(quota, 1);
  UpdateWeights();
}

void WordScoreInterpolator::ForceUpdateQuota() {
  quota_ = std::max<uint64_t>(quota_, 1);
  UpdateWeights();
}

void WordScoreInterpolator::set_expected_prob_to_beat(float prob) {
  if (prob == expected_prob_to_beat_) return;
  expected_prob_to_beat_ = prob;
  // UpdateQuota would return early on the unchanged quota and leave weights based on the old
  // probability.
  ForceUpdateQuota();
}

void WordScoreInterpolator::UpdateWeights() {
  const float q = static_cast<float>(std::max<uint64_t>(quota_, 1));
  const float p = expected_prob_to_beat_;
  // With p = 0.01 and q = 100, w = 1 / 4: the user weight is ln 0.25 and log_rest is ln 0.75.
  const float w = (p * q) / (q * p + 3.0f);
  const float log_rest = std::log(1.0f - w);
  user_log_weight_ = std::log(w);
  system_log_weight_ = system_log_share_ + log_rest;
  optional_log_weight_ = optional_log_share_ + log_rest;
}

void WordScoreInterpolator::InterpolateWordScore(
    GenerationModelInterface::EntryData* entry) const {
  constexpr float kInvalid = GenerationModelInterface::EntryData::kInvalidScore;
  const float system = entry->system_score == kInvalid ? kMissingScore : entry->system_score;
  const float optional =
      entry->optional_score == kInvalid ? kMissingScore : entry->optional_score;
  const float user =
      entry->user_score == kInvalid ? kMissingScore : entry->user_score + user_share_;
  entry->word_score = FastLogSpaceAdd(system + system_log_weight_,
                                      optional + optional_log_weight_, user + user_log_weight_);
}

uint32_t ConvertDataSourceTypeToMask(int type) {
  switch (type) {
    case proto::SYSTEM_DICTIONARY:
      return 2;
    case proto::CONTACT_DICTIONARY:
      return 4;
    case proto::USER_DICTIONARY:
      return 8;
    case proto::PERSONAL_DICTIONARY:
      return 16;
    default:
      // An unknown source still sets a bit, so the mask is nonzero.
      return 1;
  }
}

std::string RangeLoggingString(const lib::lattice::Range& range) {
  return absl::StrFormat("[%d, %d]", range.begin, range.end);
}

}  // namespace hmm
}  // namespace i18n_input::engine
