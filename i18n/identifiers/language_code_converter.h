// The process-wide canonicalising converter from language-tag text to
// LanguageCode, with the status of a text or a code.
//
//   const LanguageCodeConverter* converter = LanguageCodeConverter::GetSingleton();
//   LanguageCode code = converter->FromOther("en_us");        // en-US
//   if (code == LanguageCode::UNDEFINED()) { /* not a usable code */ }
//   converter->GetStatusFromOther("en us");                   // ILL_FORMED
//
// It accepts BCP 47 tags in any letter case with "_" or "-", grandfathered
// tags, deprecated subtags (folded to their preferred form unless
// DISTINGUISH_SYNONYMS is asked for), the older keyword syntax after an at
// sign ("en_US@calendar=buddhist") and pseudo-language tags ("x-pirate").
// Common tags are answered from a table made at start; other results are
// kept in a bounded cache sized by --languagecode_cache_size. Every
// operation may run on any thread.
#ifndef TOLVA_I18N_IDENTIFIERS_LANGUAGE_CODE_CONVERTER_H_
#define TOLVA_I18N_IDENTIFIERS_LANGUAGE_CODE_CONVERTER_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"
#include "i18n/identifiers/code_converter.h"
#include "i18n/identifiers/language_code.h"
#include "i18n/identifiers/region_code.h"
#include "strings/pieces/short_string.h"
#include "util/cache/flat_concurrent_cache.h"

ABSL_DECLARE_FLAG(uint64_t, languagecode_cache_size);
ABSL_DECLARE_FLAG(bool, languagecode_cache_counters);

