// Small text utilities of the Japanese tokenizer and its dictionary: UTF-8
// and UCS-4 conversion, a code-point iterator, case changes, script types,
// width and kana conversions, CSV splitting, escaping and pseudo-random
// numbers.
//
//   Util::GetScriptType("カー");             // KATAKANA
//   std::string out;
//   Util::HiraganaToKatakana("かな", &out);  // "カナ"
#ifndef I18N_CJK_JA_I18N_KENRO_BASE_UTIL_H_
#define I18N_CJK_JA_I18N_KENRO_BASE_UTIL_H_

#include <cstddef>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace i18n_kenro {

class Util {
 public:
  enum ScriptType {
    SCRIPT_OTHER = 0,
    KATAKANA = 1,
    HIRAGANA = 2,
    KANJI = 3,
    NUMBER = 4,
    ALPHABET = 5,
    EMOJI = 6,
  };

  // Decodes the first (last) character of `s` with the tree's UTF-8 codec:
  // false for an over-long, cut-off or five- or six-byte form, a surrogate
  // or a value above U+10FFFF.
  static bool SplitFirstChar32(absl::string_view s, int* c, absl::string_view* rest);
  static bool SplitLastChar32(absl::string_view s, absl::string_view* rest, int* c);

  // The first character of [begin, end) and its length; 0 and length 0 when
  // it does not decode.
  static int UTF8ToUCS4(const char* begin, const char* end, size_t* mblen);
  // Writes 1 to 4 bytes and a NUL (`out` holds 5); 0, a surrogate or a
  // value above U+10FFFF writes nothing.
  static size_t UCS4ToUTF8(int c, char* out);
  static void UCS4ToUTF8(int c, std::string* out);
  static void UCS4ToUTF8Append(int c, std::string* out);

  // The length its lead byte announces: 1, 2, 3 or 4.
  static int OneCharLen(const char* p);
  // Characters of the `length` bytes at `s`; a last one cut short counts.
  static size_t CharsLen(const char* s, size_t length);
  // Appends each character of `s` as its own text; a last character cut
  // short becomes a shorter piece.
  static void SplitStringToUtf8Chars(absl::string_view s, std::vector<std::string>* out);

  static void LowerString(std::string* s);
  static void UpperString(std::string* s);
  static void CapitalizeString(std::string* s);
  static bool IsLowerAscii(absl::string_view s);
  static bool IsUpperAscii(absl::string_view s);

  static ScriptType GetScriptType(int c);
  static ScriptType GetScriptType(absl::string_view text);
  static bool IsScriptType(absl::string_view text, ScriptType type);
  static bool ContainsScriptType(absl::string_view text, ScriptType type);

  static void HalfWidthAsciiToFullWidthAscii(absl::string_view input, std::string* output);
  static void FullWidthAsciiToHalfWidthAscii(absl::string_view input, std::string* output);
  static void HalfWidthKatakanaToFullWidthKatakana(absl::string_view input, std::string* output);
  static void FullWidthKatakanaToHalfWidthKatakana(absl::string_view input, std::string* output);
  static void HiraganaToKatakana(absl::string_view input, std::string* output);
  static void KatakanaToHiragana(absl::string_view input, std::string* output);
  static void NormalizeVoicedSoundMark(absl::string_view input, std::string* output);
  static void FullWidthToHalfWidth(absl::string_view input, std::string* output);
  static void HalfWidthToFullWidth(absl::string_view input, std::string* output);

  static void SplitCSV(absl::string_view line, std::vector<std::string>* fields);
  static void StripWhiteSpaces(absl::string_view s, std::string* out);
  // Every byte as "\x" and two upper-case hexadecimal digits.
  static void Escape(absl::string_view s, std::string* out);
  static std::string Escape(absl::string_view s);
  // Removes every trailing CR and LF; true when something was removed.
  static bool ChopReturns(std::string* s);

  // The C library's generator, shared by the process and not synchronised.
  static int Random(int size);
  static void SetRandomSeed(unsigned seed);
  static void GetRandomSequence(char* buffer, size_t length);
};

class NumberUtil {
 public:
  // The base-10 value, or 0 when the text does not convert.
  static int SimpleAtoi(absl::string_view s);
  static bool IsDecimalInteger(absl::string_view s);
  // ASCII or full-width digits only; false for an empty text.
  static bool IsArabicNumber(absl::string_view s);
};

// Walks the code points of a text; Done() once it is used up or a character
// does not decode.
class ConstChar32Iterator {
 public:
  explicit ConstChar32Iterator(absl::string_view s);
  int Get() const { return current_; }
  void Next();
  bool Done() const { return done_; }

 private:
  absl::string_view rest_;
  int current_ = 0;
  bool done_ = false;
};

}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_BASE_UTIL_H_
