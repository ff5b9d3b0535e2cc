// PreprocWordReorderer: asks a word-reordering model for the best order of
// each segment's tokens and records every token's output position as a
// REORDERING annotation; the tokens themselves stay where they are.
// Registered as "PreprocWordReorderer"; runs in the annotate phase.
//
//   PreprocWordReorderer/reorder_ende:spec="MobileSortReordering/m:...":use_singleton_factory=false
//
// Options: spec (the model's component spec), use_singleton_factory
// (boolean, default true: the process-wide factory, whose models are shared
// by every component naming the same spec; false: a factory owned by this
// component), nbest (accepted and ignored). Options come from packages:
// every bad option and a model that cannot be made is InvalidArgument.
#ifndef TOLVA_NLP_PREPROC_WORD_REORDERING_PREPROC_WORD_REORDERER_H_
#define TOLVA_NLP_PREPROC_WORD_REORDERING_PREPROC_WORD_REORDERER_H_

#include <memory>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "nlp/preproc/pipeline/preproc_component.h"
#include "nlp/preproc/word_reordering/word_reordering.h"
#include "nlp/preproc/word_reordering/word_reordering_factory.h"

namespace nlp {

class PreprocWordReorderer : public PreprocComponent {
 public:
  PreprocWordReorderer();
  ~PreprocWordReorderer() override;

  absl::Status Initialize(absl::string_view options) override;
  absl::Status Annotate(const ExtendedPreprocOptions& options,
                        const std::vector<AnnotatableSegment*>& segments) const override;

  // The model; owned by a factory.
  const WordReordering* reorderer() const { return reorderer_; }

 private:
  WordReordering* reorderer_ = nullptr;
  std::unique_ptr<WordReorderingFactory> factory_;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_WORD_REORDERING_PREPROC_WORD_REORDERER_H_
