// The base of the universal preprocessor's rule components (group
// "nlp::universal_preprocessor::UniversalPreprocComponent"). A component
// looks at one token of the engine's working list and either leaves it
// (no new tokens) or gives the tokens that replace it.
//
//   class UniversalPreprocShout : public UniversalPreprocComponent {
//    public:
//     void Tokenize(i18n::languages::Language language, const std::list<Token>& tokens,
//                   const std::list<Token>::const_iterator& current,
//                   std::vector<Token>* new_tokens) const override;
//   };
//   REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocShout);  // in its .cc
//
// Components are made by UniversalPreprocComponentFactory from a spec text
// ("UniversalPreprocShout/shout:x=1"): it hands the component its spec, then
// calls Initialize with the spec's options. After that a component is
// read-only, so Tokenize may run on several threads at once.
#ifndef TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROC_COMPONENT_H_
#define TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROC_COMPONENT_H_

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/common/nlp_component_registrar.h"
#include "nlp/components/component_factory_class.h"
#include "nlp/components/component_spec.h"
#include "nlp/preproc/segments/preproc_segment.h"

namespace nlp {
namespace universal_preprocessor {

class UniversalPreprocComponent : public RegistrableNLPComponent {
 public:
  UniversalPreprocComponent() = default;
  UniversalPreprocComponent(const UniversalPreprocComponent&) = delete;
  UniversalPreprocComponent& operator=(const UniversalPreprocComponent&) = delete;
  ~UniversalPreprocComponent() override;

  // Reads the options text of the component's spec; the base accepts
  // anything.
  virtual absl::Status Initialize(absl::string_view options);

  // Appends to `new_tokens` the tokens that replace `*current` of `tokens`,
  // or nothing to leave it. Their texts must add up to the current token's
  // text (white space around them aside). Every registered component
  // implements it; the base's is a fatal error.
  virtual void Tokenize(i18n::languages::Language language, const std::list<Token>& tokens,
                        const std::list<Token>::const_iterator& current,
                        std::vector<Token>* new_tokens) const;

  // The spec's type name and short name; the component must have its spec.
  std::string GetName() const;
  std::string GetShortName() const;

  // Given by the factory before Initialize.
  void SetSpec(std::unique_ptr<ComponentWorkerSpec> spec) { spec_ = std::move(spec); }
  // Null until the factory sets it.
  const ComponentWorkerSpec* spec() const { return spec_.get(); }

 private:
  std::unique_ptr<ComponentWorkerSpec> spec_;
};

class UniversalPreprocComponentFactory;

}  // namespace universal_preprocessor

// The group's process-wide factories are UniversalPreprocComponentFactory
// objects.
template <>
struct ComponentFactoryClass<universal_preprocessor::UniversalPreprocComponent> {
  using type = universal_preprocessor::UniversalPreprocComponentFactory;
};

}  // namespace nlp

DECLARE_NLP_COMPONENT_REGISTRAR_GROUP(nlp::universal_preprocessor::UniversalPreprocComponent);

#endif  // TOLVA_NLP_PREPROC_UPP2_UNIVERSAL_PREPROC_COMPONENT_H_
