// The transliteration engines (`MethodType`, generated with its
// MethodType_IsValid, MethodType_Name and MethodType_Parse helpers) and the
// registered model kind that runs each.
//
//   EngineNameOf(METHOD_FST)          // "FSTTranslitModel"
//   EngineNameOf(METHOD_UNSPECIFIED)  // ""
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_METHOD_TYPE_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_METHOD_TYPE_H_

#include <map>
#include <string>

#include "nlp/quend/translit/api/translit_config.pb.h"

namespace translit {
namespace api {

// Method type -> model-kind name; METHOD_UNSPECIFIED has no entry. Built at
// program load and never freed: read it only after static initialisation.
extern const std::map<MethodType, std::string>& kMethodTypeToEngineName;

// The kind's name, empty for a method type without one.
std::string EngineNameOf(MethodType method_type);

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_METHOD_TYPE_H_