namespace i18n_identifiers {

class CanonicalRegionConverter;
class ScriptCodeConverter;

enum SynonymConversion {
  FOLD_SYNONYMS = 0,         // deprecated subtags become their preferred form
  DISTINGUISH_SYNONYMS = 1,  // they stay as written
};

class LanguageCodeConverter
    : public CodeConverter<const LanguageCode&, absl::string_view, LanguageCode,
                           absl::string_view> {
 public:
  // Why a tag did not parse; the first problem found.
  enum ParsingStatus {
    NO_ERROR = 0,
    ILLFORMED_LANGUAGE_CODE = 1,  // the syntax is wrong
    INVALID_LANGUAGE_CODE = 2,    // a subtag is unknown or not allowed where it stands
    ILLEGAL_SUBTAG_LENGTH = 3,    // a subtag is empty or longer than 8 characters
    ILLEGAL_SUBTAG = 4,           // no part of the grammar allows its length there
    ILLEGAL_CHARACTERS = 5,       // a subtag has a character other than a letter or digit
    PARSING_STATUS_COUNT = 6,
  };

  // The cache key: the conversion type, then the normalised tag.
  class CacheKey : public ShortString<15, false> {
   public:
    enum Type : char {
      FOLDED = '1',      // FromOther
      TRY = '2',         // TryFromOther
      NON_FOLDED = '3',  // FromOtherGeneral with DISTINGUISH_SYNONYMS
    };
    CacheKey(Type type, absl::string_view tag);
  };

  // What the parser found. Views point into the normalised tag or into
  // static table text.
  struct Extra {
    RegionCode region;
    bool has_region = false;
    std::vector<absl::string_view> variants;
    std::map<absl::string_view, absl::string_view> transform_options;
    std::map<absl::string_view, absl::string_view> options;  // empty value: the key alone
    absl::string_view private_use;
    std::optional<LanguageCode> transform_language;
  };

  // Made on first call, never destroyed.
  static const LanguageCodeConverter* GetSingleton();

  LanguageCodeConverter(const LanguageCodeConverter&) = delete;
  LanguageCodeConverter& operator=(const LanguageCodeConverter&) = delete;

  // The code's text.
  absl::string_view ToOther(const LanguageCode& code) const override;
  // The canonical code, or UNDEFINED() when the text is not a valid tag.
  LanguageCode FromOther(absl::string_view text) const override;
  CodeStatus GetStatusFromOther(absl::string_view text) const override;
  // DEPRECATED for pseudo-languages, NON_CANONICAL for deprecated language
  // subtags, else VALID.
  CodeStatus GetStatus(const LanguageCode& code) const override;
  LanguageCode GetUnknown() const override;
  ~LanguageCodeConverter() override;

  // FOLD_SYNONYMS: FromOther. DISTINGUISH_SYNONYMS: canonical, but
  // deprecated subtags stay ("he" stays he).
  virtual LanguageCode FromOtherGeneral(absl::string_view text,
                                        SynonymConversion conversion) const;
  // As FromOther, but when the tag fails after its language was recognised,
  // the code of what parsed ("en-abc" gives en).
  virtual LanguageCode TryFromOther(absl::string_view text) const;
  // ILL_FORMED for text that is not tag syntax, UNKNOWN for well-formed
  // text that is not a valid tag, else GetStatus of the code.
  virtual CodeStatus GetStatusFromOtherGeneral(absl::string_view text,
                                               SynonymConversion conversion) const;

  // Counted only while --languagecode_cache_counters is true.
  uint64_t GetNumCacheHits() const { return cache_hits_.load(std::memory_order_relaxed); }
  uint64_t GetNumCacheMisses() const { return cache_misses_.load(std::memory_order_relaxed); }

 private:
  friend class LanguageCodeConverterTestPeer;

  // Tags that answer without parsing: one map for FromOther, one for
  // TryFromOther. Keys view the static seed text or the owned codes.
  struct FrozenCache {
    std::vector<std::unique_ptr<LanguageCode>> owned;
    absl::flat_hash_map<absl::string_view, const LanguageCode*> folded;
    absl::flat_hash_map<absl::string_view, const LanguageCode*> try_map;
  };

  explicit LanguageCodeConverter(bool with_frozen_cache);

  LanguageCode FromOtherFolded(absl::string_view text, bool fail_on_error) const;
  LanguageCode FromOtherNonFolded(absl::string_view text) const;
  std::unique_ptr<LanguageCode> NormalizeParseCanonicalize(absl::string_view language_tag,
                                                           SynonymConversion conversion,
                                                           bool fail_on_error) const;
  void CalculateCanonicalized(absl::string_view normalized, const Extra& extra,
                              LanguageCode* code, absl::string_view language_text) const;
  void CreateFrozenCache();
  bool LookUpCache(const CacheKey& key, LanguageCode* code) const;
  void CountHit() const;
  void CountMiss() const;

  // The tag parser (language_tag_parser.cc). `extra`, `code` and
  // `language_text` may be null.
  ParsingStatus InternalParse(absl::string_view text, Extra* extra, LanguageCode* code,
                              absl::string_view* language_text,
                              SynonymConversion conversion) const;
  ParsingStatus ParseBaseLocale(absl::string_view base, Extra* extra, LanguageCode* code,
                                absl::string_view* language_text,
                                SynonymConversion conversion) const;
  size_t ParseTransforms(absl::string_view text, size_t start, Extra* extra,
                         ParsingStatus* status, SynonymConversion conversion) const;
  size_t ParseOptions(absl::string_view text, size_t start, Extra* extra,
                      ParsingStatus* status) const;
  size_t ParsePrivateUse(absl::string_view text, size_t start, Extra* extra,
                         ParsingStatus* status) const;
  ParsingStatus ParseOldCldrSyntaxExtensions(absl::string_view text, Extra* extra) const;
  static ParsingStatus GetSubtagStatus(absl::string_view subtag);

  const LanguageCode* root_;
  const LanguageCode* undefined_code_;
  absl::flat_hash_set<absl::string_view> pseudo_languages_;
  absl::flat_hash_map<absl::string_view, absl::string_view> grandfathered_tags_;
  absl::flat_hash_map<absl::string_view, absl::string_view> deprecated_languages_;
  absl::flat_hash_set<absl::string_view> registered_variants_;
  absl::flat_hash_map<absl::string_view, absl::flat_hash_set<absl::string_view>>
      macrolanguages_;
  const CanonicalRegionConverter* region_converter_;
  const ScriptCodeConverter* script_converter_;
  // Made before the frozen cache, so that canonicalising a seed could even
  // reach the process cache.
  util::cache::FlatConcurrentCache<CacheKey, LanguageCode> cache_;
  FrozenCache frozen_cache_;
  mutable std::atomic<uint64_t> cache_hits_{0};
  mutable std::atomic<uint64_t> cache_misses_{0};
};

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_LANGUAGE_CODE_CONVERTER_H_
