// LocaleMatcher::internalMatch, behind Match, is declared only with ICU's
// internal API shown; this file is compiled on its own for that reason.
#define U_SHOW_INTERNAL_API 1

#include "i18n/identifiers/language_matcher.h"

#include <algorithm>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "i18n/identifiers/icu_locale_converter.h"
#include "unicode/localematcher.h"
#include "unicode/locid.h"
#include "util/icu/errorcode.h"

namespace i18n_identifiers {
namespace {

std::string DebugText(const std::optional<LanguageCode>& code) {
  return code.has_value() ? std::string(code->ToString()) : "null";
}

// Codes by descending weight, stable for equal weights.
std::vector<LanguageCode> CodesByWeight(const LanguageWeightPairList& list) {
  // Sorts pointers, so that a language code is copied once, into the result, and not moved about
  // during the sort. The pointers are valid while `list` is.
  std::vector<const LanguageWeightPair*> pairs;
  pairs.reserve(list.size());
  for (const LanguageWeightPair& p : list) pairs.push_back(&p);
  // With en at 0.5, then fr and de at 1, the result is fr, de, en. Stability keeps fr before de,
  // the order the caller gave.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const LanguageWeightPair* a, const LanguageWeightPair* b) {
                     return a->weight > b->weight;
                   });
  std::vector<LanguageCode> codes;
  codes.reserve(pairs.size());
  for (const LanguageWeightPair* p : pairs) codes.push_back(p->language);
  return codes;
}

// The shared matcher without supported locales, for Match.
const icu::LocaleMatcher& EmptyLocaleMatcher() {
  // Built once, with thread-safe initialization, and never destroyed, so the reference remains
  // usable during exit.
  static const icu::LocaleMatcher* const matcher = [] {
    vskicu::ErrorCode status;
    auto* m = new icu::LocaleMatcher(icu::LocaleMatcher::Builder().build(status));
    status.assertSuccess();
    return m;
  }();
  return *matcher;
}

}  // namespace

// The resulting order matters: positions in it are the indexes a matcher reports, and its first
// language becomes the default when none is set.
LanguageMatcher::Builder& LanguageMatcher::Builder::SetSupportedLanguagesFromPriorityList(
    const LanguagePriorityList& list) {
  supported_languages_ = CodesByWeight(list.GetList());
  return *this;
}

std::string LanguageMatcher::Builder::ToDebugString() const {
  std::string result = "LanguageMatcher::Builder(supported=[";
  result += absl::StrJoin(supported_languages_, ", ",
                          [](std::string* out, const LanguageCode& code) {
                            absl::StrAppend(out, code.ToString());
                          });
  result += "]";
  if (default_language_.has_value()) {
    absl::StrAppend(&result, " default=", default_language_->ToString());
  }
  // `direction_` holds the numeric value of ICU's ULocMatchDirection, to which the constructor
  // casts it; 1 is the only-two-way setting.
  if (direction_ == 1) result += " only-two-way";
  result += ")";
  return result;
}

LanguageMatcher::LanguageMatcher(const LanguagePriorityList& list)
    : LanguageMatcher(Builder().SetSupportedLanguagesFromPriorityList(list)) {}

// Settles the default language, passes the options to ICU's builder, and builds the matcher. If
// the build fails, `matcher_` stays null: queries then report index -1 and answer with the default
// language, and IsMatch gives false.
LanguageMatcher::LanguageMatcher(const Builder& builder)
    : converter_(IcuLocaleConverter::GetSingleton()),
      supported_languages_(builder.supported_languages_),
      default_language_(builder.default_language_) {
  VLOG(1) << "LanguageMatcher(" << builder.ToDebugString() << ")";
  // Done before the build, so that the default is in place even when the constructor returns early
  // on failure. It follows ICU's own rule that the first supported locale is the default.
  if (!default_language_.has_value() && builder.use_default_ && !supported_languages_.empty()) {
    default_language_ = supported_languages_.front();
  }

  icu::LocaleMatcher::Builder icu_builder;
  // One locale per language, in the same order, so that an index from ICU is also an index into
  // `supported_languages_`. Skipping or reordering one here would make AnswerForIndex return the
  // wrong language.
  for (const LanguageCode& code : supported_languages_) {
    icu_builder.addSupportedLocale(converter_->ToOther(code));
  }
  if (!builder.use_default_) {
    icu_builder.setNoDefaultLocale();
  } else if (builder.default_language_.has_value()) {
    const icu::Locale locale = converter_->ToOther(*builder.default_language_);
    // ICU clones the locale, so the pointer to this local need not outlive the block.
    icu_builder.setDefaultLocale(&locale);
  }
  if (builder.favor_script_) icu_builder.setFavorSubtag(ULOCMATCH_FAVOR_SCRIPT);
  if (!builder.demotion_per_desired_language_) {
    icu_builder.setDemotionPerDesiredLocale(ULOCMATCH_DEMOTION_NONE);
  }
  vskicu::ErrorCode status;
  // copyErrorTo is true when an earlier setter has failed, and it then copies that error into
  // `status`.
  if (!icu_builder.copyErrorTo(status)) {
    icu_builder.setDirection(static_cast<ULocMatchDirection>(builder.direction_));
  }
  if (builder.max_distance_.has_value()) {
    // The two languages are a sample pair, desired and supported: the distance between them
    // becomes the largest one that still counts as a match.
    icu_builder.setMaxDistance(converter_->ToOther(builder.max_distance_->first),
                               converter_->ToOther(builder.max_distance_->second));
  }
  // Clears an error copied above. It is not lost, because the builder keeps its own and build
  // reports it again.
  status.reset();
  auto matcher = std::make_unique<icu::LocaleMatcher>(icu_builder.build(status));
  if (status.isFailure()) {
    LOG(ERROR) << "ICU could not build the matcher for " << builder.ToDebugString() << ": "
               << status.errorName();
    status.reset();
    return;
  }
  matcher_ = std::move(matcher);
}

