/*
 * Gives the rule components their fallback behaviour and their names. Initialize accepts any
 * options, while Tokenize ends the process unless a derived rule overrides it. Both names are read
 * from the spec, so SetSpec has to come before them.
 */
#include "nlp/preproc/upp2/universal_preproc_component.h"

#include "absl/log/check.h"
#include "absl/log/log.h"

DEFINE_NLP_COMPONENT_REGISTRAR_GROUP(nlp::universal_preprocessor::UniversalPreprocComponent,
                                     "nlp::universal_preprocessor::UniversalPreprocComponent");

namespace nlp {
namespace universal_preprocessor {

UniversalPreprocComponent::~UniversalPreprocComponent() = default;

absl::Status UniversalPreprocComponent::Initialize(absl::string_view options) {
  return absl::OkStatus();
}

void UniversalPreprocComponent::Tokenize(i18n::languages::Language language,
                                         const std::list<Token>& tokens,
                                         const std::list<Token>::const_iterator& current,
                                         std::vector<Token>* new_tokens) const {
  // GetName checks the spec first, so a component without one dies on that check instead of with
  // this message.
  LOG(FATAL) << "You must provide an implementation for component " << GetName();
}

std::string UniversalPreprocComponent::GetName() const {
  CHECK(spec_ != nullptr) << "spec_ != nullptr";
  return spec_->GetName();
}

std::string UniversalPreprocComponent::GetShortName() const {
  CHECK(spec_ != nullptr) << "spec_ != nullptr";
  return spec_->GetShortName();
}

}  // namespace universal_preprocessor
}  // namespace nlp
