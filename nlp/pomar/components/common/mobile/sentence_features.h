// Feature functions over a Sentence and a focus token index, registered in
// the "sentence+index feature function" registry.
//
//   SentenceExtractor extractor;   // FEL: "offset(-1).capitalization"
//   SentenceFeature* f = SentenceFeature::Create("capitalization");
//
// A focus outside 0 to n - 1 is outside the sentence; each function decides
// what that gives.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_SENTENCE_FEATURES_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_SENTENCE_FEATURES_H_

#include "nlp/pomar/components/common/mobile/feature_extractor.h"
#include "nlp/pomar/components/common/mobile/sentence.pb.h"

namespace nlp_pomar {
namespace mobile {

using SentenceFeature = FeatureFunction<Sentence, int>;
using SentenceExtractor = FeatureExtractor<Sentence, int>;

}  // namespace mobile
}  // namespace nlp_pomar

POMAR_DECLARE_CLASS_REGISTRY(nlp_pomar::mobile::SentenceFeature);

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_SENTENCE_FEATURES_H_