// The move operations and destructor are defined here, where icu::LocaleMatcher is a complete
// type, as deleting the matcher requires.
LanguageMatcher::LanguageMatcher(LanguageMatcher&& other) noexcept = default;
LanguageMatcher& LanguageMatcher::operator=(LanguageMatcher&& other) noexcept = default;
LanguageMatcher::~LanguageMatcher() = default;

// Turns an index into a language. With three supported languages, 2 gives the third, while -1,
// which means no match, gives the default, or an empty optional if there is none.
std::optional<LanguageCode> LanguageMatcher::AnswerForIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(supported_languages_.size())) {
    return default_language_;
  }
  return supported_languages_[index];
}

std::optional<LanguageCode> LanguageMatcher::GetBestMatchForLang(
    const LanguageCode& language) const {
  // Going by index returns the caller's own LanguageCode, not one converted back from an ICU
  // locale.
  const std::optional<LanguageCode> result = AnswerForIndex(GetBestSupportedIndexForLang(language));
  VLOG(1) << "GetBestMatchForLang(" << language << ") = " << DebugText(result);
  return result;
}

std::optional<LanguageCode> LanguageMatcher::GetBestMatchForLangPriorityList(
    const LanguagePriorityList& list) const {
  int index = -1;
  if (matcher_ != nullptr) {
    std::vector<icu::Locale> locales;
    // ICU receives the order but not the weights: 1 and 0.9 give the same list as 1 and 0.1. The
    // order counts because, unless demotion is turned off, later desired locales are at a
    // disadvantage.
    for (const LanguageCode& code : CodesByWeight(list.GetList())) {
      locales.push_back(converter_->ToOther(code));
    }
    // The iterator refers to `locales` without owning it, so the vector has to stay alive and
    // unchanged through the call.
    icu::Locale::RangeIterator<std::vector<icu::Locale>::const_iterator> desired(locales.begin(),
                                                                                 locales.end());
    vskicu::ErrorCode status;
    const icu::LocaleMatcher::Result result = matcher_->getBestMatchResult(desired, status);
    // A failed call leaves the index at -1, so it ends in the default language just as a missing
    // match does.
    if (status.isSuccess()) index = result.getSupportedIndex();
    status.reset();
  }
  const std::optional<LanguageCode> answer = AnswerForIndex(index);
  VLOG(1) << "GetBestMatchForLangPriorityList(" << list.GetList() << ") = " << DebugText(answer);
  return answer;
}

std::optional<LanguageCode> LanguageMatcher::GetBestMatchForLangListString(
    absl::string_view text) const {
  LanguagePriorityList list;
  list.AddLangListString(text);
  return GetBestMatchForLangPriorityList(list);
}

// Reports -1 when nothing matches, even if a default exists, so callers can tell a real match from
// the fallback that GetBestMatchForLang would return.
int LanguageMatcher::GetBestSupportedIndexForLang(const LanguageCode& language) const {
  int index = -1;
  if (matcher_ != nullptr) {
    vskicu::ErrorCode status;
    const icu::LocaleMatcher::Result result =
        matcher_->getBestMatchResult(converter_->ToOther(language), status);
    if (status.isSuccess()) index = result.getSupportedIndex();
    status.reset();
  }
  VLOG(1) << "GetBestSupportedIndexForLang(" << language << ") = " << index;
  return index;
}

bool LanguageMatcher::IsMatch(const LanguageCode& desired, const LanguageCode& supported) const {
  if (matcher_ == nullptr) return false;
  vskicu::ErrorCode status;
  const bool match =
      matcher_->isMatch(converter_->ToOther(desired), converter_->ToOther(supported), status);
  // Read before the reset, which would turn a failure into success and let a meaningless `match`
  // through.
  const bool ok = status.isSuccess();
  status.reset();
  return ok && match;
}

// Scores two languages without a list of supported ones; higher means closer. The shared matcher
// has ICU's default settings, so options such as favoring the script or a maximum distance, set on
// some LanguageMatcher, have no effect here.
double LanguageMatcher::Match(const LanguageCode& desired, const LanguageCode& supported) {
  const IcuLocaleConverter* converter = IcuLocaleConverter::GetSingleton();
  vskicu::ErrorCode status;
  const double score = EmptyLocaleMatcher().internalMatch(converter->ToOther(desired),
                                                          converter->ToOther(supported), status);
  status.reset();
  VLOG(1) << "Match(" << desired << ", " << supported << ") = " << score;
  return score;
}

}  // namespace i18n_identifiers
