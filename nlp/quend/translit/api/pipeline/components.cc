/*
 * Supplies the functions that pipeline graphs run, and the component that finds graphs and creates
 * functions by name. A snake-case name becomes a class name, which must be among those registered
 * at the end; a name that is a locale tag can also fill in the language and scripts of the init
 * params. Load() turns those params into a model, rescorer, rewriter or decoder that the Apply and
 * Modify methods then use, so a successful Load() must come first. The two Is functions only read
 * the params.
 */
#include "nlp/quend/translit/api/pipeline/components.h"

#include <cctype>
#include <sstream>
#include <utility>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "file/base/interface/helpers.h"
#include "file/base/options/options.h"
#include "file/base/interface/path_operations.h"
#include "nlp/quend/translit/api/locale_tag_info.h"
#include "nlp/quend/translit/api/method_type.h"
#include "nlp/quend/translit/api/uniform_model.h"
#include "re2/re2.h"
#include "util/path.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace translit {
namespace api {

using ::nlp_quend::pipeline::Function;
using ::nlp_quend::pipeline::FunctionRegisterer;

namespace {

// "translit_model" -> "TranslitModelFunction".
std::string FunctionClassName(absl::string_view name) {
  // An underscore is dropped and raises the next letter: "icu_rewrite" gives "IcuRewriteFunction",
  // and an empty name gives just "Function".
  std::string class_name;
  bool raise = true;
  for (char c : name) {
    if (c == '_') {
      raise = true;
      continue;
    }
    class_name.push_back(raise ? absl::ascii_toupper(c) : c);
    raise = false;
  }
  return absl::StrCat(class_name, "Function");
}

}  // namespace

absl::StatusOr<ExecGraphDef> PipelineComponent::GetExecGraphDef(absl::string_view service) const {
  absl::StatusOr<ExecGraphDef> graph = FunctionFactory::GetGraphDefFromBinPb(
      file::JoinPath(kPipelineConfigDir, absl::StrCat(service, ".binarypb")));
  // Any error for the service's own graph leads to the default graph, but for "default" itself the
  // error is returned, as a second read would try the same file.
  if (graph.ok() || service == "default") return graph;
  return FunctionFactory::GetGraphDefFromBinPb(
      file::JoinPath(kPipelineConfigDir, "default.binarypb"));
}

absl::StatusOr<std::unique_ptr<Function>> PipelineComponent::CreateBaseFunction(
    absl::string_view name, const FunctionInitParams& params) const {
  const std::string class_name = FunctionClassName(name);
  if (!FunctionRegisterer::Contains(class_name)) {
    return absl::NotFoundError(absl::StrFormat(
        "Failed to load registed function: '%s'. Check if corresponding dependency is added "
        "and has 'alwayslink = 1'.",
        class_name));
  }
  return FunctionRegisterer::CreateByName(class_name, params);
}

FunctionInitParams PipelineComponent::UpdateInitParams(absl::string_view name,
                                                       const FunctionInitParams& params) const {
  FunctionInitParams updated = params;
  // A locale name overrides three fields: "hi_latn" sets "hi", "Latn" and "", and "ja-Jpan/Hira"
  // sets "ja", "" and "Hira", since scripts implied by the language are stored empty. Other names
  // leave the params as they came.
  if (LocaleTagInfo::IsLocale(name)) {
    updated.set_language(LocaleTagInfo::LanguageOnly(name));
    updated.set_src_script(LocaleTagInfo::MinSrcScript(name, ""));
    updated.set_tgt_script(LocaleTagInfo::MinTgtScript(name, "", ""));
  }
  return updated;
}

namespace {

// The builder of the params' language, scripts and top-K.
ModelBuilder BuilderFor(const FunctionInitParams& params) {
  ModelBuilder builder;
  builder.SetLanguage(params.language())
      .SetSrcScript(params.src_script())
      .SetTgtScript(params.tgt_script())
      .SetTopK(params.top_k());
  return builder;
}

}  // namespace

absl::Status TranslitModelFunction::Load() {
  ASSIGN_OR_RETURN(model_, BuilderFor(init_params_).SetService(init_params_.service()).Build());
  return absl::OkStatus();
}

absl::Status CacheFunction::Load() {
  ASSIGN_OR_RETURN(model_,
                   BuilderFor(init_params_).SetMethodType(METHOD_CACHE).SetModelStore("full").Build());
  return absl::OkStatus();
}

absl::Status ServiceCacheFunction::Load() {
  // Refused before building, since "default" and an empty name single out no service.
  if (init_params_.service().empty() || init_params_.service() == "default") {
    return absl::InvalidArgumentError("Service not specified for service-specific cache.");
  }
  ASSIGN_OR_RETURN(model_, BuilderFor(init_params_)
                               .SetService(init_params_.service())
                               .SetMethodType(METHOD_CACHE)
                               .Build());
  return absl::OkStatus();
}

absl::StatusOr<IOMessage> TranslitModelFunction::ApplyOnItem(const IOMessage::Item& item) const {
  IOMessage output;
  // Only a top-K above 1 yields scored items; 0 and 1 both give a single item whose score is left
  // unset.
  if (init_params_.top_k() > 1) {
    for (auto& [text, score] : model_->GetTopKTransliterations(item.str())) {
      IOMessage::Item* out = output.add_items();
      out->set_str(std::move(text));
      out->set_score(score);
    }
    return output;
  }
  output.add_items()->set_str(model_->GetTransliteration(item.str()));
  return output;
}

absl::Status RescoreFunction::Load() {
  // The target script is passed as the source script because the candidates to rescore are already
  // in it: language "hi" with target "Latn" selects the directory "hi_latn", and with no target
  // "hi".
  const std::string tag = LocaleTagInfo::TranslitTag(init_params_.language(),
                                                     init_params_.tgt_script(), "");
  const std::string dir = file::JoinPath(kFullModelStoreDir, tag);
  auto rescorer = std::make_unique<LMRescorer>();
  RETURN_IF_ERROR(rescorer->Load(file::JoinPath(dir, "sentence_piece_model.fst"),
                                 file::JoinPath(dir, "lm.fst"), {0.0f, 1.0f}));
  rescorer_ = std::move(rescorer);
  return absl::OkStatus();
}

absl::StatusOr<IOMessage> RescoreFunction::Apply(const IOMessage& input) const {
  std::vector<std::pair<std::string, float>> candidates;
  candidates.reserve(input.items_size());
  for (const IOMessage::Item& item : input.items()) candidates.emplace_back(item.str(), item.score());
  IOMessage output;
  for (auto& [text, score] : rescorer_->RescoreTopKTransliterations(candidates)) {
    IOMessage::Item* out = output.add_items();
    out->set_str(std::move(text));
    out->set_score(score);
  }
  return output;
}

absl::Status IcuRewriteFunction::Load() {
  // Keyed by the source side only: "hi" from "Latn" reads the rules under "hi_latn", whatever the
  // target.
  const std::string tag =
      LocaleTagInfo::SrcLangScript(init_params_.language(), init_params_.src_script());
  return rewrite_.LoadFile(
      file::JoinPath(file::JoinPath(kFullModelStoreDir, tag), "icu_rewrite.txt"));
}

// ICU applies the transforms left to right: "É" becomes "E", then "e".
absl::Status LowercaseFunction::Load() { return rewrite_.LoadIds("Latin-ASCII; Any-Lower"); }

absl::StatusOr<std::string> IcuStringFunction::Modify(absl::string_view text) const {
  return rewrite_.Rewrite(text);
}

absl::Status SpelloutFunction::Load() {
  // The standard target script is used because the minimal one can be empty: "hi" from "Latn"
  // yields "Deva" and the file "HI_DEVA.fst".
  const std::string file_name = absl::StrCat(
      absl::AsciiStrToUpper(absl::StrCat(
          LocaleTagInfo::LanguageOnly(init_params_.language()), "_",
          LocaleTagInfo::StdTgtScript(init_params_.language(), init_params_.src_script(),
                                      init_params_.tgt_script()))),
      ".fst");
  const std::string path = file::JoinPath(kDeromanizationDir, file_name);
  RETURN_IF_ERROR(file::Exists(path, file::Defaults()));
  // The decoder opens only the operating system's files; embedded ones come
  // through the file library.
  std::string bytes;
  RETURN_IF_ERROR(file::GetContents(path, &bytes, file::Defaults()));
  std::istringstream in(bytes);
  auto decoder = std::make_unique<FstDecoder>();
  RETURN_IF_ERROR(decoder->Load(in, /*inverted=*/false));
  // Set only after a successful load; until then Modify() answers FailedPrecondition.
  decoder_ = std::move(decoder);
  return absl::OkStatus();
}

absl::StatusOr<std::string> SpelloutFunction::Modify(absl::string_view text) const {
  // Longer capital runs mark an acronym only if the text also has lower case: "call NASA" spells
  // out "nasa" under the six-letter limit, while in "CALL NASA" the two-letter limit leaves both
  // as plain words. Runs of consonants without y, such as "tv", are spelled out in either case and
  // at any length.
  static const auto* const kHasLower = new RE2("[a-z]");
  static const auto* const kLongAcronyms =
      new RE2("\\b([A-Z]{1,6}|(?i)[bcdfghj-np-tvwxz]+)\\b");
  static const auto* const kShortAcronyms =
      new RE2("\\b([A-Z]{1,2}|(?i)[bcdfghj-np-tvwxz]+)\\b");
  if (decoder_ == nullptr) return absl::FailedPreconditionError("No spell-out FST loaded");
  const re2::StringPiece input(text.data(), text.size());
  const RE2& pattern = RE2::PartialMatch(input, *kHasLower) ? *kLongAcronyms : *kShortAcronyms;
  std::string output;
  size_t position = 0;
  re2::StringPiece match[2];
  // The search starts at an offset in the full text instead of on a suffix, so that \b still sees
  // the character before position.
  while (position < text.size() &&
         pattern.Match(input, position, text.size(), RE2::UNANCHORED, match, 2)) {
    const size_t start = match[1].data() - text.data();
    output += absl::AsciiStrToLower(text.substr(position, start - position));
    ASSIGN_OR_RETURN(const std::string spelled,
                     decoder_->Transduce(absl::AsciiStrToLower(
                         absl::string_view(match[1].data(), match[1].size()))));
    output += spelled;
    // Each alternative of the pattern needs at least one letter, so position always advances and
    // the loop ends.
    position = start + match[1].size();
  }
  output += absl::AsciiStrToLower(text.substr(position));
  return output;
}

// Reads the stored script alone: for "hi_latn" UpdateInitParams stores "Latn" and this gives true,
// while for "en" it stores an empty script and this gives false.
bool IsDeromanizeFunction::GetValue() const { return init_params_.src_script() == "Latn"; }

bool IsRomanizeFunction::GetValue() const {
  return LocaleTagInfo::IsRomanize(init_params_.language(), init_params_.src_script(),
                                   init_params_.tgt_script());
}

// In the order of the component's table.
TOLVA_REGISTER_CLASS(FunctionRegisterer, TranslitModelFunction, "TranslitModelFunction");
// The string is the lookup key: FunctionClassName turns "cache" into "CacheFunction", so changing
// the string alone would make CreateBaseFunction answer NotFound.
TOLVA_REGISTER_CLASS(FunctionRegisterer, CacheFunction, "CacheFunction");
TOLVA_REGISTER_CLASS(FunctionRegisterer, ServiceCacheFunction, "ServiceCacheFunction");
TOLVA_REGISTER_CLASS(FunctionRegisterer, RescoreFunction, "RescoreFunction");
TOLVA_REGISTER_CLASS(FunctionRegisterer, IcuRewriteFunction, "IcuRewriteFunction");
TOLVA_REGISTER_CLASS(FunctionRegisterer, LowercaseFunction, "LowercaseFunction");
TOLVA_REGISTER_CLASS(FunctionRegisterer, SpelloutFunction, "SpelloutFunction");
TOLVA_REGISTER_CLASS(FunctionRegisterer, IsDeromanizeFunction, "IsDeromanizeFunction");
TOLVA_REGISTER_CLASS(FunctionRegisterer, IsRomanizeFunction, "IsRomanizeFunction");

}  // namespace api
}  // namespace translit
