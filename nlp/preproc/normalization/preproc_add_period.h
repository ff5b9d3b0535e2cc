// PreprocAddPeriod: a short segment that does not end in punctuation gets a
// sentence-final period in the script of its language ("।" for Hindi, "。"
// for Japanese, "." otherwise) and the segment annotation HAS_PERIOD_TRICK.
// Registered as "PreprocAddPeriod".
//
//   PreprocAddPeriod/add_period30:max_sent_len=30:use_wpm_tokens=true:mode=annotate
//
// Tokenize mode splits the period off as a token after the last real token
// (not "</s>", meta or blank); annotate mode records it as a surface
// insertion to that token's right.
//
// Options: max_sent_len (default 5; only segments shorter than this),
// ignore_punct_sequences, use_wpm_tokens ("▁" before the period),
// skip_for_multi_segments, skip_in_training (skip_operation, its former
// name), mode (tokenize or annotate).
#ifndef TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_ADD_PERIOD_H_
#define TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_ADD_PERIOD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "nlp/preproc/pipeline/preproc_component.h"

namespace nlp {

class PreprocAddPeriod : public PreprocComponent {
 public:
  PreprocAddPeriod();
  ~PreprocAddPeriod() override;

  absl::Status Initialize(absl::string_view options) override;
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override;
  absl::Status Annotate(const ExtendedPreprocOptions& options,
                        const std::vector<AnnotatableSegment*>& segments) const override;

  // SegmentView is TokenizableSegment or AnnotatableSegment.
  template <typename SegmentView>
  absl::Status AddPeriod(absl::string_view language_code, SegmentView* segment) const;

  // Whether the token's raw text ends in punctuation (General_Category P),
  // trailing whitespace skipped; a blank text counts as punctuation.
  bool EndsWithPunctuation(const Token& token) const;

 private:
  // The shared start of Tokenize and Annotate; false when the call does
  // nothing.
  bool ShouldRun(const ExtendedPreprocOptions& options, size_t num_segments) const;

  absl::flat_hash_map<std::string, std::string> periods_;
  int32_t max_sent_len_ = 5;
  bool ignore_punct_sequences_ = false;
  bool use_wpm_tokens_ = false;
  bool skip_for_multi_segments_ = false;
  bool skip_in_training_ = false;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_ADD_PERIOD_H_
