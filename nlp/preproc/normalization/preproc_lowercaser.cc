/*
 * Lower-cases token texts with ICU, using rules that depend on the language. Initialize reads the
 * options and fills a table with one slot per language value, where an empty slot means that the
 * language is left alone. Tokenize looks up the slot for the call's language and rewrites the
 * tokens: all ordinary ones in inference, a random share in training. The case maps are opened
 * during Initialize and then only read.
 */
#include "nlp/preproc/normalization/preproc_lowercaser.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "absl/log/log.h"
#include "absl/random/random.h"
#include "absl/strings/numbers.h"
#include "nlp/common/languages.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "unicode/ucasemap.h"
#include "unicode/utypes.h"
#include "util/status/status_builder.h"

namespace nlp {
namespace {

// Languages whose codes ICU has no case rules for, or that are not real
// languages.
std::set<i18n::languages::Language> LowercaserExcludedLanguages() {
  namespace languages = ::i18n::languages;
  // These languages get an empty slot in the converter table, even if activate_languages names
  // them.
  return {languages::TG_UNKNOWN_LANGUAGE,
          languages::INTERLINGUA,
          languages::INTERLINGUE,
          languages::MOLDAVIAN,
          languages::CREOLES_AND_PIDGINS_ENGLISH_BASED,
          languages::CREOLES_AND_PIDGINS_FRENCH_BASED,
          languages::CREOLES_AND_PIDGINS_PORTUGUESE_BASED,
          languages::CREOLES_AND_PIDGINS_OTHER,
          languages::VOLAPUK,
          languages::MANX,
          languages::MONTENEGRIN,
          languages::PAMPANGA};
}

}  // namespace

PreprocLowercaser::LowerCaseConverter::LowerCaseConverter(i18n::languages::Language language) {
  const std::string& code = kestrin_nlp::Languages::LanguageCode(language);
  UErrorCode status = U_ZERO_ERROR;
  // On failure ICU returns null, which ToLower reports as an error; the constructor itself can
  // only log.
  case_map_ = ucasemap_open(code.c_str(), 0, &status);
  if (U_FAILURE(status)) {
    LOG(ERROR) << "Could not open the case map of '" << code << "': " << u_errorName(status);
  }
}

PreprocLowercaser::LowerCaseConverter::~LowerCaseConverter() {
  if (case_map_ != nullptr) ucasemap_close(case_map_);
}

absl::StatusOr<std::string> PreprocLowercaser::LowerCaseConverter::ToLower(
    absl::string_view text) const {
  if (case_map_ == nullptr) return util::InvalidArgumentErrorBuilder() << "casemap is nullptr";
  // ICU takes lengths as int32_t. Stopping at half the range also leaves room for a result that is
  // longer than the input.
  if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2)) {
    return util::InvalidArgumentErrorBuilder() << "text of " << text.size() << " bytes is too long";
  }
  const int32_t length = static_cast<int32_t>(text.size());
  std::string lower(text.size(), '\0');
  UErrorCode status = U_ZERO_ERROR;
  // The first try assumes that the result fits in as many bytes as the input. If it does not, ICU
  // still returns the length it needs.
  int32_t written = ucasemap_utf8ToLower(case_map_, lower.data(), length, text.data(), length,
                                         &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // Some characters grow when lower-cased (U+0130 gives two).
    lower.resize(written);
    // ICU functions return at once when the status passed in is already an error, so it must be
    // cleared before the second call.
    status = U_ZERO_ERROR;
    // The buffer now has exactly the reported size. For "İ" outside Turkic rules, 2 bytes grow to
    // 3.
    written = ucasemap_utf8ToLower(case_map_, lower.data(), written, text.data(), length, &status);
  }
  if (U_FAILURE(status)) {
    LOG(ERROR) << "Could not lower-case a text of " << text.size()
               << " bytes: " << u_errorName(status);
  }
  // The result can also be shorter than the input: the Kelvin sign takes 3 bytes and its lower
  // case "k" takes 1. The unused tail must be cut off.
  lower.resize(written < 0 ? 0 : static_cast<size_t>(written));
  return lower;
}

PreprocLowercaser::PreprocLowercaser() : excluded_languages_(LowercaserExcludedLanguages()) {
  SetMode(PREPROC_TOKENIZE);
}

PreprocLowercaser::~PreprocLowercaser() = default;

