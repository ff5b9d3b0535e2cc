#include "translating/native_app/dictionary/invisible_marks.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/functional/function_ref.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "util/utf8/unicode/unilib.h"

namespace translating::native_app::mergeddict {
namespace {

// Invisible marks: the code points Unicode calls default-ignorable, which
// show as nothing of their own. Where one shapes the text beside it -- joins
// or keeps apart letters, styles an emoji, makes a flag, picks a letter's
// form, keeps combining marks apart, fills out a Hangul syllable, arranges
// shorthand or music -- it
// stays; anywhere else it is no part of a text's words: neither the routing
// rules, the engines, their pre-processing nor the romanizers are to see it,
// or a word beside it goes untranslated or lost. Those that only steer
// display (the direction marks, embeddings and isolates, the invisible
// operators, the soft hyphen) and the zero-width spaces and word joiner
// always go. Between two letters, a run of marks that all go reads as one
// zero-width space, which parts the words beside it as a space does where
// they say so (MarkPartsWords): dropped there, it would glue a word to the
// one before.
bool IsInvisibleMark(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

constexpr UChar32 kZeroWidthNonJoiner = 0x200C;
constexpr UChar32 kZeroWidthJoiner = 0x200D;
constexpr UChar32 kMongolianVowelSeparator = 0x180E;
constexpr UChar32 kCombiningKeycap = 0x20E3;
constexpr UChar32 kWavingBlackFlag = 0x1F3F4;
constexpr UChar32 kCancelTag = 0xE007F;
constexpr UChar32 kCombiningGraphemeJoiner = 0x034F;
constexpr UChar32 kHangulChoseongFiller = 0x115F;
constexpr UChar32 kHangulJungseongFiller = 0x1160;
constexpr UChar32 kHangulFiller = 0x3164;
constexpr UChar32 kHalfwidthHangulFiller = 0xFFA0;

bool IsEmojiStyleSelector(UChar32 c) { return c == 0xFE0E || c == 0xFE0F; }
bool IsVariationSelector(UChar32 c) {
  return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}
bool IsMongolianVariationSelector(UChar32 c) { return (c >= 0x180B && c <= 0x180D) || c == 0x180F; }
// The tags that spell an emoji tag sequence, ended by the cancel tag.
bool IsTagSpec(UChar32 c) { return c >= 0xE0020 && c < kCancelTag; }

// The scripts whose letters join: cursively (those with dual-joining
// letters: Arabic, Syriac, N'Ko, Mongolian...) or into conjuncts (those
// with a virama or an invisible stacker: Devanagari and the other Brahmic
// scripts, Myanmar, Khmer...), as ICU's character data tells them apart.
// Latin, Greek, Cyrillic, Hebrew, Thai, Han, kana and Hangul have neither.
bool IsJoiningScript(int32_t script) {
  static const std::bitset<USCRIPT_CODE_LIMIT>* const scripts = [] {
    auto* joining = new std::bitset<USCRIPT_CODE_LIMIT>;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeSet letters(
        u"[[:Joining_Type=Dual_Joining:][:Indic_Syllabic_Category=Virama:]"
        u"[:Indic_Syllabic_Category=Invisible_Stacker:]]",
        status);
    if (U_FAILURE(status)) {
      // Without the data every joiner goes, as in the scripts without joins.
      LOG(ERROR) << "No joining scripts: " << u_errorName(status);
      return joining;
    }
    for (int32_t range = 0; range < letters.getRangeCount(); ++range) {
      for (UChar32 c = letters.getRangeStart(range); c <= letters.getRangeEnd(range); ++c) {
        const UScriptCode script = uscript_getScript(c, &status);
        if (U_SUCCESS(status) && script != USCRIPT_COMMON && script != USCRIPT_INHERITED &&
            script < USCRIPT_CODE_LIMIT) {
          joining->set(script);
        }
      }
    }
    return joining;
  }();
  return script >= 0 && script < USCRIPT_CODE_LIMIT && scripts->test(script);
}

// Whether `c` is a letter or mark of a joining script. A character that
// several scripts share counts by each of them, as the Arabic tatweel and
// vowel signs do by Arabic.
bool IsJoiningLetter(UChar32 c) {
  if (c < 0 || (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) == 0) return false;
  UErrorCode status = U_ZERO_ERROR;
  UScriptCode scripts[USCRIPT_CODE_LIMIT];
  const int32_t count = uscript_getScriptExtensions(c, scripts, USCRIPT_CODE_LIMIT, &status);
  if (U_FAILURE(status)) return false;
  return std::any_of(scripts, scripts + count, IsJoiningScript);
}

// The Hangul letters of the older spelling by letters, and their halfwidth
// forms.
bool IsCompatibilityJamo(UChar32 c) { return c >= 0x3131 && c <= 0x318E && c != kHangulFiller; }
bool IsHalfwidthJamo(UChar32 c) { return c >= 0xFFA1 && c <= 0xFFDC; }

// Format controls of two notations: Duployan shorthand's overlaps and steps,
// and musical beams, ties, slurs and phrases.
bool IsShorthandFormatControl(UChar32 c) { return c >= 0x1BCA0 && c <= 0x1BCA3; }
bool IsMusicalFormatControl(UChar32 c) { return c >= 0x1D173 && c <= 0x1D17A; }
bool IsDuployan(UChar32 c) { return c >= 0 && uscript_hasScript(c, USCRIPT_DUPLOYAN); }
bool IsMusicalSymbol(UChar32 c) {
  return c >= 0 && ublock_getCode(c) == UBLOCK_MUSICAL_SYMBOLS;
}

bool IsLetterOrDigit(UChar32 c) {
  return c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool IsCombiningMark(UChar32 c) { return c >= 0 && (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

bool IsNumber(UChar32 c) { return c >= 0 && (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0; }

// The answers about words that one reading of a text keeps, at most; past
// them a word is asked again. Keys are at most two looked-up words long.
constexpr size_t kMaxRememberedWords = 16384;

// Letters, digits and the combining marks on them.
bool IsWordCharacter(UChar32 c) { return IsLetterOrDigit(c) || IsCombiningMark(c); }

// The word characters at the end of `text` (valid UTF-8); empty when there
// are more than kMaxLookedUpWordBytes of them.
absl::string_view TrailingWord(absl::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  size_t start = text.size();
  while (start > 0 && text.size() - start <= kMaxLookedUpWordBytes) {
    size_t previous = start;
    UChar32 c;
    U8_BACK_1_UNSAFE(bytes, previous);
    U8_GET_UNSAFE(bytes, previous, c);
    if (!IsWordCharacter(c)) break;
    start = previous;
  }
  if (text.size() - start > kMaxLookedUpWordBytes) return {};
  return text.substr(start);
}

// The word characters at the start of `text` (valid UTF-8) up to the next
// invisible mark, which some are (a variation selector, the grapheme
// joiner, a Hangul filler); empty when there are more than
// kMaxLookedUpWordBytes of them.
absl::string_view LeadingWord(absl::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  size_t end = 0;
  while (end < text.size() && end <= kMaxLookedUpWordBytes) {
    size_t next = end;
    UChar32 c;
    U8_NEXT_UNSAFE(bytes, next, c);
    if (IsInvisibleMark(c) || !IsWordCharacter(c)) break;
    end = next;
  }
  if (end > kMaxLookedUpWordBytes) return {};
  return text.substr(0, end);
}

// The word characters at the start of `text` (valid UTF-8) and those after
// them that only invisible marks keep apart, without the marks: the rest of
// a word that break hints cut. Empty when there are more than
// kMaxLookedUpWordBytes of them.
std::string RestOfWord(absl::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::string rest;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    UChar32 c;
    U8_NEXT_UNSAFE(bytes, i, c);
    if (IsInvisibleMark(c)) continue;
    if (!IsWordCharacter(c)) break;
    if (rest.size() + (i - start) > kMaxLookedUpWordBytes) return "";
    rest.append(text.data() + start, i - start);
  }
  return rest;
}

// Whether the letters on either side of a mark spell on one word of a script
// with case: both cased letters of one script and no capital after a small
// letter (mai|son, Ha|us, HA|US). A capital after a small letter (Das|Qwzx),
// a change of script, a digit or a script without case shows where a word
// may start.
bool SpellsOnOneWord(UChar32 last, UChar32 first) {
  if (last < 0 || first < 0 || !u_hasBinaryProperty(last, UCHAR_CASED) ||
      !u_hasBinaryProperty(first, UCHAR_CASED)) {
    return false;
  }
  if (u_hasBinaryProperty(last, UCHAR_LOWERCASE) && !u_hasBinaryProperty(first, UCHAR_LOWERCASE)) {
    return false;
  }
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(last, &status);
  return U_SUCCESS(status) && uscript_getScript(first, &status) == script && U_SUCCESS(status);
}

// An invisible mark inside a run of letters and digits that shapes nothing
// there is either a space that shows as nothing or a hint where a long word
// may break. `before` is the word before the mark, `next` the word after it
// up to the next mark, `rest` the rest of the run without its marks, and
// `last` and `first` the letters either side of the mark. The mark is a
// hint, and goes, where a joined form is a word the pair knows (Ha|us,
// G|u|ten) or neither side is (Qw|zx: the run is one word, copied whole).
// It parts two words the pair knows whose joined forms it does not
// (Das|Haus, дом|кошка). Where one side alone is known, what the pair does
// with the joined word decides. A pair that reads an unknown word by its
// pieces would translate the known start of the glued word and drop the
// rest, so the mark parts the run (Das|Qwzx, the|xyzzy, Paris|et,
// 東京|アイウ, hello|1): no word is lost. A pair that copies an unknown word
// whole, and knows many short words that a hint cuts out of a foreign one
// by chance (mai|son, Rat|haus), keeps the run one word where its letters
// spell on (SpellsOnOneWord) and parts it where case, script or a digit
// shows a word starting (The|Qwzx, cat|Mimi).
bool MarkPartsWords(absl::string_view before, absl::string_view next, absl::string_view rest,
                    UChar32 last, UChar32 first, UnknownWords unknown_words,
                    absl::FunctionRef<bool(absl::string_view)> knows_word) {
  if (before.empty() || next.empty()) return false;
  const bool knows_before = knows_word(before);
  const bool knows_next = knows_word(next);
  if (!knows_before && !knows_next) return false;
  if (knows_word(absl::StrCat(before, next))) return false;
  if (rest.size() > next.size() && knows_word(absl::StrCat(before, rest))) return false;
  if (knows_before && knows_next) return true;
  return unknown_words == UnknownWords::kReadByPieces || !SpellsOnOneWord(last, first);
}

bool HasHangulSyllableType(UChar32 c, UHangulSyllableType type) {
  return c >= 0 && u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE) == type;
}

bool IsMongolianLetter(UChar32 c) {
  return c >= 0 && (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0 &&
         uscript_hasScript(c, USCRIPT_MONGOLIAN);
}

// An emoji, or a skin-tone modifier that ends one, as a ZWJ sequence joins
// them.
bool IsEmoji(UChar32 c) {
  return c >= 0 && (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) ||
                    u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER));
}

// Where an invisible mark stands, once the marks that go are gone:
// `previous` is the character just before it (a mark that stays included),
// `base` the last character before it that is neither an invisible nor a
// combining mark, `after` the first character after its run of invisible
// marks (each U_SENTINEL at an end of the text), and `flag_tags` whether
// that run holds a whole emoji tag sequence after the black flag.
struct MarkSurroundings {
  UChar32 previous = U_SENTINEL;
  UChar32 base = U_SENTINEL;
  UChar32 after = U_SENTINEL;
  bool flag_tags = false;
};

// Whether the invisible mark `c` stays where `at` says it stands.
//
// A ZWNJ keeps apart two letters that would join, so it stays between two
// letters of joining scripts. A ZWJ shapes the letter before it (an Arabic
// letter's joined form, a Brahmic half form, a Malayalam chillu at a word's
// end), so it stays after a letter of a joining script, and between two
// emoji of a sequence. U+FE0E and U+FE0F style the emoji just before them
// (the digits, # and * only in a keycap, before U+20E3). A Mongolian free
// variation selector picks the form of the letter just before it; the vowel
// separator stands between a Mongolian letter and the final vowel it sets
// apart. The other variation selectors stay on a letter of a joining script
// (Myanmar, Phags-pa...), whose forms they pick; on anything else -- a Han
// ideograph, a Latin letter, a digit, a symbol -- they pick a glyph of the
// same character and go: dictionaries hold no such sequence, and inside a
// Han word one loses the word. Tags stay in a flag's tag sequence. The
// grapheme joiner stays before a combining mark, where it keeps the marks
// on either side of it from being reordered or fused. The Hangul choseong
// filler stays before a vowel jamo and the jungseong filler after an initial
// jamo, each filling out a syllable spelled in jamo; the Hangul filler and
// its halfwidth form stay beside a letter of their own kind, which they fill
// out into a syllable in the older spelling by letters. The format controls
// of shorthand and of music stay beside the notation they arrange.
bool KeepsMark(UChar32 c, const MarkSurroundings& at) {
  if (c == kZeroWidthNonJoiner) return IsJoiningLetter(at.base) && IsJoiningLetter(at.after);
  if (c == kZeroWidthJoiner) {
    return IsJoiningLetter(at.base) || (IsEmoji(at.base) && IsEmoji(at.after));
  }
  if (IsEmojiStyleSelector(c)) {
    return at.previous >= 0 && u_hasBinaryProperty(at.previous, UCHAR_EMOJI) &&
           (at.previous >= 0x80 || at.after == kCombiningKeycap);
  }
  if (IsVariationSelector(c)) return IsJoiningLetter(at.previous);
  if (IsMongolianVariationSelector(c)) return IsMongolianLetter(at.previous);
  if (c == kMongolianVowelSeparator) {
    return IsMongolianLetter(at.previous) && IsMongolianLetter(at.after);
  }
  if (IsTagSpec(c) || c == kCancelTag) return at.flag_tags;
  if (c == kCombiningGraphemeJoiner) return at.previous >= 0 && IsCombiningMark(at.after);
  if (c == kHangulChoseongFiller) return HasHangulSyllableType(at.after, U_HST_VOWEL_JAMO);
  if (c == kHangulJungseongFiller) {
    return HasHangulSyllableType(at.previous, U_HST_LEADING_JAMO);
  }
  if (c == kHangulFiller) return IsCompatibilityJamo(at.previous) || IsCompatibilityJamo(at.after);
  if (c == kHalfwidthHangulFiller) {
    return IsHalfwidthJamo(at.previous) || IsHalfwidthJamo(at.after);
  }
  if (IsShorthandFormatControl(c)) return IsDuployan(at.previous) || IsDuployan(at.after);
  if (IsMusicalFormatControl(c)) return IsMusicalSymbol(at.previous) || IsMusicalSymbol(at.after);
  return false;
}

// Whether the tags among `marks`, a run of invisible marks after
// `previous`, make an emoji tag sequence: the black flag, one tag or more,
// the cancel tag.
bool HoldsFlagTagSequence(UChar32 previous, const std::vector<UChar32>& marks) {
  if (previous != kWavingBlackFlag) return false;
  size_t tags = 0;
  bool ended = false;
  for (UChar32 c : marks) {
    if (ended && (IsTagSpec(c) || c == kCancelTag)) return false;
    if (IsTagSpec(c)) ++tags;
    if (c == kCancelTag) ended = true;
  }
  return ended && tags > 0;
}

// Whether a mark of `marks`, a run of invisible marks standing `at`, stays.
bool KeepsAnyMark(const std::vector<UChar32>& marks, const MarkSurroundings& at) {
  return std::any_of(marks.begin(), marks.end(),
                     [&](UChar32 mark) { return KeepsMark(mark, at); });
}
}  // namespace

std::string WithoutInvisibleMarks(absl::string_view text, UnknownWords unknown_words,
                                  absl::FunctionRef<bool(absl::string_view)> knows_word) {
  // Marks are dropped from valid UTF-8 only, so that removing them never
  // makes bytes that are not text look like text.
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }) ||
      !UniLib::IsStructurallyValid(text)) {
    return std::string(text);
  }
  // A text with marks between all its words asks about every word twice
  // and about its neighbours', and a question may run the pair's whole
  // pre-processing: each word is asked once.
  absl::flat_hash_map<std::string, bool> answers;
  const auto knows = [&](absl::string_view word) {
    if (const auto it = answers.find(word); it != answers.end()) return it->second;
    const bool known = knows_word(word);
    if (answers.size() < kMaxRememberedWords) answers.emplace(word, known);
    return known;
  };
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::string out;
  out.reserve(text.size());
  MarkSurroundings at;
  std::vector<UChar32> marks;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    UChar32 c;
    U8_NEXT_UNSAFE(bytes, i, c);
    if (!IsInvisibleMark(c)) {
      out.append(text.data() + start, i - start);
      at.previous = c;
      if ((U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK)) == 0) at.base = c;
      continue;
    }
    // The run of invisible marks from here, and what follows it.
    marks.assign(1, c);
    at.after = U_SENTINEL;
    while (i < text.size()) {
      size_t next = i;
      U8_NEXT_UNSAFE(bytes, next, c);
      if (!IsInvisibleMark(c)) {
        at.after = c;
        break;
      }
      marks.push_back(c);
      i = next;
    }
    at.flag_tags = HoldsFlagTagSequence(at.previous, marks);
    // A run of marks that all go reads as one zero-width space; one that
    // keeps a mark shapes the letters beside it, which are one word's.
    const bool between_words = IsLetterOrDigit(at.base) && IsLetterOrDigit(at.after) &&
                               !(IsNumber(at.base) && IsNumber(at.after));
    if (between_words && !KeepsAnyMark(marks, at) &&
        MarkPartsWords(TrailingWord(out), LeadingWord(text.substr(i)), RestOfWord(text.substr(i)),
                       at.base, at.after, unknown_words, knows)) {
      out += ' ';
      at.previous = at.base = ' ';
      continue;
    }
    for (UChar32 mark : marks) {
      if (!KeepsMark(mark, at)) continue;
      char encoded[U8_MAX_LENGTH];
      int32_t length = 0;
      U8_APPEND_UNSAFE(encoded, length, mark);
      out.append(encoded, length);
      at.previous = mark;
    }
  }
  return out;
}

}  // namespace translating::native_app::mergeddict
