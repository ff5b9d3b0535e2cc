#include "i18n/translit/icu_transliteration.h"

#include <cstring>
#include <iterator>
#include <mutex>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "i18n/translit/icu_translit_rule_loader.h"
#include "unicode/errorcode.h"
#include "unicode/translit.h"
#include "util/hash/fingerprint2011.h"
#include "util/icu/icu_error_space.h"
#include "util/icu/unicode_string_conversions.h"

namespace i18n_translit {
namespace {

// The custom ids, in the order they are registered.
constexpr const char* kCustomIds[] = {
    "Belarusian-Latin",    "PolyphoneHan-Latin",  "PreprocessHan",
    "PostprocessHan",      "Hanja-Hangul",        "VietnameseUnaccent",
    "Han-JyutpingBase",    "Italian-Katakana",    "Arabic_Latin_UNGEGN",
    "Russian-Latin_BGNsorvikfix", "Khmer-Latin_tirsola", "Lao-Latin",
    "Kyrgyz-Latin",        "Kazakh-Latin",        "Uzbek-Latin",
    "Mongolian-Latin",     "Tajik-Latin",         "Sinhalese-Latin",
    "Malayalam-Latin_additional", "Tibetan-Latin", "Tifinagh-Latin",
    "PostprocessArabic",   "PreprocessArabic",    "PostprocessHindi",
    "PreprocessHindi",     "Persian-Latin",       "Uyghur-UyghurPhonemic",
};

// The custom ids whose files hold word lists: ICU takes far longer to
// compile them than all the others together, so a transliterator of
// another language should not wait for them at start-up. They are
// registered the first time an id list or rules name them.
constexpr const char* kOnFirstUseIds[] = {"PolyphoneHan-Latin", "Hanja-Hangul"};

bool OnFirstUse(const char* id) {
  for (const char* deferred : kOnFirstUseIds) {
    if (strcmp(id, deferred) == 0) return true;
  }
  return false;
}

// Registers the first-use ids that `text` (an id list or rules) names,
// each once per process; the first failure of one, at every call.
absl::Status LoadNamedOnFirstUse(absl::string_view text) {
  struct Load {
    std::once_flag once;
    absl::Status status;
  };
  static Load* loads = new Load[std::size(kOnFirstUseIds)];
  for (size_t i = 0; i < std::size(kOnFirstUseIds); ++i) {
    // A longer id that contains the name only loads the file early.
    if (!absl::StrContains(text, kOnFirstUseIds[i])) continue;
    std::call_once(loads[i].once,
                   [i] { loads[i].status = ICUTranslitRuleLoader::load(kOnFirstUseIds[i]); });
    if (!loads[i].status.ok()) return loads[i].status;
  }
  return absl::OkStatus();
}

}  // namespace

ICUTransliteration::ICUTransliteration(const char* id) {
  status_ = LoadNamedOnFirstUse(id);
  if (!status_.ok()) return;
  icu::ErrorCode err;
  UParseError parse_error = {};
  delegate_.reset(icu::Transliterator::createInstance(
      i18n_utils::UnicodeStringFromUTF8(id, static_cast<int>(strlen(id))), UTRANS_FORWARD,
      parse_error, err));
  status_ = i18n_utils::MoveIcuErrorIntoStatus(&err, absl::StrCat("Creating transliterator ", id),
                                               parse_error);
  if (!status_.ok()) delegate_.reset();
}

ICUTransliteration::ICUTransliteration(absl::string_view rules, absl::Status* status) {
  CHECK(status != nullptr);
  status_ = LoadNamedOnFirstUse(rules);
  if (!status_.ok()) {
    if (status->ok()) *status = status_;
    return;
  }
  const std::string id = absl::StrCat("i18n/translit/icu_transliteration#",
                                      Fingerprint2011(rules.data(), rules.size()));
  icu::ErrorCode err;
  UParseError parse_error = {};
  std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createFromRules(
      i18n_utils::UnicodeStringFromStringPiece(id),
      i18n_utils::UnicodeStringFromStringPiece(rules), UTRANS_FORWARD, parse_error, err));
  if (err.isSuccess() && made != nullptr) {
    delegate_ = std::move(made);
    return;
  }
  status_ = i18n_utils::MoveIcuErrorIntoStatus(&err, "Error parsing rule", parse_error);
  if (status->ok()) *status = status_;
}

ICUTransliteration::~ICUTransliteration() = default;

std::string ICUTransliteration::Transliterate(absl::string_view text) const {
  CHECK(delegate_ != nullptr) << "delegate_";
  icu::UnicodeString s = i18n_utils::UnicodeStringFromStringPiece(text);
  delegate_->transliterate(s);
  return i18n_utils::StringFromUnicodeString(s);
}

absl::Span<const char* const> ICUTransliteration::CustomIds() { return kCustomIds; }

absl::Status ICUTransliteration::Init() {
  static absl::Status* first_failure = new absl::Status();
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* id : kCustomIds) {
      if (OnFirstUse(id)) continue;
      absl::Status s = ICUTranslitRuleLoader::load(id);
      if (!s.ok() && first_failure->ok()) *first_failure = s;
    }
  });
  return *first_failure;
}

ICUTransliteration* ICUTransliteration::CreateICUInstance(const char* id) {
  auto made = std::make_unique<ICUTransliteration>(id);
  if (!made->status().ok()) {
    LOG(ERROR) << made->status();
    return nullptr;
  }
  return made.release();
}

}  // namespace i18n_translit
