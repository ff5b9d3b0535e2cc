// Where a language's translate package lives: the translate root under the
// application-support directory, the pair directory of a language in a
// context and the dictionary directory inside it.
//
//   <application support>/com.ostrand.tolva.nl.translate/de_en___TOLVA_DEFAULT/dict.de_en_25
//
//   Url dict = TLVTranslateModelLoader::modelDictionaryURLForLanguage("de", context);
#ifndef TOLVA_SDK_TLV_TRANSLATE_MODEL_LOADER_H_
#define TOLVA_SDK_TLV_TRANSLATE_MODEL_LOADER_H_

#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "platform/foundation/url.h"
#include "sdk/tlv_context.h"
#include "sdk/tlv_translate_language.h"

inline constexpr char TLVTranslateRootDirectoryName[] = "com.ostrand.tolva.nl.translate";
// The package format the dictionary directory is named after.
inline constexpr char TLVTranslateDictionaryFormat[] = "25";

class TLVTranslateModelLoader {
 public:
  // <application support>/com.ostrand.tolva.nl.translate
  static platform::foundation::Url translateRootDirectoryURL();
  // The pair name and the context's name joined by "_" ("de_en___TOLVA_DEFAULT").
  static std::string modelDirectoryNameForLanguage(absl::string_view language,
                                                   const std::shared_ptr<TLVContext>& context);
  // The translate root / the pair directory's name.
  static platform::foundation::Url modelDirectoryURLForLanguage(
      absl::string_view language, const std::shared_ptr<TLVContext>& context);
  // The pair directory / "dict.<pair>_25".
  static platform::foundation::Url modelDictionaryURLForLanguage(
      absl::string_view language, const std::shared_ptr<TLVContext>& context);
};

#endif  // TOLVA_SDK_TLV_TRANSLATE_MODEL_LOADER_H_