absl::Status PreprocLowercaser::Initialize(absl::string_view options) {
  SetMode(PREPROC_TOKENIZE);
  proportion_train_ = 1.0;
  skip_in_inference_ = false;
  // An error below leaves the table empty, and Tokenize then changes nothing and returns OK.
  converters_.clear();

  ComponentOptionList parsed;
  const absl::Status parsed_status = ComponentUtilities::ParseOptionsString(options, &parsed);
  if (!parsed_status.ok()) return util::InvalidArgumentErrorBuilder() << parsed_status.message();
  // The list is only stored during the loop; the table is built once, after all the options have
  // been accepted. A repeated key keeps the last list.
  std::string activate_languages;
  for (const auto& [key, value] : parsed) {
    // Spec lists come from packages: a bad value is an error, not a crash.
    if (key == "proportion_train") {
      if (!absl::SimpleAtof(value, &proportion_train_)) {
        return util::InvalidArgumentErrorBuilder()
               << "Could not parse float value '" << value << "'";
      }
    } else if (key == "skip_in_inference") {
      if (!absl::SimpleAtob(value, &skip_in_inference_)) {
        return util::InvalidArgumentErrorBuilder()
               << "Could not parse boolean value '" << value << "'";
      }
    } else if (key == "activate_languages") {
      activate_languages = value;
    } else {
      return util::InvalidArgumentErrorBuilder() << "Unknown option \"" << key << "\"";
    }
  }
  return InitializeCaseConverters(activate_languages);
}

absl::Status PreprocLowercaser::InitializeCaseConverters(absl::string_view languages) {
  std::set<i18n::languages::Language> activated;
  const absl::Status parsed = PreprocUtilities::GetLanguagesFromString(languages, &activated);
  if (!parsed.ok()) return parsed;
  converters_.clear();
  converters_.reserve(kestrin_nlp::Languages::kNumEntries);
  for (int i = 0; i < kestrin_nlp::Languages::kNumEntries; ++i) {
    const auto language = static_cast<i18n::languages::Language>(i);
    // A slot is added before the checks, even for a skipped language, because Tokenize uses the
    // language value as the index.
    converters_.emplace_back();
    if (excluded_languages_.contains(language)) continue;
    // An empty set means no restriction, so all languages that are not excluded get a converter.
    if (!activated.empty() && !activated.contains(language)) continue;
    converters_.back() = std::make_unique<LowerCaseConverter>(language);
  }
  return absl::OkStatus();
}

// Counts the filled slots; the size of the table would include the empty ones.
int PreprocLowercaser::NumConverters() const {
  int n = 0;
  for (const auto& converter : converters_) n += converter != nullptr;
  return n;
}

absl::Status PreprocLowercaser::Tokenize(const ExtendedPreprocOptions& options,
                                         const std::vector<TokenizableSegment*>& segments) const {
  // Applying the operation counts as inference, so it is not random and obeys skip_in_inference.
  const bool inference = options.inference_mode || options.apply_operation;
  if (inference && skip_in_inference_) return absl::OkStatus();
  // A value outside the table (or a component never initialised) has no
  // converter.
  const int index = static_cast<int>(options.language);
  if (index < 0 || index >= static_cast<int>(converters_.size())) return absl::OkStatus();
  const LowerCaseConverter* converter = converters_[index].get();
  if (converter == nullptr) return absl::OkStatus();

  // Seeding costs more than lower-casing a sentence; inference draws nothing.
  std::optional<absl::BitGen> gen;
  if (!inference) gen.emplace();
  for (TokenizableSegment* segment : segments) {
    for (int i = 0; i < segment->tokens_size(); ++i) {
      // In inference the left side is true and gen, which is empty then, is not touched. In
      // training the draw lies in [0, 1): the default 1.0 selects each token, while 0.25 selects a
      // draw of 0.1 but not one of 0.6.
      const bool chosen = inference || absl::Uniform<float>(*gen, 0.0f, 1.0f) < proportion_train_;
      if (!chosen || PreprocUtilities::IsMetaToken(segment->tokens(i))) continue;
      // Starts from the raw text, so SetTokenText replaces a surface that differed from it.
      absl::StatusOr<std::string> lower = converter->ToLower(segment->raw(i));
      // Tokens handled before the error keep their lower-cased text.
      if (!lower.ok()) return lower.status();
      segment->SetTokenText(i, *lower);
    }
  }
  return absl::OkStatus();
}

REGISTER_NLP_COMPONENT(PreprocComponent, PreprocLowercaser);

}  // namespace nlp
