// WordReordering: the base of word-reordering models, which predict the
// order in which the words of a sentence should be translated. Models
// register in the component group "WordReordering" and are made from
// specs by nlp::WordReorderingFactory.
//
//   class MyReordering : public nlp::WordReordering {
//     std::string Reorder(int nbest, nlp::AnnotatableSegment* segment,
//                         std::vector<std::vector<int>>* orders,
//                         std::vector<double>* scores) const override;
//   };
//   REGISTER_NLP_COMPONENT(WordReordering, MyReordering);   // in its .cc
//
//   std::vector<int> order;
//   ASSIGN_OR_RETURN(std::string text, model->ReorderTokens({"a", "b"}, &order));
//
// An order lists, for every output position, the index of the source token
// placed there. Models are read-only after Initialize.
#ifndef TOLVA_NLP_PREPROC_WORD_REORDERING_WORD_REORDERING_H_
#define TOLVA_NLP_PREPROC_WORD_REORDERING_WORD_REORDERING_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "nlp/common/nlp_component_registrar.h"
#include "nlp/components/component_spec.h"
#include "nlp/preproc/segments/preproc_segment.h"

namespace nlp {

class WordReordering : public RegistrableNLPComponent {
 public:
  WordReordering() = default;
  WordReordering(const WordReordering&) = delete;
  WordReordering& operator=(const WordReordering&) = delete;
  ~WordReordering() override;

  // Reads the spec's options; the base accepts anything. Options come from
  // packages: a model refuses bad ones with a status.
  virtual absl::Status Initialize(absl::string_view options);
  virtual bool SupportsNbest() const { return false; }
  // Fills `orders` with up to `nbest` orders of the segment's tokens and
  // `scores` with one score per order; returns the reordered text.
  virtual std::string Reorder(int nbest, AnnotatableSegment* segment,
                              std::vector<std::vector<int>>* orders,
                              std::vector<double>* scores) const = 0;

  // Reorders the tokens as one segment; `order` (may be null) gets the
  // order. Internal when the model gives not exactly one order.
  absl::StatusOr<std::string> ReorderTokens(absl::Span<const std::string> tokens,
                                            std::vector<int>* order) const;

  // Given by the factory before Initialize.
  void SetSpec(std::unique_ptr<ComponentWorkerSpec> spec) { spec_ = std::move(spec); }
  const ComponentWorkerSpec* spec() const { return spec_.get(); }
  // The spec's short name; "" without a spec.
  std::string GetShortName() const;

 private:
  std::unique_ptr<ComponentWorkerSpec> spec_;
};

}  // namespace nlp

DECLARE_NLP_COMPONENT_REGISTRAR_GROUP(nlp::WordReordering);

#endif  // TOLVA_NLP_PREPROC_WORD_REORDERING_WORD_REORDERING_H_
