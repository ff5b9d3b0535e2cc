/*
 * Routes a text to the post-processing component of its target language and checks that the token
 * count survives. Building the singleton selector fills the process-wide PostprocComponentFactory;
 * the selector itself holds no state, and later calls look the component up in that factory by
 * language. PostProcessString parses the translation into the text and hands over to PostProcess,
 * which counts tokens before and after the component runs. A changed count is logged and turned
 * into an internal error.
 */
#include "nlp/postproc/legacy/post_processor_selector.h"

#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "i18n/languages/language_utils.h"
#include "nlp/postproc/postproc_component_factory.h"

namespace nlp {
namespace legacy_postproc {
namespace {

namespace languages = i18n::languages;

// Languages 0 to kNumSelectorLanguages - 1 each get a component.
constexpr int kNumSelectorLanguages = 183;

// The map is allocated once and never freed, so it stays usable while other static objects are
// being destroyed at exit. A language missing here is not an error: ClassName falls back to the
// Latin class.
const absl::flat_hash_map<languages::Language, std::string>& PostProcessorClassTable() {
  static const auto* const table = new absl::flat_hash_map<languages::Language, std::string>{
      {languages::ARABIC, "ArabicPostprocessor"},
      {languages::PASHTO, "ArabicPostprocessor"},
      {languages::PERSIAN, "ArabicPostprocessor"},
      {languages::SINDHI, "ArabicPostprocessor"},
      {languages::URDU, "ArabicPostprocessor"},
      {languages::CHINESE, "ChinesePostprocessor"},
      {languages::CHINESE_T, "ChinesePostprocessor"},
      {languages::CREOLES_AND_PIDGINS_OTHER, "ChinesePostprocessor"},
      {languages::KOREAN, "KoreanPostprocessor"},
      {languages::JAPANESE, "JapanesePostprocessor"},
      {languages::KAZAKH, "KazakhPostprocessor"},
      {languages::BURMESE, "ThaiPostprocessor"},
      {languages::KHMER, "ThaiPostprocessor"},
      {languages::LAOTHIAN, "ThaiPostprocessor"},
      {languages::THAI, "ThaiPostprocessor"},
      {languages::BENGALI, "DandaPostprocessor"},
      {languages::HINDI, "DandaPostprocessor"},
      {languages::NEPALI, "DandaPostprocessor"},
      {languages::ORIYA, "DandaPostprocessor"},
      {languages::SANSKRIT, "DandaPostprocessor"},
  };
  return *table;
}

// The token texts of each line of `text`, for the verbose log.
void LogTokensOfLines(absl::string_view text) {
  // An empty line still logs one empty token, because splitting an empty string on a character
  // yields one empty piece.
  for (absl::string_view line : absl::StrSplit(text, '\n')) {
    VLOG(1) << "SNT";
    for (absl::string_view piece : absl::StrSplit(line, ' ')) {
      VLOG(1) << "TOKEN: '" << piece << "'";
    }
  }
}

}  // namespace

const PostProcessorSelector* PostProcessorSelector::GetSingletonPostProcessorSelector() {
  // Initialisation of a local static is thread-safe, so concurrent first callers wait until the
  // one constructor run has finished.
  static const PostProcessorSelector* const selector = new PostProcessorSelector();
  return selector;
}

std::string PostProcessorSelector::ClassName(languages::Language language) {
  const auto& table = PostProcessorClassTable();
  auto it = table.find(language);
  return it == table.end() ? "LatinPostprocessor" : it->second;
}

// Builds a spec per language number, for example "LatinPostprocessor/en:language=ENGLISH", and
// leaves the component in the factory under both its short name and its language. Two languages
// with the same class, such as CHINESE and CHINESE_T, still get separate components.
PostProcessorSelector::PostProcessorSelector() {
  for (int i = 0; i < kNumSelectorLanguages; ++i) {
    const auto language = static_cast<languages::Language>(i);
    const std::string spec = absl::StrCat(ClassName(language), "/", ::LanguageCode(language),
                                          ":language=", ::LanguageName(language));
    // CHECK evaluates its argument in optimised builds too, so the creation may sit inside it. One
    // component that cannot be created ends the process at first use of the selector.
    CHECK(PostprocComponentFactory::GetSingletonFactory()->CreateComponent(spec) != nullptr)
        << spec;
  }
}

// The text is changed in place and is not restored on failure: after a count mismatch the caller
// still holds what the component wrote.
absl::Status PostProcessorSelector::PostProcess(const languages::Language& language,
                                                absl::string_view source,
                                                bool is_partial_sentence,
                                                bool is_title_or_headline,
                                                PreProcText* text) const {
  if (text == nullptr) return absl::InvalidArgumentError("pptext is null");
  const int tokens_before = text->NTokens();
  // Must be taken before the component runs, as the log needs the input and the text is
  // overwritten. The copy is made on every call, although it is read just when the counts differ.
  const std::string raw_before = text->GetRawString(" ", "\n");
  PostprocComponent* component =
      PostprocComponentFactory::GetSingletonFactory()->GetComponent(language);
  if (component == nullptr) {
    return absl::InvalidArgumentError(
        absl::StrCat("No postprocessor for language: ", ::LanguageName(language)));
  }
  // The status is held back until the counts are compared, so a component that fails and also
  // changes the count is reported as the internal error, not with its own status.
  const absl::Status status = component->Postprocess(
      PostprocOptions(language, source, is_partial_sentence, is_title_or_headline), text);
  const int tokens_after = text->NTokens();
  if (tokens_after == tokens_before) return status;
  // The texts are user content: only the verbose log shows them.
  LOG(ERROR) << "Postprocessing changed the number of tokens, " << "which is an error.";
  LOG(ERROR) << "Language: " << ::LanguageName(language);
  LOG(ERROR) << "Number of tokens in raw sentence: " << tokens_before;
  LogTokensOfLines(raw_before);
  LOG(ERROR) << "Number of tokens in postprocessed sentence: " << tokens_after;
  LogTokensOfLines(text->GetRawString(" ", "\n"));
  VLOG(1) << "SOURCE TEXT";
  LogTokensOfLines(source);
  LOG(ERROR) << "IS_PARTIAL_SENTENCE: " << is_partial_sentence;
  LOG(ERROR) << "IS_TITLE_OR_HEADLINE: " << is_title_or_headline;
  return absl::InternalError("Postprocessing changed the number of tokens.");
}

absl::Status PostProcessorSelector::PostProcessString(const languages::Language& language,
                                                      absl::string_view translation,
                                                      absl::string_view source,
                                                      bool is_partial_sentence,
                                                      bool is_title_or_headline,
                                                      PreProcText* text) const {
  // PostProcess makes the same check, but Set would dereference the pointer before that.
  if (text == nullptr) return absl::InvalidArgumentError("pptext is null");
  // Resets the text, so a caller may reuse one object for many sentences. The count that
  // PostProcess compares against is that of the parsed translation.
  text->Set(translation);
  return PostProcess(language, source, is_partial_sentence, is_title_or_headline, text);
}

}  // namespace legacy_postproc
}  // namespace nlp
