/*
 * Turns a line of key=value pairs, two languages or two maps into a decoder configuration. The
 * text is cut into head and tail at the first slash, both are split into pairs and stored in
 * separate maps, and then the languages and the id are derived from the head's map. The maps must
 * be filled before that last step. Constructors use helpers that stop the process on a fault,
 * while Parse takes the same steps with helpers that return a status.
 */
#include "nlp/kestrin/nlp/config.h"

#include <optional>
#include <utility>

#include "absl/log/check.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language_utils.h"
#include "util/hash/fingerprint.h"
#include "util/hash/string_hash.h"
#include "util/qtl/map_util.h"

namespace kestrin_nlp {
namespace {

using StringMap = std::map<std::string, std::string>;

constexpr char kSrcLangKey[] = "mttrain_srclang";
constexpr char kTrgLangKey[] = "mttrain_trglang";
// Must match the checked expression in Lang character for character, variable names included, so
// that Parse reports the text the failed CHECK would print. Change the two together.
constexpr char kLangCheckText[] = "LanguageFromCodeOrName(qtl::FindOrDie(config_map, key), &lang)";

// Pieces separated by ",", empty ones skipped, each split at its first "=".
std::vector<std::pair<std::string, std::string>> SplitPairs(absl::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (absl::string_view piece : absl::StrSplit(text, ',', absl::SkipEmpty())) {
    // A piece without "=" yields an empty value: "v" becomes ("v", ""). Later "=" signs stay in
    // the value, so "b=x=y" becomes ("b", "x=y").
    std::pair<std::string, std::string> pair = absl::StrSplit(piece, absl::MaxSplits('=', 1));
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

// The head (before the first "/") and the tail (after it, maybe empty).
std::pair<absl::string_view, absl::string_view> SplitHeadAndTail(absl::string_view text) {
  // Later slashes stay in the tail. Both results are views into `text`, which must outlive them.
  const size_t slash = text.find('/');
  if (slash == absl::string_view::npos) return {text, absl::string_view()};
  return {text.substr(0, slash), text.substr(slash + 1)};
}

i18n::languages::Language Lang(const StringMap& config_map, const std::string& key) {
  i18n::languages::Language lang;
  // Two faults stop here: a missing key inside FindOrDie, and a value that names no language in
  // the CHECK.
  CHECK(LanguageFromCodeOrName(qtl::FindOrDie(config_map, key), &lang));
  return lang;
}

// The low 16 bits of a sum over the pairs, so the order of the pairs does
// not matter.
int32_t ConfigId(const StringMap& config_map) {
  uint64_t sum = 0;
  for (const auto& [key, value] : config_map) {
    // The key's fingerprint seeds the value's hash, which ties a value to its key. The value is
    // hashed as written, so "en" and "ENGLISH" count as different although they name one language.
    // With 16 bits kept, different maps can share an id.
    sum += TOLVAx_Hash64StringWithSeed(value.data(), value.size(),
                                       FingerprintInterleavedImplementation(key.data(), key.size()));
  }
  return static_cast<int32_t>(sum & 0xffff);
}

std::string JoinPairs(const StringMap& map) {
  // An empty value still gets its "=", so a bare key "v" is written as "v=".
  return absl::StrJoin(map, ",", absl::PairFormatter("="));
}

// Fills `map` from the pairs; the first duplicate is reported.
absl::Status InsertPairs(absl::string_view text, StringMap* map) {
  for (auto& pair : SplitPairs(text)) {
    // Pairs before the duplicate are already in the map when this returns, so a caller must drop
    // the map on an error. The message carries the later value, the one refused.
    if (!qtl::InsertIfNotPresent(map, pair.first, pair.second)) {
      return absl::InvalidArgumentError(
          absl::StrCat("duplicate value: (", pair.first, ", ", pair.second, ")"));
    }
  }
  return absl::OkStatus();
}

absl::StatusOr<i18n::languages::Language> TryLang(const StringMap& config_map,
                                                  const std::string& key) {
  // Looks the key up without stopping, unlike Lang, and words the error as the fatal lookup does.
  const std::string* value = qtl::FindOrNull(config_map, key);
  if (value == nullptr) return absl::InvalidArgumentError(absl::StrCat("Map key not found: ", key));
  i18n::languages::Language lang;
  if (!::LanguageFromCodeOrName(*value, &lang)) return absl::InvalidArgumentError(kLangCheckText);
  return lang;
}

}  // namespace

// The label keeps the text exactly, stray commas included. Duplicates are checked within each map,
// so one key may stand on both sides of the slash.
Config::Config(const std::string& text) : label_(text) {
  const auto [head, tail] = SplitHeadAndTail(text);
  for (auto& pair : SplitPairs(head)) qtl::InsertOrDie(&config_map_, std::move(pair));
  for (auto& pair : SplitPairs(tail)) qtl::InsertOrDie(&variant_map_, std::move(pair));
  src_lang_ = Lang(config_map_, kSrcLangKey);
  trg_lang_ = Lang(config_map_, kTrgLangKey);
  id_ = ConfigId(config_map_);
}

Config::Config(i18n::languages::Language src, i18n::languages::Language trg)
    : Config(absl::StrCat(kSrcLangKey, "=", ::LanguageName(src), ",", kTrgLangKey, "=",
                          ::LanguageName(trg))) {}

Config::Config(const StringMap& config_map, const StringMap& variant_map)
    : config_map_(config_map), variant_map_(variant_map) {
  src_lang_ = Lang(config_map_, kSrcLangKey);
  trg_lang_ = Lang(config_map_, kTrgLangKey);
  id_ = ConfigId(config_map_);
  label_ = JoinPairs(config_map_);
  // The slash is added just when variants exist: {v: 1} gives "/v=1", an empty map adds nothing.
  if (!variant_map_.empty()) absl::StrAppend(&label_, "/", JoinPairs(variant_map_));
}

absl::StatusOr<Config> Config::Parse(const std::string& text) {
  // Filled step by step and returned once complete; an early return discards it.
  Config config;
  config.label_ = text;
  const auto [head, tail] = SplitHeadAndTail(text);
  // The order decides which fault is reported when there are several: duplicates in the head,
  // duplicates in the tail, the source language, then the target language.
  if (absl::Status s = InsertPairs(head, &config.config_map_); !s.ok()) return s;
  if (absl::Status s = InsertPairs(tail, &config.variant_map_); !s.ok()) return s;
  absl::StatusOr<i18n::languages::Language> src = TryLang(config.config_map_, kSrcLangKey);
  if (!src.ok()) return src.status();
  absl::StatusOr<i18n::languages::Language> trg = TryLang(config.config_map_, kTrgLangKey);
  if (!trg.ok()) return trg.status();
  config.src_lang_ = *src;
  config.trg_lang_ = *trg;
  config.id_ = ConfigId(config.config_map_);
  return config;
}

std::string Config::ShortName() const {
  std::string name = absl::StrCat(::LanguageCode(src_lang_), ::LanguageCode(trg_lang_));
  // Keys are left out but set the order, so "domain=news,b=x" adds "_x_news". An empty value still
  // adds its "_".
  for (const auto& [key, value] : variant_map_) absl::StrAppend(&name, "_", value);
  return name;
}

std::ostream& operator<<(std::ostream& os, const Config& config) { return os << config.label(); }

}  // namespace kestrin_nlp
