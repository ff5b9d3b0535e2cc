// The canonical form of a BCP 47 language tag, as a 16-byte value.
//
//   LanguageCode code =
//       LanguageCodeConverter::GetSingleton()->FromOther("zh_hant_tw");
//   code.ToString();                  // "zh-Hant-TW"
//   code.written_language();          // zh-Hant
//   code.parent();                    // zh-Hant, then zh, then ROOT()
//   if (code == LanguageCode::UNDEFINED()) { /* not a usable code */ }
//
// Codes come from the canonicalising converter, from ROOT() and UNDEFINED()
// and from the accessors below. A plain code (language, script, region: at
// most 12 characters) lives inside the value; a code with variants,
// extensions or private use owns an out-of-line record with its text and
// the spans of those parts. Two codes are equal exactly when their texts
// are. Values carry no synchronisation.
#ifndef TOLVA_I18N_IDENTIFIERS_LANGUAGE_CODE_H_
#define TOLVA_I18N_IDENTIFIERS_LANGUAGE_CODE_H_

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/identifiers/region_code.h"
#include "i18n/identifiers/script_code.h"

namespace i18n_identifiers {

// Aligned like a pointer, so that the Extra pointer at its start is where
// leak checkers look for pointers (the size stays 16 bytes).
class alignas(8) LanguageCode {
 public:
  class ImmutableString;
  struct Extra;

  // An inline code whose text is `text` as it is (no parsing), without
  // language, script or region. `text` must be shorter than 13 characters.
  explicit LanguageCode(absl::string_view text);

  LanguageCode(const LanguageCode& other);
  LanguageCode(LanguageCode&& other) noexcept;
  LanguageCode& operator=(const LanguageCode& other);
  LanguageCode& operator=(LanguageCode&& other) noexcept;
  ~LanguageCode();

  // The canonical text; valid while this code lives unchanged.
  absl::string_view ToString() const;

  friend bool operator==(const LanguageCode& a, const LanguageCode& b) {
    return a.ToString() == b.ToString();
  }
  friend bool operator!=(const LanguageCode& a, const LanguageCode& b) { return !(a == b); }

  // NUM_SCRIPT_CODES when the code has no script subtag.
  ScriptCode script() const { return static_cast<ScriptCode>(script_); }
  bool has_script() const { return script_ != NUM_SCRIPT_CODES; }
  bool has_region() const { return region_length_ != 0; }

  // The language alone ("zh" for zh-Hant-TW).
  LanguageCode language_subtag() const;
  // The language and script ("zh-Hant" for zh-Hant-TW, "en" for en-US).
  LanguageCode written_language() const;
  // "ZZ" when the code has no region.
  RegionCode region_subtag() const;
  // Views into this code's text, in text order.
  std::vector<absl::string_view> variants() const;
  std::optional<LanguageCode> transform_language() const;
  // Key to value, views into this code's text; a key without a value maps
  // to an empty view.
  std::map<absl::string_view, absl::string_view> transform_options() const;
  std::map<absl::string_view, absl::string_view> options() const;
  // The text after "-x-", empty when there is none.
  absl::string_view private_use() const;
  // The code without its variants, else without its region, else without
  // its script; ROOT() after a bare language. Extensions are kept.
  LanguageCode parent() const;

  // The empty code, parent of every language.
  static const LanguageCode& ROOT();
  // "und": what conversions give for text that is not a usable code.
  static const LanguageCode& UNDEFINED();

 private:
  friend class LanguageCodeConverter;
  friend class LanguageCodeTestPeer;
  friend size_t EstimateMemoryOwned(const LanguageCode& language_code);

  // Inline text with its NUL, or the Extra pointer (at offset 0, copied in
  // and out with memcpy).
  struct Payload {
    char canonicalized[13];

    void SetInlineCanonicalized(absl::string_view text);
    void CopyInlineCanonicalized(const Payload& other) {
      std::memcpy(canonicalized, other.canonicalized, sizeof(canonicalized));
    }
    Extra* extra() const {
      Extra* p;
      std::memcpy(&p, canonicalized, sizeof(p));
      return p;
    }
    void set_extra(Extra* p) { std::memcpy(canonicalized, &p, sizeof(p)); }
  };

  LanguageCode(absl::string_view text, int language_length);
  Extra* extra() const { return out_of_line_ ? canonicalized_.extra() : nullptr; }
  void SetExtra(Extra* extra);
  void ReleaseExtra();
  void CopyFrom(const LanguageCode& other);
  void MoveFrom(LanguageCode& other);

  Payload canonicalized_;
  uint8_t language_length_ : 4;  // characters of the language subtag
  uint8_t parent_end_ : 4;       // length of the parent's base; 0: ROOT()
  uint8_t script_;               // ScriptCode, NUM_SCRIPT_CODES for none
  uint8_t region_begin_ : 4;     // offset of the region subtag
  uint8_t region_length_ : 3;    // 0 (no region), 2 or 3
  uint8_t out_of_line_ : 1;      // the payload holds an Extra
};

static_assert(sizeof(LanguageCode) == 16);

// Writes the code's text, or "nullptr" for a null pointer.
std::ostream& operator<<(std::ostream& os, const LanguageCode* code);
std::ostream& operator<<(std::ostream& os, const LanguageCode& code);

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_LANGUAGE_CODE_H_
