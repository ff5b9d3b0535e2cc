/*
 * Turns source text into units ready for translation and finishes the translated text afterwards,
 * as a specification of per-language-pair configurations directs. Create builds the configuration
 * map and the preprocessing pipeline through Init, and the two translation steps then read that
 * state without changing it. Preprocess picks the pair's configuration, runs its steps and reports
 * for each segment whether a period was added and how its start relates to the segment before.
 * Postprocess takes that period flag back, strips the sentence end and runs the language's
 * post-processor. Both prefer a plainer result to none: when the pipeline or the post-processor
 * fails, they log it and return the text they have.
 */
#include "translating/offline/prepostprocessor/prepostprocessor.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "file/package_dir.h"
#include "i18n/identifiers/language_code.h"
#include "i18n/identifiers/language_code_converter.h"
#include "i18n/identifiers/language_enum_language_code_converter.h"
#include "i18n/languages/language.pb.h"
#include "nlp/nmt/data/language_codes.h"
#include "nlp/postproc/legacy/post_processor_selector.h"
#include "nlp/preproc/pipeline/extended_preproc_options.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "nlp/preproc/text/preproc_text.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "nlp/preproc/segments/segment.pb.h"
#include "translating/offline/prepostprocessor/unknown_copies.h"
#include "unicode/uchar.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "util/utf8/unicode/textutils.h"
#include "util/utf8/unicode/unicodetext.h"

