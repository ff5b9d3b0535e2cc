// The function factory of transliteration pipelines and its nine base
// functions. `PipelineComponent` reads the embedded execution graph of a
// service, creates base functions by graph name ("translit_model" is the
// registered `TranslitModelFunction`) and, at a node named after a locale
// ("hi_latn"), sets the language and scripts of everything below it.
//
//   auto component = std::make_shared<const PipelineComponent>();
//   ASSIGN_OR_RETURN(ExecGraphDef graph, component->GetExecGraphDef("translate_ondevice"));
//   PipelineBuilder builder;
//   builder.SetGraphDef(graph).SetExecRoot("hi").SetFunctionFactory(component)
//       .SetFunctionInitParams(params);
//   ASSIGN_OR_RETURN(std::shared_ptr<Function> root, builder.Build());
//
// Base functions whose model files are missing fail to load and are left out
// of their node by the builder: the program embeds no ICU rewrite rules,
// rescoring models or spell-out FSTs, so "icu_rewrite", "rescore" and
// "spellout" only run where such files were mounted under "/memfile".
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_PIPELINE_COMPONENTS_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_PIPELINE_COMPONENTS_H_

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "nlp/quend/pipeline/function.h"
#include "nlp/quend/pipeline/pipeline.h"
#include "nlp/quend/pipeline/pipeline.pb.h"
#include "nlp/quend/translit/api/fst_decoder.h"
#include "nlp/quend/translit/api/icu_rewrite.h"
#include "nlp/quend/translit/api/lm_rescoring.h"
#include "nlp/quend/translit/api/translit_model.h"

namespace translit {
namespace api {

using ::nlp_quend::pipeline::ExecGraphDef;
using ::nlp_quend::pipeline::FunctionInitParams;
using ::nlp_quend::pipeline::IOMessage;

// Where the graphs are mounted, one "<service>.binarypb" each.
inline constexpr absl::string_view kPipelineConfigDir =
    "/memfile/nlp/quend/translit/api/pipeline/config";
// Where the ICU rewrite rules and rescoring models of a tag would be.
inline constexpr absl::string_view kFullModelStoreDir =
    "/memfile/translit/nlp/quend/translit/api/models/full";
// Where the spell-out FSTs would be.
inline constexpr absl::string_view kDeromanizationDir =
    "/memfile/third_party/corvane/scripts/natural_translit/deromanization";

class PipelineComponent : public ::nlp_quend::pipeline::FunctionFactory {
 public:
  // The graph of the service; a service without a graph of its own gets
  // "default"'s.
  absl::StatusOr<ExecGraphDef> GetExecGraphDef(absl::string_view service) const;

  // The registered function "<Name>Function" for the graph name "name"
  // (each "_" dropped and the letter after it, and the first, raised).
  absl::StatusOr<std::unique_ptr<::nlp_quend::pipeline::Function>> CreateBaseFunction(
      absl::string_view name, const FunctionInitParams& params) const override;
  // At a locale name, its language and minimal scripts; otherwise `params`.
  FunctionInitParams UpdateInitParams(absl::string_view name,
                                      const FunctionInitParams& params) const override;
};

// Transliterates each item with the model the builder of the params
// resolves; top-K answers (top_k above 1) give one item per candidate.
class TranslitModelFunction : public ::nlp_quend::pipeline::MultiItemFunction {
 public:
  using MultiItemFunction::MultiItemFunction;

  absl::Status Load() override;
  absl::StatusOr<IOMessage> ApplyOnItem(const IOMessage::Item& item) const override;

 protected:
  std::unique_ptr<const TranslitModel> model_;  // null until Load
};

// The "full" store's cache model of the language.
class CacheFunction : public TranslitModelFunction {
 public:
  using TranslitModelFunction::TranslitModelFunction;
  absl::Status Load() override;
};

// The cache model of the params' service, which must be named.
class ServiceCacheFunction : public TranslitModelFunction {
 public:
  using TranslitModelFunction::TranslitModelFunction;
  absl::Status Load() override;
};

// Reorders all items by the target script's language model.
class RescoreFunction : public ::nlp_quend::pipeline::Function {
 public:
  using Function::Function;

  absl::Status Load() override;
  absl::StatusOr<IOMessage> Apply(const IOMessage& input) const override;

 private:
  std::unique_ptr<LMRescorer> rescorer_;  // null until Load
};

// A string function that rewrites with one ICU transliteration, which its
// Load chooses.
class IcuStringFunction : public ::nlp_quend::pipeline::StringModifyFunction {
 public:
  using StringModifyFunction::StringModifyFunction;

  absl::StatusOr<std::string> Modify(absl::string_view text) const override;

 protected:
  IcuRewrite rewrite_;
};

// Rewrites with the source language's ICU rule file.
class IcuRewriteFunction : public IcuStringFunction {
 public:
  using IcuStringFunction::IcuStringFunction;
  absl::Status Load() override;
};

// Latin letters in ASCII, lower case.
class LowercaseFunction : public IcuStringFunction {
 public:
  using IcuStringFunction::IcuStringFunction;
  absl::Status Load() override;
};

// Lower-cases the text and spells out acronyms and consonant-only words
// with the language's letter FST.
class SpelloutFunction : public ::nlp_quend::pipeline::StringModifyFunction {
 public:
  using StringModifyFunction::StringModifyFunction;

  absl::Status Load() override;
  absl::StatusOr<std::string> Modify(absl::string_view text) const override;

 private:
  std::unique_ptr<FstDecoder> decoder_;  // null until Load
};

// Whether the params' source script is "Latn".
class IsDeromanizeFunction : public ::nlp_quend::pipeline::ConstBoolFunction {
 public:
  using ConstBoolFunction::ConstBoolFunction;
  bool GetValue() const override;
};

// Whether the params ask for Latin output from another script.
class IsRomanizeFunction : public ::nlp_quend::pipeline::ConstBoolFunction {
 public:
  using ConstBoolFunction::ConstBoolFunction;
  bool GetValue() const override;
};

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_PIPELINE_COMPONENTS_H_
