// WordReorderingFactory: makes word-reordering models from their component
// specs and keeps one model for each spec text, found again by the spec or its
// short name. Used as the process-wide singleton or owned by one user, who
// then owns its models with it.
//
//   WordReorderingFactory factory;
//   ASSIGN_OR_RETURN(WordReordering* model, factory.CreateComponent(
//       "MobileSortReordering/reorder_ende:model_data_address=1a:model_data_size=64"));
//   factory.GetComponent("reorder_ende");   // the same model
//
// Specs come from packages: an unknown type, a failed initialisation and a
// short name taken by another spec are statuses. Creation of one spec is
// serialised; look-ups may run on any thread. Clear and destruction must
// not overlap a creation.
#ifndef TOLVA_NLP_PREPROC_WORD_REORDERING_WORD_REORDERING_FACTORY_H_
#define TOLVA_NLP_PREPROC_WORD_REORDERING_WORD_REORDERING_FACTORY_H_

#include <memory>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "nlp/components/component_factory.h"
#include "nlp/preproc/word_reordering/word_reordering.h"

namespace nlp {

class WordReorderingFactory : public NLPComponentFactory<WordReordering> {
 public:
  WordReorderingFactory() = default;
  ~WordReorderingFactory() override;

  // Made on first use, never destroyed.
  static WordReorderingFactory* GetSingletonFactory();

  // The model of the spec (owned by the factory), made on first request.
  absl::StatusOr<WordReordering*> CreateComponent(absl::string_view spec);
  // The model kept under a spec text or short name, or null.
  WordReordering* GetComponent(absl::string_view spec_or_short_name) const;
  // Keeps `component` under the spec and its short name; when either is
  // taken the component is destroyed and the failure returned.
  absl::Status RegisterComponent(absl::string_view spec, std::unique_ptr<WordReordering> component);
  // Destroys every model.
  void Clear();

 private:
  ComponentFactory<WordReordering> components_;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_WORD_REORDERING_WORD_REORDERING_FACTORY_H_
