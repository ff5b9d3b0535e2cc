/*
 * Builds transliteration models along two routes. CompactRomanizer and FstModel fill in a
 * ModelBuilder and return the result of its Build, while Romanizer and Deromanizer go through the
 * static CompositeModel, which passes the language and scripts through LocaleTagInfo and loads a
 * function graph from the node of the resulting tag. Both routes load the model before returning
 * it, so the caller gets either a loaded model or an error status. The two romanizer queries are
 * answered by UniformModel.
 */
#include "nlp/quend/translit/api/translit_model_factory.h"

#include <utility>

#include "absl/strings/str_cat.h"
#include "nlp/quend/pipeline/function.h"
#include "nlp/quend/pipeline/pipeline.h"
#include "nlp/quend/pipeline/pipeline.pb.h"
#include "nlp/quend/translit/api/locale_tag_info.h"
#include "nlp/quend/translit/api/method_type.h"
#include "nlp/quend/translit/api/pipeline/components.h"
#include "nlp/quend/translit/api/uniform_model.h"
#include "util/status/status_macros.h"

namespace translit {
namespace api {
namespace {

using ::nlp_quend::pipeline::Function;
using ::nlp_quend::pipeline::PipelineBuilder;

// A transliteration model over the function tree built for its params.
class CompositeModel : public TranslitModel {
 public:
  explicit CompositeModel(FunctionInitParams params) : params_(std::move(params)) {}

  // function_ is assigned only when the whole build succeeds. After an error it stays null, and
  // Run then answers FailedPrecondition.
  absl::Status Load() override {
    // Used twice: first as the source of the graph, then as the builder's function factory. The
    // graph has to be fetched before the pointer is moved into the builder.
    auto component = std::make_shared<const PipelineComponent>();
    ASSIGN_OR_RETURN(const ExecGraphDef graph, component->GetExecGraphDef(params_.service()));
    PipelineBuilder builder;
    builder.SetGraphDef(graph)
        .SetExecRoot(LocaleTagInfo::TranslitTag(params_.language(), params_.src_script(),
                                                params_.tgt_script()))
        .SetFunctionFactory(std::move(component))
        .SetFunctionInitParams(params_);
    ASSIGN_OR_RETURN(function_, builder.Build({}));
    return absl::OkStatus();
  }

  // Uses the first item only. The status has to be tested before items_size(), because reading the
  // value of a failed StatusOr ends the program. The error itself is dropped and not logged here.
  std::string GetTransliteration(absl::string_view text) const override {
    absl::StatusOr<IOMessage> output = Run(text);
    if (!output.ok() || output->items_size() == 0) return std::string(text);
    return output->items(0).str();
  }

  TopKList GetTopKTransliterations(absl::string_view text) const override {
    absl::StatusOr<IOMessage> output = Run(text);
    if (!output.ok() || output->items_size() == 0) return {{std::string(text), 1.0f}};
    TopKList pairs;
    pairs.reserve(output->items_size());
    // Every item is returned with the score the pipeline left on it; params_.top_k() is not
    // applied here. A graph with just a lowercase step gives ("ab", 0.0) for "ÀB", unlike the 1.0
    // of the fallback.
    for (const IOMessage::Item& item : output->items()) pairs.emplace_back(item.str(), item.score());
    return pairs;
  }

  std::string Info() const override {
    return absl::StrCat("CompositeModel with FunctionInitParams=\n", params_.DebugString());
  }

 private:
  absl::StatusOr<IOMessage> Run(absl::string_view text) const {
    if (function_ == nullptr) return absl::FailedPreconditionError("Not loaded");
    IOMessage input;
    input.add_items()->set_str(std::string(text));
    return function_->Apply(input);
  }

  const FunctionInitParams params_;
  std::shared_ptr<const Function> function_;  // null until Load
};

}  // namespace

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
  // No method type is set, so the service configuration picks the engine. The "compact" store
  // matters only when both model_dir and files are empty: "hi" is then looked up under compact/hi
  // in the models directory.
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
  // The explicit method type keeps the engine choice from consulting the service configuration, so
  // no language has to be set.
  return ModelBuilder().SetMethodType(METHOD_FST).SetModelPath(model_path).Build();
}

absl::StatusOr<std::unique_ptr<const TranslitModel>> TranslitModelFactory::CompositeModel(
    absl::string_view language, int32_t top_k, absl::string_view service,
    absl::string_view src_script, absl::string_view tgt_script) {
  FunctionInitParams params;
  params.set_service(std::string(service));
  params.set_language(LocaleTagInfo::LanguageOnly(language));
  // Both scripts are worked out from the language as given, not from the LanguageOnly result
  // stored above, and the target also depends on the source as given.
  params.set_src_script(LocaleTagInfo::MinSrcScript(language, src_script));
  params.set_tgt_script(LocaleTagInfo::MinTgtScript(language, src_script, tgt_script));
  params.set_top_k(top_k);
  // The word "class" is needed: inside this member function the plain name means the static
  // method, not the model type.
  auto model = std::make_unique<class CompositeModel>(params);
  RETURN_IF_ERROR(model->Load());
  return model;
}

absl::StatusOr<std::unique_ptr<const TranslitModel>> TranslitModelFactory::Romanizer(
    absl::string_view language, int32_t top_k, absl::string_view service) {
  return CompositeModel(language, top_k, service, "", "Latn");
}

absl::StatusOr<std::unique_ptr<const TranslitModel>> TranslitModelFactory::Deromanizer(
    absl::string_view language, int32_t top_k, absl::string_view service) {
  // The source script shows up in the root tag: for "hi" this starts at node "hi_latn", while
  // Romanizer starts at "hi".
  return CompositeModel(language, top_k, service, "Latn", "");
}

}  // namespace api
}  // namespace translit
