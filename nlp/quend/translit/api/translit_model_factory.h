// The transliteration models and the factory that builds them for a
// language and a service.
//
//   using translit::api::TranslitModelFactory;
//   if (TranslitModelFactory::IsRomanizerSupported("hi", "translate_ondevice")) {
//     ASSIGN_OR_RETURN(std::unique_ptr<const translit::api::TranslitModel> model,
//                      TranslitModelFactory::CompactRomanizer(
//                          "hi", "translate_ondevice", rules, model_dir, {}));
//     std::string latin = model->GetTransliteration("नमस्ते");
//   }
//
// The factory resolves the engine from the embedded configuration of the
// service; only the model kinds linked into the program can be built (the
// translation front end links the FST, ICU, Kenro and HMM kinds).
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_TRANSLIT_MODEL_FACTORY_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_TRANSLIT_MODEL_FACTORY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "nlp/quend/translit/api/translit_model.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace translit {
namespace api {

class TranslitModelFactory {
 public:
  using FileHandleMap = absl::flat_hash_map<
      std::string,
      std::shared_ptr<const vantor::device::mt::embedded::FileHandle>>;

  // Whether a romanizer exists for the language and service.
  static bool IsRomanizerSupported(absl::string_view language,
                                   absl::string_view service);
  // Whether that romanizer reads model files.
  static bool RomanizerNeedsModelFiles(absl::string_view language,
                                       absl::string_view service);
  // The romanizer from a model directory or from open files (either may be
  // empty) and the rapid-response rule text.
  static absl::StatusOr<std::unique_ptr<const TranslitModel>> CompactRomanizer(
      absl::string_view language, absl::string_view service,
      absl::string_view rapid_response_rules, absl::string_view model_dir,
      const FileHandleMap& files);
  // A model over one FST file (or a directory of them), whatever the
  // language.
  static absl::StatusOr<std::unique_ptr<const TranslitModel>> FstModel(
      absl::string_view model_path);

  // A model that runs the service's function-graph pipeline (the embedded
  // execution graph, "default"'s for a service without one) from the node of
  // the language's transliteration tag. Its answers never fail: without an
  // item from the pipeline it returns the text, or (text, 1.0) as top-K.
  static absl::StatusOr<std::unique_ptr<const TranslitModel>> CompositeModel(
      absl::string_view language, int32_t top_k, absl::string_view service,
      absl::string_view src_script, absl::string_view tgt_script);
  // The composite model into Latin script, and out of it.
  static absl::StatusOr<std::unique_ptr<const TranslitModel>> Romanizer(
      absl::string_view language, int32_t top_k, absl::string_view service);
  static absl::StatusOr<std::unique_ptr<const TranslitModel>> Deromanizer(
      absl::string_view language, int32_t top_k, absl::string_view service);
};

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_TRANSLIT_MODEL_FACTORY_H_