namespace translating {
namespace offline {
namespace prepostprocessor {
namespace {

// Cannot collide with a language pair's label, since ConfigLabel puts a "." in each label it
// makes.
constexpr char kDefaultLabel[] = "default";

// Symbols that end a sentence, one whole code point each (the Ethiopic
// double wordspace has two and so never matches a single last code point).
constexpr absl::string_view kGeneralSet[] = {
    ".",
    "\xDB\x94",              // U+06D4
    "\xE0\xA5\xA4",          // U+0964
    "\xE0\xBC\x8D",          // U+0F0D
    "\xE1\x81\x8B",          // U+104B
    "\xE1\x8D\xA1\xE1\x8D\xA1",  // U+1361 U+1361
    "\xE1\x8D\xA2",          // U+1362
    "\xE1\x9F\x94",          // U+17D4
    "\xE3\x80\x82",          // U+3002
};
// Here ":" ends a sentence too, so a final colon is stripped for "hy" but kept for a target that
// uses kGeneralSet.
constexpr absl::string_view kArmenianSet[] = {
    ".",
    ":",
    "\xD6\x89",      // U+0589
    "\xE3\x80\x82",  // U+3002
};

// Compares `symbol` as a whole string, so it must be exactly one entry's bytes: "." matches, ". "
// and ".." do not.
bool IsSentenceEnd(absl::string_view symbol, absl::string_view target_language) {
  if (target_language == "hy") {
    return std::find(std::begin(kArmenianSet), std::end(kArmenianSet), symbol) !=
           std::end(kArmenianSet);
  }
  return std::find(std::begin(kGeneralSet), std::end(kGeneralSet), symbol) !=
         std::end(kGeneralSet);
}

// Init stores and GetConfigForLangPair looks up under this same normalized form, so both must go
// through here or a pair's configuration is not found.
std::string ConfigLabel(absl::string_view source_language, absl::string_view target_language) {
  return absl::StrCat(nlp::nmt::data::NormalizeLanguageCode(source_language), ".",
                      nlp::nmt::data::NormalizeLanguageCode(target_language));
}

// `text` without a final sentence-end symbol and the white space that then
// ends it; unchanged when the last code point ends no sentence.
std::string RemovePeriod(absl::string_view text, absl::string_view target_language) {
  UnicodeText unicode;
  unicode.PointToUTF8(text.data(), static_cast<int>(text.size()));
  // Stepping back from the end is valid only when there is a character to step onto.
  if (unicode.begin() == unicode.end()) return std::string(text);
  UnicodeText::const_iterator last = unicode.end();
  --last;
  // Only the very last code point is tested: "Haus." loses its period, "Haus. " ends in a space
  // and stays whole, and "Haus..." loses just one of its three.
  if (!IsSentenceEnd(UnicodeText::UTF8Substring(last, unicode.end()), target_language)) {
    return std::string(text);
  }
  const UnicodeText trimmed = UnicodeTextUtils::TrimWhitespace(UnicodeText(unicode.begin(), last));
  return std::string(trimmed.utf8_data(), trimmed.utf8_length());
}

// The characters on either side of a cut between `before` and `after`;
// false where either side is empty.
bool CharsAtCut(absl::string_view before, absl::string_view after, char32* last,
                char32* first) {
  UnicodeText left;
  left.PointToUTF8(before.data(), static_cast<int>(before.size()));
  UnicodeText right;
  right.PointToUTF8(after.data(), static_cast<int>(after.size()));
  // On false the two results are left unwritten, so callers test the return value before they use
  // them.
  if (left.begin() == left.end() || right.begin() == right.end()) return false;
  UnicodeText::const_iterator end = left.end();
  --end;
  *last = *end;
  *first = *right.begin();
  return true;
}

// Whether a cut the splitter made inside a word, between `before` and
// `after`, leaves two parts of one word: not where a character of a script
// written without spaces stands at it, since any of them may end a word.
bool LeavesPartsOfAWord(absl::string_view before, absl::string_view after) {
  // For example "Donau" and "dampf" give true. A spaceless character on either side, or an empty
  // side, gives false.
  char32 last = 0;
  char32 first = 0;
  return CharsAtCut(before, after, &last, &first) && !IsSpaceless(last) && !IsSpaceless(first);
}

// Whether a cut between `before` and `after` parts a sign (punctuation or
// a symbol) from the letter after it.
bool PartsSignFromLetter(absl::string_view before, absl::string_view after) {
  // U_GET_GC_MASK gives the one bit of a character's general category, which is tested against
  // whole groups. "(" before "Haus" holds; "(" before "12" does not, as a digit is no letter, nor
  // does "Haus" before ")".
  char32 last = 0;
  char32 first = 0;
  return CharsAtCut(before, after, &last, &first) &&
         (U_GET_GC_MASK(last) & (U_GC_P_MASK | U_GC_S_MASK)) != 0 &&
         (U_GET_GC_MASK(first) & U_GC_L_MASK) != 0;
}

}  // namespace

absl::StatusOr<std::unique_ptr<PrePostProcessor>> PrePostProcessor::Create(
    const PrePostProcessorSpec& spec, bool skip_postprocessor) {
  std::unique_ptr<PrePostProcessor> processor(new PrePostProcessor(skip_postprocessor));
  // A failed Init returns here, and the half-built processor is destroyed with its unique_ptr, so
  // callers get only one that is ready to use.
  RETURN_IF_ERROR(file::AnnotatePackageFile(processor->Init(spec), kPrePostProcessorSpecFile));
  return processor;
}

PrePostProcessor::PrePostProcessor(bool skip_postprocessor)
    : skip_postprocessor_(skip_postprocessor) {}

PrePostProcessor::~PrePostProcessor() = default;

absl::Status PrePostProcessor::Init(const PrePostProcessorSpec& spec) {
  for (const PrePostProcessorSpec::Config& config : spec.configs()) {
    // A configuration becomes the default only when both languages are empty; with just one of
    // them empty it is still labelled as a pair.
    const std::string label = config.source_language().empty() && config.target_language().empty()
                                  ? std::string(kDefaultLabel)
                                  : ConfigLabel(config.source_language(), config.target_language());
    // The message's misspelling is what callers have always seen.
    if (!lang_pair_to_config_.emplace(label, config).second) {
      return util::InvalidArgumentErrorBuilder() << "Dupilcate config for label: " << label;
    }
  }
  // Taken after the last insertion, because default_config_ points into the map and must not be
  // left dangling by its growth. Without a default entry it is not set here.
  if (auto it = lang_pair_to_config_.find(kDefaultLabel); it != lang_pair_to_config_.end()) {
    default_config_ = &it->second;
  }
  preprocessor_ = std::make_unique<nlp::ExtendedPreprocessor>(
      absl::StrJoin(spec.preproc_components(), ","), "", "", "", false, false);
  // The constructor cannot return an error, so a bad component list shows up in status() and has
  // to stop Init here.
  RETURN_IF_ERROR(preprocessor_->status());
  // Built now so that the first translation does not pay for it.
  nlp::legacy_postproc::PostProcessorSelector::GetSingletonPostProcessorSelector();
  return absl::OkStatus();
}

// An exact pair wins over the default. The result may be null, which Preprocess handles, and
// otherwise points into the map, so it lives as long as this processor.
const PrePostProcessorSpec::Config* PrePostProcessor::GetConfigForLangPair(
    absl::string_view source_language, absl::string_view target_language) const {
  auto it = lang_pair_to_config_.find(ConfigLabel(source_language, target_language));
  if (it != lang_pair_to_config_.end()) return &it->second;
  return default_config_;
}

std::vector<PreProcessorOutput> PrePostProcessor::Preprocess(
    absl::string_view source_language, absl::string_view target_language,
    absl::string_view source_text) const {
  std::vector<PreProcessorOutput> outputs;
  const PrePostProcessorSpec::Config* config =
      GetConfigForLangPair(source_language, target_language);
  if (config != nullptr) {
    nlp::ExtendedPreprocOptions options(source_language, /*normalize=*/true);
    options.inference_mode = true;
    options.options[nlp::ExtendedPreprocOptions::k2xx] =
        nlp::nmt::data::NormalizeLanguageCode(target_language);
    const std::string todo = absl::StrJoin(config->preproc_source_todos(), ":");
    std::vector<nlp::Segment> segments;
    std::vector<bool> cut_inside_word;
    const absl::Status status = preprocessor_->PreprocessUsingText(options, todo, source_text,
                                                                   &segments, &cut_inside_word);
    // An ok status with no segments returns an empty vector; the whole-text fallback below is for
    // a failed run or a pair without configuration.
    if (status.ok()) {
      outputs.reserve(segments.size());
      for (size_t i = 0; i < segments.size(); ++i) {
        const nlp::Segment& segment = segments[i];
        PreProcessorOutput& output = outputs.emplace_back();
        output.has_period_trick = nlp::PreprocUtilities::GetSegmentAnnotationIndex(
                                      segment, nlp::SegmentAnnotation::HAS_PERIOD_TRICK) != -1;
        output.raw_text = nlp::PreprocUtilities::GetRawText(segment);
        output.surface_text = nlp::PreprocUtilities::GetSurfaceText(segment);
        // Entry i of cut_inside_word tells of the cut before segment i, so the first segment has
        // none. With {false, true, false} only segment 1 can get either flag below. The size check
        // covers a vector shorter than the segments.
        const bool cut_in_run = i > 0 && i < cut_inside_word.size() && cut_inside_word[i];
        // Compares with the previous output's raw_text, which the loop's order has already filled
        // in.
        output.continues_word =
            cut_in_run && LeavesPartsOfAWord(outputs[i - 1].raw_text, output.raw_text);
        // At most one of the two flags is set, and continues_word takes precedence. Since
        // PartsSignFromLetter needs a character on both sides, follows_sign is left for cuts where
        // one of them is spaceless.
        output.follows_sign = cut_in_run && !output.continues_word &&
                              PartsSignFromLetter(outputs[i - 1].raw_text, output.raw_text);
      }
      return outputs;
    }
    // The sentence is still worth translating as it stands.
    LOG(ERROR) << "Pre-processing " << source_language << " to " << target_language
               << " failed; translating the text unprocessed: " << status;
  }
  // Reached with `outputs` still empty, so the result is exactly one unit holding the source text
  // as both raw and surface text.
  PreProcessorOutput& whole = outputs.emplace_back();
  whole.raw_text = std::string(source_text);
  whole.surface_text = std::string(source_text);
  return outputs;
}

std::string PrePostProcessor::Postprocess(absl::string_view source_language,
                                          absl::string_view target_language,
                                          absl::string_view source_text,
                                          absl::string_view text_to_postprocess,
                                          bool has_period_trick, bool continues_sentence) const {
  if (text_to_postprocess.empty()) return "";
  const i18n_identifiers::LanguageCode code =
      i18n_identifiers::LanguageCodeConverter::GetSingleton()->FromOther(target_language);
  const i18n::languages::Language language =
      i18n_identifiers::LanguageEnumLanguageCodeConverter::GetSingleton().ToOtherBestMatch(code);
  // Returns before the period is dealt with, so a target of unknown language keeps its final
  // period even when has_period_trick is set.
  if (language == i18n::languages::UNKNOWN_LANGUAGE) return std::string(text_to_postprocess);

  // Done ahead of the skip_postprocessor_ test and the post-processor call, so the added period is
  // gone on each path from here on, including the one where post-processing fails.
  std::string text = has_period_trick ? RemovePeriod(text_to_postprocess, target_language)
                                      : std::string(text_to_postprocess);
  if (skip_postprocessor_) return text;

  PreProcText pptext;
  const absl::Status status =
      nlp::legacy_postproc::PostProcessorSelector::GetSingletonPostProcessorSelector()
          ->PostProcessString(language, text, source_text, continues_sentence, false, &pptext);
  if (!status.ok()) {
    // A translation without its final touches beats none.
    LOG(ERROR) << "Post-processing for " << target_language
               << " failed; keeping the translation unprocessed: " << status;
    return text;
  }
  return pptext.GetRawString(" ", "\n");
}

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
