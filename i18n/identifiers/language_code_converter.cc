/*
 * Turns language-tag text into canonical codes and reports the status of a text or a code. A
 * conversion tries the frozen maps built at construction, then the bounded cache under the
 * normalised tag, and parses only when both miss. The parser leaves views in an Extra, and
 * CalculateCanonicalized copies them into the code's final text, so the normalised string must
 * live until that call returns. The frozen maps do not change after construction, so concurrent
 * reads of them need no lock.
 */
#include "i18n/identifiers/language_code_converter.h"

#include <array>
#include <forward_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_split.h"
#include "i18n/identifiers/internal/language_code_extra.h"
#include "i18n/identifiers/internal/language_tag_data.h"
#include "i18n/identifiers/region_code_converter.h"
#include "i18n/identifiers/script_code_converter.h"

// Read once, when a converter is constructed; a later change does not resize its cache.
ABSL_FLAG(uint64_t, languagecode_cache_size, 424,
          "Maximum number of entries in the language-code converter's cache.");
ABSL_FLAG(bool, languagecode_cache_counters, false,
          "Whether the language-code converter counts cache hits and misses.");

namespace i18n_identifiers {
namespace {

constexpr char kTagSeparator[] = "-";

// Letters to lower case, "_" to "-", "," to ";"; the other kept bytes are
// lower-case letters, digits, "-", ";", "=" and "@". 0 rejects the text.
constexpr std::array<char, 256> MakeAsciiToLowerAndNormalize() {
  std::array<char, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<char>(c - 'A' + 'a');
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<char>(c);
  table['-'] = '-';
  table[';'] = ';';
  table['='] = '=';
  table['@'] = '@';
  table['_'] = '-';
  table[','] = ';';
  return table;
}
constexpr std::array<char, 256> kAsciiToLowerAndNormalize = MakeAsciiToLowerAndNormalize();

// The normalised tag, or nothing when a byte is not allowed.
std::optional<std::string> NormalizeAndTestLanguageTag(absl::string_view text) {
  std::string normalized(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, the byte 0xC3 would become index -61 without the cast.
    const char c = kAsciiToLowerAndNormalize[static_cast<unsigned char>(text[i])];
    if (c == 0) return std::nullopt;
    normalized[i] = c;
  }
  return normalized;
}

std::string DebugLang(const LanguageCode& code) {
  return absl::StrFormat("{LangCode %p \"%s\"}", static_cast<const void*>(&code),
                         std::string(code.ToString()));
}

}  // namespace

// The leading type character keeps the results of the three conversions apart for one tag: FOLDED
// with en-us becomes 1en-us.
LanguageCodeConverter::CacheKey::CacheKey(Type type, absl::string_view tag) {
  const char t = type;
  assign(&t, 1);
  append(tag.data(), tag.size());
}

const LanguageCodeConverter* LanguageCodeConverter::GetSingleton() {
  // Concurrent first callers wait for one constructor, which therefore must not call GetSingleton
  // itself. Since the object is never deleted, code running at exit can still use it.
  static const LanguageCodeConverter* const converter = new LanguageCodeConverter(true);
  return converter;
}

// Members are initialised in the order the header declares them, and the tables must be filled
// before CreateFrozenCache parses the seeds. Without the frozen cache both maps stay empty, and
// tags go to the cache or the parser.
LanguageCodeConverter::LanguageCodeConverter(bool with_frozen_cache)
    : root_(&LanguageCode::ROOT()),
      undefined_code_(&LanguageCode::UNDEFINED()),
      pseudo_languages_(internal::CreateSetFromString(internal::kPseudoLanguages)),
      grandfathered_tags_(internal::CreateMapFromString(internal::kGrandfatheredTags)),
      deprecated_languages_(internal::CreateMapFromString(internal::kDeprecatedLanguages)),
      registered_variants_(internal::CreateSetFromString(internal::kRegisteredVariants)),
      macrolanguages_(internal::CreateMacrolanguageMap(internal::kMacrolanguages)),
      region_converter_(CanonicalRegionConverter::GetSingleton()),
      script_converter_(ScriptCodeConverter::GetSingleton()),
      cache_(absl::GetFlag(FLAGS_languagecode_cache_size)) {
  if (with_frozen_cache) CreateFrozenCache();
}

LanguageCodeConverter::~LanguageCodeConverter() = default;

void LanguageCodeConverter::CountHit() const {
  if (absl::GetFlag(FLAGS_languagecode_cache_counters)) {
    cache_hits_.fetch_add(1, std::memory_order_relaxed);
  }
}

void LanguageCodeConverter::CountMiss() const {
  if (absl::GetFlag(FLAGS_languagecode_cache_counters)) {
    cache_misses_.fetch_add(1, std::memory_order_relaxed);
  }
}

// Counts hits only; the callers count the miss after a false result.
bool LanguageCodeConverter::LookUpCache(const CacheKey& key, LanguageCode* code) const {
  if (!cache_.Lookup(key, code)) return false;
  CountHit();
  return true;
}

absl::string_view LanguageCodeConverter::ToOther(const LanguageCode& code) const {
  VLOG(1) << "ToOther(" << &code << ")";
  return code.ToString();
}

LanguageCode LanguageCodeConverter::FromOther(absl::string_view text) const {
  VLOG(1) << "FromOther(\"" << text << "\")";
  return FromOtherFolded(text, true);
}

LanguageCode LanguageCodeConverter::TryFromOther(absl::string_view text) const {
  VLOG(1) << "TryFromOther(\"" << text << "\")";
  return FromOtherFolded(text, false);
}

LanguageCode LanguageCodeConverter::FromOtherGeneral(absl::string_view text,
                                                     SynonymConversion conversion) const {
  VLOG(1) << "FromOtherGeneral(\"" << text << "\", " << static_cast<int>(conversion) << ")";
  if (conversion == DISTINGUISH_SYNONYMS) return FromOtherNonFolded(text);
  return FromOtherFolded(text, true);
}

LanguageCode LanguageCodeConverter::GetUnknown() const { return *undefined_code_; }

LanguageCode LanguageCodeConverter::FromOtherFolded(absl::string_view text,
                                                    bool fail_on_error) const {
  const auto& frozen = fail_on_error ? frozen_cache_.folded : frozen_cache_.try_map;
  if (auto it = frozen.find(text); it != frozen.end()) {
    CountHit();
    return *it->second;
  }
  const std::optional<std::string> normalized = NormalizeAndTestLanguageTag(text);
  // Text with a forbidden byte ends here, neither cached nor counted as a miss.
  if (!normalized.has_value()) return *undefined_code_;
  // The text en_US becomes en-us, which may be a frozen key even when the raw spelling is not. If
  // nothing changed, a second lookup would only repeat the first.
  if (*normalized != text) {
    if (auto it = frozen.find(*normalized); it != frozen.end()) {
      CountHit();
      return *it->second;
    }
  }
  const CacheKey key(fail_on_error ? CacheKey::FOLDED : CacheKey::TRY, *normalized);
  LanguageCode code("");
  if (LookUpCache(key, &code)) return code;
  CountMiss();

  Extra extra;
  absl::string_view language_text;
  const ParsingStatus status =
      InternalParse(*normalized, &extra, &code, &language_text, FOLD_SYNONYMS);
  // For en-abc the language text is en, so FromOther gives UNDEFINED while TryFromOther goes on
  // with en. If no language was recognised, a failed parse gives UNDEFINED in both.
  if (status != NO_ERROR && (fail_on_error || language_text.empty())) {
    code = *undefined_code_;
  } else {
    CalculateCanonicalized(*normalized, extra, &code, language_text);
  }
  if (VLOG_IS_ON(2)) VLOG(2) << "FromOtherFolded: " << DebugLang(code);
  // Failures are stored too, so a bad tag is not parsed again while its entry lasts.
  cache_.Insert(key, code);
  return code;
}

LanguageCode LanguageCodeConverter::FromOtherNonFolded(absl::string_view text) const {
  if (auto it = frozen_cache_.folded.find(text); it != frozen_cache_.folded.end()) {
    // Only entries that folding did not change (and the root entries) hold
    // for the non-folding conversion.
    const LanguageCode* code = it->second;
    // A frozen he leads to iw, whose text differs, so the search goes on; en-US leads to itself
    // and can be returned.
    if (code->ToString() == text || code->language_length_ == 0) {
      CountHit();
      return *code;
    }
  }
  const std::optional<std::string> normalized = NormalizeAndTestLanguageTag(text);
  if (!normalized.has_value()) return *undefined_code_;
  const CacheKey key(CacheKey::NON_FOLDED, *normalized);
  LanguageCode code("");
  if (LookUpCache(key, &code)) return code;
  CountMiss();

  // A grandfathered tag is folded even here. The inner call counts its own hit or miss on top of
  // the miss above, and the result is then also cached under the NON_FOLDED key.
  if (grandfathered_tags_.contains(*normalized)) {
    code = FromOtherFolded(*normalized, true);
  } else {
    Extra extra;
    absl::string_view language_text;
    const ParsingStatus status =
        InternalParse(*normalized, &extra, &code, &language_text, DISTINGUISH_SYNONYMS);
    if (status != NO_ERROR) {
      code = *undefined_code_;
    } else {
      CalculateCanonicalized(*normalized, extra, &code, language_text);
    }
  }
  cache_.Insert(key, code);
  return code;
}

// Makes a code without reading or filling the frozen maps or the cache, so CreateFrozenCache can
// use it while those maps are being built. Null reports a failure; an empty tag aborts.
std::unique_ptr<LanguageCode> LanguageCodeConverter::NormalizeParseCanonicalize(
    absl::string_view language_tag, SynonymConversion conversion, bool fail_on_error) const {
  CHECK(!language_tag.empty());
  const std::optional<std::string> normalized = NormalizeAndTestLanguageTag(language_tag);
  if (!normalized.has_value()) return nullptr;
  Extra extra;
  auto code = std::make_unique<LanguageCode>("");
  absl::string_view language_text;
  const ParsingStatus status =
      InternalParse(*normalized, &extra, code.get(), &language_text, conversion);
  if (status != NO_ERROR && (fail_on_error || language_text.empty())) return nullptr;
  CalculateCanonicalized(*normalized, extra, code.get(), language_text);
  return code;
}

namespace {

using KeyValueList = std::forward_list<LanguageCode::Extra::KeyValue>;

// Appends "-key" and "-value" (when there is one) for every entry, noting
// their spans relative to the extension begin.
void AppendKeyValues(const std::map<absl::string_view, absl::string_view>& entries,
                     size_t extension_begin, std::string* text, KeyValueList* spans) {
  auto tail = spans->before_begin();
  // The map iterates in key order, so the order in which the keys were written does not affect the
  // canonical text.
  for (const auto& [key, value] : entries) {
    LanguageCode::Extra::KeyValue span{};
    text->append(kTagSeparator);
    // In en-u-ca-buddhist the extension begins at 2, so ca has offset 3 and buddhist has offset 6.
    span.key_offset = text->size() - extension_begin;
    span.key_length = key.size();
    text->append(key.data(), key.size());
    if (!value.empty()) {
      text->append(kTagSeparator);
      span.value_offset = text->size() - extension_begin;
      span.value_length = value.size();
      text->append(value.data(), value.size());
    }
    tail = spans->insert_after(tail, span);
  }
}

}  // namespace

// Builds the text in a fixed order: language, script, region, variants, then the t, u and x
// extensions, noting offsets as it grows. The script is read from the code, the region and later
// parts from extra. The parent end is the length left when the last part before the extensions is
// dropped, with all variants counted as one part: 7 for zh-Hant-TW, 2 for zh-Hant, 0 for zh.
void LanguageCodeConverter::CalculateCanonicalized(absl::string_view normalized,
                                                   const Extra& extra, LanguageCode* code,
                                                   absl::string_view language_text) const {
  std::string text(language_text.empty() ? normalized : language_text);
  // The grammar bounds the language to three letters or a pseudo-language.
  CHECK(text.size() < 16);
  code->language_length_ = text.size();
  size_t parent_end = 0;
  if (code->has_script()) {
    text.append(kTagSeparator);
    const absl::string_view script = script_converter_->ToOther(code->script());
    text.append(script.data(), script.size());
    parent_end = code->language_length_;
  }
  if (extra.has_region) {
    parent_end = text.size();
    CHECK(parent_end + 1 < 16);
    text.append(kTagSeparator);
    const std::string region = extra.region.ToString();
    text.append(region);
    // The 1 skips the separator: in zh-Hant-TW the region begins at 8 and has length 2.
    code->region_begin_ = parent_end + 1;
    code->region_length_ = region.size();
  }
  std::unique_ptr<LanguageCode::Extra> record;
  if (!extra.variants.empty()) {
    record = std::make_unique<LanguageCode::Extra>();
    parent_end = text.size();
    auto tail = record->variants.before_begin();
    for (absl::string_view variant : extra.variants) {
      // Variant offsets count from the start of the whole text, unlike the extension spans. In
      // sl-ROZAJ the variant has offset 3 and length 5.
      tail = record->variants.insert_after(tail, {text.size() + 1, variant.size()});
      text.append(kTagSeparator);
      text.append(absl::AsciiStrToUpper(variant));
    }
  }
  const size_t extension_begin = text.size();
  if (extra.transform_language.has_value() || !extra.transform_options.empty()) {
    if (record == nullptr) record = std::make_unique<LanguageCode::Extra>();
    text.append("-t");
    if (extra.transform_language.has_value()) {
      const absl::string_view language = extra.transform_language->ToString();
      text.append(kTagSeparator);
      text.append(language.data(), language.size());
      record->transform_language = std::make_unique<LanguageCode>(*extra.transform_language);
    }
    AppendKeyValues(extra.transform_options, extension_begin, &text,
                    &record->transform_options);
  }
  if (!extra.options.empty()) {
    if (record == nullptr) record = std::make_unique<LanguageCode::Extra>();
    text.append("-u");
    AppendKeyValues(extra.options, extension_begin, &text, &record->options);
  }
  if (!extra.private_use.empty()) {
    if (record == nullptr) record = std::make_unique<LanguageCode::Extra>();
    // The 3 skips the -x- that is appended just below. In en-x-foo the extension begins at 2 and
    // the private use at 3 from there.
    record->private_use_begin = text.size() - extension_begin + 3;
    record->private_use_length = extra.private_use.size();
    text.append("-x-");
    text.append(extra.private_use.data(), extra.private_use.size());
  }
  CHECK(parent_end < 16);
  code->parent_end_ = parent_end;
  // A code with variants or extensions keeps its full text in the record; one with only language,
  // script and region stores it inline. Once release() gives up the record, the code has to own
  // it.
  if (record != nullptr) {
    record->extension_begin = extension_begin;
    record->text = text;
    code->ReleaseExtra();
    code->SetExtra(record.release());
  } else {
    code->ReleaseExtra();
    code->canonicalized_.SetInlineCanonicalized(text);
  }
}

// The region is checked first, so a deprecated region gives DEPRECATED whatever the language. No
// result here stands for a failed conversion, so callers must deal with UNDEFINED themselves.
CodeStatus LanguageCodeConverter::GetStatus(const LanguageCode& code) const {
  VLOG(1) << "GetStatus(" << &code << ")";
  if (code.has_region() &&
      region_converter_->GetStatus(code.region_subtag()) == DEPRECATED) {
    return DEPRECATED;
  }
  const LanguageCode language = code.language_subtag();
  if (pseudo_languages_.contains(language.ToString())) return DEPRECATED;
  if (deprecated_languages_.contains(language.ToString())) return NON_CANONICAL;
  return VALID;
}

CodeStatus LanguageCodeConverter::GetStatusFromOther(absl::string_view text) const {
  VLOG(1) << "GetStatusFromOther(\"" << text << "\")";
  return GetStatusFromOtherGeneral(text, FOLD_SYNONYMS);
}

CodeStatus LanguageCodeConverter::GetStatusFromOtherGeneral(
    absl::string_view text, SynonymConversion conversion) const {
  VLOG(1) << "GetStatusFromOtherGeneral(\"" << text << "\", " << static_cast<int>(conversion)
          << ")";
  const std::optional<std::string> normalized = NormalizeAndTestLanguageTag(text);
  if (!normalized.has_value()) return ILL_FORMED;
  const LanguageCode code = FromOtherGeneral(text, conversion);
  // UNDEFINED is both the failure result and the code for und, so that tag is let through by name.
  // Comparing the normalised text lets UND through as well.
  if (code != *undefined_code_ || *normalized == "und") return GetStatus(code);
  // A scratch result, so that a repeated extension is found here too.
  Extra scratch;
  // The conversion does not say why it failed, so the tag is parsed again for its status alone.
  // Broken syntax gives ILL_FORMED, an unknown subtag UNKNOWN.
  switch (InternalParse(*normalized, &scratch, nullptr, nullptr, conversion)) {
    case ILLFORMED_LANGUAGE_CODE:
    case ILLEGAL_SUBTAG_LENGTH:
    case ILLEGAL_CHARACTERS:
      return ILL_FORMED;
    default:
      return UNKNOWN;
  }
}

void LanguageCodeConverter::CreateFrozenCache() {
  static const LanguageCode* const kRoot = &LanguageCode::ROOT();
  // Canonical text to the code kept for it.
  absl::flat_hash_map<absl::string_view, const LanguageCode*> codes = {
      {"root", kRoot}, {kRoot->ToString(), kRoot}, {"und", undefined_code_}};
  // Both maps start with these entries, and emplace below never replaces an existing key, so a
  // seed cannot override them.
  frozen_cache_.folded = codes;
  frozen_cache_.try_map = codes;
  for (absl::string_view seed :
       absl::StrSplit(absl::string_view(internal::kLanguageCodeSeeds), ',')) {
    // Each seed is parsed once for each map because the results can differ: en-abc would be
    // UNDEFINED in the first and en in the second.
    for (bool fail_on_error : {true, false}) {
      auto& map = fail_on_error ? frozen_cache_.folded : frozen_cache_.try_map;
      std::unique_ptr<LanguageCode> code =
          NormalizeParseCanonicalize(seed, FOLD_SYNONYMS, fail_on_error);
      if (code == nullptr) {
        map.emplace(seed, undefined_code_);
        continue;
      }
      auto it = codes.find(code->ToString());
      if (it == codes.end()) {
        // The keys view text held by the kept object. Growth of the vector moves the pointers but
        // not the objects, so those views stay valid.
        frozen_cache_.owned.push_back(std::move(code));
        const LanguageCode* kept = frozen_cache_.owned.back().get();
        it = codes.emplace(kept->ToString(), kept).first;
      }
      // A seed en-us gets two keys for one code, en-US and en-us, so both spellings are answered
      // without parsing.
      map.emplace(it->second->ToString(), it->second);
      map.emplace(seed, it->second);
    }
  }
}

}  // namespace i18n_identifiers
