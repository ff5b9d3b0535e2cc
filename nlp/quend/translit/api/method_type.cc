/*
 * Maps transliteration method types to the names of the model kinds that run them, with an empty
 * string for a type without one.
 */
#include "nlp/quend/translit/api/method_type.h"

#include <map>
#include <string>

namespace translit {
namespace api {

const std::map<MethodType, std::string>& kMethodTypeToEngineName =
    *new std::map<MethodType, std::string>{
        {METHOD_FST, "FSTTranslitModel"},     {METHOD_ICU, "ICUTranslitModel"},
        {METHOD_HMM, "HMMTranslitModel"},     {METHOD_KENRO, "KenroTranslitModel"},
        {METHOD_CACHE, "CacheTranslitModel"}, {METHOD_DELEGATE, "DelegateTranslitModel"},
    };

std::string EngineNameOf(MethodType method_type) {
  // Uses find because operator[] would insert and cannot be called on a const map.
  const auto found = kMethodTypeToEngineName.find(method_type);
  return found == kMethodTypeToEngineName.end() ? std::string() : found->second;
}

}  // namespace api
}  // namespace translit
