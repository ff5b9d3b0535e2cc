// PreprocDecompounder: splits compound words in the tokens of a sentence
// with the compound splitter. Registered as "PreprocDecompounder"; runs in
// the annotate phase and rewrites each split token's surface ("Haustür"
// becomes "Haus Tür"); tokens are neither added nor removed.
//
//   PreprocDecompounder/decomp_src:model_spec=#BINDATA#<n>:<n bytes>
//
// Options, applied in order: model_spec (a serialised CompoundVocabularies,
// required), activate_languages ("ALL" or a list of codes or names; all by
// default), use_suffix_annotations (a boolean word, anything else counting
// as true): linking elements stay on the part before them, and the parts
// of a split token are marked "~~POS=TRUNC" and, the last, "~~POS=HEADCOMP".
// The per-call option use_morphology=false turns the component off.
//
// The model comes from a package: model bytes that do not parse or break
// the vocabulary rules, a missing model and a non-boolean use_morphology
// are InvalidArgument, never the end of the process.
#ifndef TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_DECOMPOUNDER_H_
#define TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_DECOMPOUNDER_H_

#include <memory>
#include <set>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/morphology/compound_splitting/compound_splitter.h"
#include "nlp/preproc/pipeline/preproc_component.h"

namespace nlp {

class PreprocDecompounder : public PreprocComponent {
 public:
  PreprocDecompounder();
  ~PreprocDecompounder() override;

  absl::Status Initialize(absl::string_view options) override;
  absl::Status Annotate(const ExtendedPreprocOptions& options,
                        const std::vector<AnnotatableSegment*>& segments) const override;

 private:
  bool use_suffix_annotations_ = false;
  bool activate_all_languages_ = true;
  std::set<i18n::languages::Language> activated_languages_;
  std::unique_ptr<CompoundSplitter> owned_splitter_;
  const CompoundSplitter* splitter_ = nullptr;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_NORMALIZATION_PREPROC_DECOMPOUNDER_H_
