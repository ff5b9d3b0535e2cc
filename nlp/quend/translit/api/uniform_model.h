// The one model type built for a language: it resolves the engine, the model
// store and the model path from the embedded configuration and the locale
// tags, creates the registered model kind and forwards every call to it.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<const UniformModel> model,
//                    ModelBuilder()
//                        .SetLanguage("hi")
//                        .SetTgtScript("Latn")
//                        .SetModelStore("compact")
//                        .SetModelPath(package_dir)
//                        .SetService("translate_ondevice")
//                        .SetRapidResponse(rules)
//                        .Build());
//   std::string latin = model->GetTransliteration("नमस्ते");
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_UNIFORM_MODEL_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_UNIFORM_MODEL_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "nlp/quend/translit/api/config_reader.h"
#include "nlp/quend/translit/api/method_type.h"
#include "nlp/quend/translit/api/translit_model.h"

namespace translit {
namespace api {

inline constexpr char kModelsDir[] = "/memfile/translit/nlp/quend/translit/api/models";

class ModelBuilder;

class UniformModel : public TranslitModel {
 public:
  // The builder passes the language and scripts already minimised.
  UniformModel(absl::string_view language, absl::string_view src_script,
               absl::string_view tgt_script, int32_t top_k,
               absl::string_view model_store, absl::string_view version,
               MethodType method_type, absl::string_view model_path,
               absl::string_view service,
               const ResourceToFileHandle& resource_to_file_handle,
               absl::string_view rapid_response_data);

  // The given method type, else the configured one.
  absl::StatusOr<MethodType> GetMethodType() const;
  // The given store, else the configured one.
  absl::StatusOr<std::string> GetModelStore() const;
  // The given path; empty for model files given as handles and for the
  // engines that need no files; else the embedded models directory of the
  // store, language and scripts (not checked to exist).
  absl::StatusOr<std::string> GetModelPath() const;
  // The registered kind of the resolved method type; InvalidArgument when
  // there is none or it is not linked in.
  absl::StatusOr<std::string> GetEngineName() const;

  // Creates and loads the model kind.
  absl::Status Load() override;
  // Only after a successful Load().
  std::string GetTransliteration(absl::string_view text) const override;
  TopKList GetTopKTransliterations(absl::string_view text) const override;
  // The request as given, before resolution.
  std::string Info() const override;

  static bool IsRomanizerSupported(absl::string_view language,
                                   absl::string_view service);
  // Whether the romanizer reads model files: every engine but ICU does.
  static bool RomanizerNeedsModelFiles(absl::string_view language,
                                       absl::string_view service);

 private:
  friend class ModelBuilder;

  const std::string language_;
  const std::string src_script_;
  const std::string tgt_script_;
  const int32_t top_k_;
  const std::string model_store_;
  const std::string version_;
  const MethodType method_type_;
  const std::string model_path_;
  const std::string service_;
  const ResourceToFileHandle resource_to_file_handle_;
  const std::string rapid_response_data_;
  std::unique_ptr<TranslitModelInterface> model_;
  ConfigReader config_reader_;
};

// Collects a request with chained setters; reusable.
class ModelBuilder {
 public:
  ModelBuilder& SetLanguage(absl::string_view language);
  ModelBuilder& SetSrcScript(absl::string_view src_script);
  ModelBuilder& SetTgtScript(absl::string_view tgt_script);
  ModelBuilder& SetTopK(int32_t top_k);
  ModelBuilder& SetMethodType(const MethodType& method_type);
  ModelBuilder& SetModelStore(absl::string_view model_store);
  ModelBuilder& SetVersion(absl::string_view version);
  ModelBuilder& SetModelPath(absl::string_view model_path);
  ModelBuilder& SetService(absl::string_view service);
  ModelBuilder& SetResourceToFileHandle(const ResourceToFileHandle& resources);
  ModelBuilder& SetRapidResponse(absl::string_view rapid_response_data);

  // A model with its configuration loaded, not yet Load()ed. An unreadable
  // default configuration is fatal: it is compiled into the program.
  std::unique_ptr<UniformModel> Instance() const;
  // Instance(), then Load().
  absl::StatusOr<std::unique_ptr<const UniformModel>> Build() const;

 private:
  std::string language_;
  std::string src_script_;
  std::string tgt_script_;
  int32_t top_k_ = 1;
  MethodType method_type_ = METHOD_UNSPECIFIED;
  std::string model_store_;
  std::string version_;
  std::string model_path_;
  std::string service_;
  ResourceToFileHandle resource_to_file_handle_;
  std::string rapid_response_data_;
};

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_UNIFORM_MODEL_H_
