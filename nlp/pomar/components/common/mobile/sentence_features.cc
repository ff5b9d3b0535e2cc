#include "nlp/pomar/components/common/mobile/sentence_features.h"

POMAR_DEFINE_CLASS_REGISTRY("sentence+index feature function", nlp_pomar::mobile::SentenceFeature)
