/*
 * Splits compound words inside token surfaces and can mark the parts for later steps. Initialize
 * builds the splitter from the serialised model in the options; Annotate then applies it to each
 * token, unless a per-call option or the segment language rules it out. A split token stays one
 * token whose surface holds several words separated by spaces, so token indexes remain valid
 * during the loop.
 */
#include "nlp/preproc/normalization/preproc_decompounder.h"

#include <string>

#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "nlp/common/languages.h"
#include "nlp/components/component_utilities.h"
#include "nlp/morphology/compound_splitting/compound_splitting.pb.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "strings/numbers/numbers.h"
#include "util/status/status_builder.h"

namespace nlp {

PreprocDecompounder::PreprocDecompounder() { SetMode(PREPROC_ANNOTATE); }

PreprocDecompounder::~PreprocDecompounder() = default;

absl::Status PreprocDecompounder::Initialize(absl::string_view options) {
  SetMode(PREPROC_ANNOTATE);
  use_suffix_annotations_ = false;
  activate_all_languages_ = true;
  activated_languages_.clear();
  // Stays null until a model_spec has been parsed and accepted, which is how a missing model is
  // noticed after the loop.
  splitter_ = nullptr;

  ComponentOptionList parsed;
  const absl::Status parsed_status = ComponentUtilities::ParseOptionsString(options, &parsed);
  if (!parsed_status.ok()) return util::InvalidArgumentErrorBuilder() << parsed_status.message();
  for (const auto& [key, value] : parsed) {
    if (key == "use_suffix_annotations") {
      use_suffix_annotations_ = TOLVAx_strings::ParseLeadingBoolValue(value, true);
    } else if (key == "activate_languages") {
      // With a repeated key the last value decides: "en" followed by "all" activates all
      // languages.
      activate_all_languages_ = absl::EqualsIgnoreCase(value, "ALL");
      // "ALL" is not a language, so it must not reach the language parser.
      if (activate_all_languages_) continue;
      const absl::Status languages =
          PreprocUtilities::GetLanguagesFromString(value, &activated_languages_);
      if (!languages.ok()) return languages;
    } else if (key == "model_spec") {
      CompoundVocabularies vocabularies;
      if (!vocabularies.ParseFromString(value)) {
        return util::InvalidArgumentErrorBuilder()
               << "Could not parse compound vocabulary protobuf";
      }
      absl::StatusOr<std::unique_ptr<CompoundSplitter>> splitter =
          CompoundSplitter::Create(vocabularies);
      if (!splitter.ok()) return splitter.status();
      owned_splitter_ = *std::move(splitter);
      splitter_ = owned_splitter_.get();
    } else {
      return util::InvalidArgumentErrorBuilder() << "Unknown option \"" << key << "\"";
    }
  }
  if (splitter_ == nullptr) {
    return util::InvalidArgumentErrorBuilder()
           << "No model_spec: the decompounder needs a compound vocabulary";
  }
  return absl::OkStatus();
}

absl::Status PreprocDecompounder::Annotate(const ExtendedPreprocOptions& options,
                                           const std::vector<AnnotatableSegment*>& segments) const {
  if (splitter_ == nullptr) {
    return util::FailedPreconditionErrorBuilder() << "The decompounder has no compound splitter";
  }
  // Tested before the language, so a value that is not a boolean is an error even for a language
  // that would be skipped.
  if (const std::optional<std::string> value = options.GetOption("use_morphology")) {
    bool use_morphology = true;
    if (!absl::SimpleAtob(*value, &use_morphology)) {
      return util::InvalidArgumentErrorBuilder() << "Could not parse '" << *value << "'";
    }
    if (!use_morphology) {
      VLOG(1) << "Decompounding disabled via options";
      return absl::OkStatus();
    }
  }
  const i18n::languages::Language language = options.language;
  if (!activate_all_languages_ && !activated_languages_.contains(language)) {
    VLOG(1) << kestrin_nlp::Languages::LanguageName(language)
            << " is not an activated language. Skipping this entry.";
    return absl::OkStatus();
  }
  CompoundSplitterOptions splitter_options;
  // Decides where a linking element goes: "Arbeitsplatz" becomes "Arbeits Platz" when attached and
  // "Arbeit Platz" otherwise.
  splitter_options.attach_joint_morphemes = use_suffix_annotations_;
  for (AnnotatableSegment* segment : segments) {
    for (int i = 0; i < segment->tokens_size(); ++i) {
      const std::string& before = segment->surface(i);
      std::string work = before;
      splitter_->SplitAndReplace(language, splitter_options, &work);
      // An unchanged word was not split, so it keeps its surface and gets no marks.
      if (work == before) continue;
      segment->ReplaceTokenSurface(i, work);
      if (!use_suffix_annotations_) continue;
      std::vector<std::string> pieces = absl::StrSplit(work, ' ');
      // Marks describe parts of a compound, so a rewritten surface that is still one word gets
      // none.
      if (pieces.size() < 2) continue;
      // All parts but the last are marked here: "Haus Arbeits Platz" gets TRUNC on "Haus" and
      // "Arbeits", then HEADCOMP on "Platz".
      for (size_t k = 0; k + 1 < pieces.size(); ++k) pieces[k] += "~~POS=TRUNC";
      pieces.back() += "~~POS=HEADCOMP";
      // Overwrites the plain split surface set above with the marked one.
      segment->ReplaceTokenSurface(i, absl::StrJoin(pieces, " "));
    }
  }
  return absl::OkStatus();
}

REGISTER_NLP_COMPONENT(PreprocComponent, PreprocDecompounder);

}  // namespace nlp
