#include "nlp/quend/translit/api/translit_model_factory.h"

#include "nlp/quend/translit/api/method_type.h"
#include "nlp/quend/translit/api/uniform_model.h"

namespace translit {
namespace api {

bool TranslitModelFactory::IsRomanizerSupported(absl::string_view language,
                                                absl::string_view service) {
  return UniformModel::IsRomanizerSupported(language, service);
}

bool TranslitModelFactory::RomanizerNeedsModelFiles(absl::string_view language,
                                                    absl::string_view service) {
  return UniformModel::RomanizerNeedsModelFiles(language, service);
}

absl::StatusOr<std::unique_ptr<const TranslitModel>>
TranslitModelFactory::CompactRomanizer(absl::string_view language,
                                       absl::string_view service,
                                       absl::string_view rapid_response_rules,
                                       absl::string_view model_dir,
                                       const FileHandleMap& files) {
  return ModelBuilder()
      .SetLanguage(language)
      .SetTgtScript("Latn")
      .SetModelStore("compact")
      .SetModelPath(model_dir)
      .SetResourceToFileHandle(files)
      .SetService(service)
      .SetRapidResponse(rapid_response_rules)
      .Build();
}

absl::StatusOr<std::unique_ptr<const TranslitModel>> TranslitModelFactory::FstModel(
    absl::string_view model_path) {
  return ModelBuilder().SetMethodType(METHOD_FST).SetModelPath(model_path).Build();
}

}  // namespace api
}  // namespace translit
