#include "translating/native_app/dictionary/mergeddicttrans.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <bitset>
#include <iterator>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/functional/function_ref.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/synchronization/blocking_counter.h"
#include "i18n/cjk/c2c/c2c_converter.h"
#include "nlp/nmt/data/language_codes.h"
#include "nlp/parlux/decode_out.h"
#include "nlp/parlux/decoder/offline_decoder_base.h"
#include "nlp/parlux/language_helpers.h"
#include "nlp/parlux/nmt_decoder/offline_batch_decoder_eigen.h"
#include "nlp/quend/translit/api/translit_model_factory.h"
#include "thread/thread_pool.h"
#include "translate/lib/sentence_splitter/sentence_splitter.h"
#include "translating/native_app/dictionary/lexicon_category.h"
#include "translating/native_app/dictionary/mergeddictencoding.h"
#include "translating/native_app/dictionary/mergeddictlookup.h"
#include "translating/native_app/dictionary/mergeddictstate.h"
#include "translating/offline/dictionary/dictionary.h"
#include "translating/offline/prepostprocessor/sign_parting.h"
#include "translating/offline/rapid_response/fallback_to_pb.h"
#include "translating/offline/rapid_response/nmt_rapid_response.h"
#include "translating/offline/rapid_response/stt_rapid_response.h"
#include "translating/offline/translator/api/translator.h"
#include "translating/offline/translator/base/translation_result.h"
#include "util/status/status_macros.h"
#include "util/utf8/grapheme_clusters.h"
#include "util/utf8/unicode/unilib.h"
#include "util/utf8/normalize_utf8.h"

namespace translating::native_app::mergeddict {
namespace {

using ::translating::offline::service::Source;

// The post-processed translation, or empty when post-processing failed
// (already logged).
std::string PostprocessOrEmpty(i18n::languages::Language target, absl::string_view source,
                               absl::string_view translation) {
  absl::StatusOr<std::string> out = OfflineDecoderBase::Postprocess(target, source, translation);
  return out.ok() ? *std::move(out) : std::string();
}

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

// A word beside a zero-width space longer than this is never looked up: no
// vocabulary holds it whole, and the bound keeps the work of a text linear.
constexpr size_t kMaxLookedUpWordBytes = 64;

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

namespace {

// Whether `text` holds a character that is neither white space nor an
// invisible control or format character (such as a zero-width space).
bool HasVisibleCharacter(absl::string_view text) {
  const int32_t size = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  for (int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    if (c < 0) return true;  // malformed bytes are something too
    const int8_t type = u_charType(c);
    if (!u_isUWhiteSpace(c) && type != U_CONTROL_CHAR && type != U_FORMAT_CHAR) return true;
  }
  return false;
}

// Every sentence with something in it must come back with a translation:
// an empty one means that its engine failed, and is never a success.
absl::Status CheckEverySentenceTranslated(absl::Span<const absl::string_view> sentences,
                                          absl::Span<const std::string> translations) {
  for (size_t i = 0; i < sentences.size(); ++i) {
    if (translations[i].empty() && HasVisibleCharacter(sentences[i])) {
      return absl::InternalError(absl::StrCat("Sentence #", i, " got no translation."));
    }
  }
  return absl::OkStatus();
}

std::vector<absl::string_view> SplitSentences(absl::string_view text,
                                              i18n::languages::Language language) {
  std::vector<absl::string_view> sentences;
  translate::sentence_splitter::SentenceSplitter::BreakTextWithStringPiece(text, language,
                                                                          &sentences);
  return sentences;
}

// The length of the line break or tab at the start of `text`, 0 when none.
size_t LineBreakLength(absl::string_view text) {
  if (text.empty()) return 0;
  if (absl::string_view("\n\r\t\v\f").find(text[0]) != absl::string_view::npos) return 1;
  for (absl::string_view mark : {"\u0085", "\u2028", "\u2029"}) {
    if (absl::StartsWith(text, mark)) return mark.size();
  }
  return 0;
}

// The engines see a text a group of sentences at a time, so that what
// pre-processing and decoding hold at once is bounded whatever the text's
// length (a pasted book, a run-on text without sentence marks).
constexpr size_t kSentenceGroupBytes = 32 * 1024;
// A sentence longer than this is translated in pieces: a run-on text would
// otherwise be one sentence as long as the text.
constexpr size_t kLongSentenceBytes = 8 * 1024;

// One text's sentences, line by line: line i holds the sentences
// [firsts[i], firsts[i + 1]) of the call's list. A long sentence's pieces
// follow one another; glued[k] says that sentence firsts[0] + k continues a
// word of the one before it, so that their translations join without a
// space.
struct LaidOutText {
  TextLines lines;
  std::vector<size_t> firsts;
  std::vector<bool> glued;
};

// The last white space of `text` that stands after something else: its start
// and end, or {0, 0} when there is none.
std::pair<size_t, size_t> LastWhiteSpace(absl::string_view text) {
  const int32_t size = static_cast<int32_t>(text.size());
  int32_t end = -1;
  for (int32_t at = size; at > 0;) {
    const int32_t next = at;
    UChar32 c;
    U8_PREV(text.data(), 0, at, c);
    const bool space = c >= 0 && u_isUWhiteSpace(c);
    if (space && end < 0) end = next;
    if (!space && end >= 0) return {static_cast<size_t>(next), static_cast<size_t>(end)};
  }
  return {0, 0};
}

// Appends `sentence` to `sentences`, in pieces of at most kLongSentenceBytes
// when it is longer: each cut at the last white space in reach (which
// goes), or in a word that long at the last grapheme cluster boundary in
// reach, or, inside a cluster that long, between code points; `glued` gets
// whether each piece continues a word.
void AppendSentencePieces(absl::string_view sentence, std::vector<absl::string_view>* sentences,
                          std::vector<bool>* glued) {
  bool continues_word = false;
  while (sentence.size() > kLongSentenceBytes) {
    const absl::string_view reach = sentence.substr(0, kLongSentenceBytes);
    const auto [space, after_space] = LastWhiteSpace(reach);
    size_t cut = space;
    size_t next = after_space;
    if (cut == 0) {
      // Boundaries inside the reach are boundaries of the sentence: each
      // has the character after it in view.
      const std::vector<size_t> clusters = utf8::GraphemeClusterBoundaries(reach);
      cut = clusters.size() > 2 ? clusters[clusters.size() - 2] : 0;
      if (cut == 0) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(sentence.data());
        int32_t at = static_cast<int32_t>(kLongSentenceBytes);
        U8_SET_CP_START(bytes, 0, at);
        cut = at > 0 ? static_cast<size_t>(at) : kLongSentenceBytes;
      }
      next = cut;
    }
    sentences->push_back(sentence.substr(0, cut));
    glued->push_back(continues_word);
    continues_word = next == cut;
    sentence.remove_prefix(next);
  }
  sentences->push_back(sentence);
  glued->push_back(continues_word);
}

// Appends the sentences of `text` to `sentences`, each line's on their own;
// without splitting, a line with something in it is one sentence.
LaidOutText AppendSentences(absl::string_view text, bool split_into_sentences,
                            i18n::languages::Language language,
                            std::vector<absl::string_view>* sentences) {
  LaidOutText laid_out{SplitLines(text), {}, {}};
  for (absl::string_view line : laid_out.lines.lines) {
    laid_out.firsts.push_back(sentences->size());
    if (split_into_sentences) {
      for (absl::string_view sentence : SplitSentences(line, language)) {
        AppendSentencePieces(sentence, sentences, &laid_out.glued);
      }
    } else if (!line.empty()) {
      AppendSentencePieces(line, sentences, &laid_out.glued);
    }
  }
  laid_out.firsts.push_back(sentences->size());
  return laid_out;
}

// Whether the translations of the two pieces of a word cut for its length
// join without a space: where both copied the source's characters at the
// cut, which gives back the word as written. A translation beside a copy
// ("東京" and "Tokyo") stands apart. Characters, not clusters, are compared:
// a copy may come back composed.
bool JoinsCutWord(absl::string_view source_before, absl::string_view source_after,
                  absl::string_view translation_before, absl::string_view translation_after) {
  if (source_before.empty() || source_after.empty()) return false;
  int32_t last = static_cast<int32_t>(source_before.size());
  U8_BACK_1(reinterpret_cast<const uint8_t*>(source_before.data()), 0, last);
  int32_t first = 0;
  U8_FWD_1(reinterpret_cast<const uint8_t*>(source_after.data()), first,
           static_cast<int32_t>(source_after.size()));
  return absl::EndsWith(translation_before, source_before.substr(last)) &&
         absl::StartsWith(translation_after, source_after.substr(0, first));
}

// The translations of one text: those of a line joined with one space (none
// inside a word cut for its length where both pieces are copies), and the
// text's own breaks between lines.
std::string JoinLines(const LaidOutText& text, absl::Span<const absl::string_view> sentences,
                      absl::Span<const std::string> translations) {
  std::string joined;
  for (size_t i = 0; i + 1 < text.firsts.size(); ++i) {
    for (size_t k = text.firsts[i]; k < text.firsts[i + 1]; ++k) {
      if (k > text.firsts[i] &&
          !(text.glued[k - text.firsts.front()] &&
            JoinsCutWord(sentences[k - 1], sentences[k], translations[k - 1], translations[k]))) {
        joined += ' ';
      }
      joined += translations[k];
    }
    if (i < text.lines.breaks.size()) absl::StrAppend(&joined, text.lines.breaks[i]);
  }
  return joined;
}

// TranslateSentences, a group of at most kSentenceGroupBytes (or one
// sentence) at a time; the lists are filled as one call would fill them.
absl::Status TranslateInGroups(const MergedDictState& state, const DecoderWorkerOption& option,
                               const std::vector<absl::string_view>& sentences,
                               std::vector<std::string>* before, std::vector<std::string>* after,
                               std::vector<ExecutionInfo>* infos) {
  before->clear();
  after->clear();
  infos->clear();
  std::vector<absl::string_view> group;
  std::vector<std::string> group_before;
  std::vector<std::string> group_after;
  std::vector<ExecutionInfo> group_infos;
  for (size_t first = 0; first < sentences.size();) {
    size_t end = first;
    size_t bytes = 0;
    while (end < sentences.size() &&
           (end == first || bytes + sentences[end].size() <= kSentenceGroupBytes)) {
      bytes += sentences[end++].size();
    }
    group.assign(sentences.begin() + first, sentences.begin() + end);
    const absl::Status status =
        TranslateSentences(state, option, group, &group_before, &group_after, &group_infos);
    if (!status.ok()) {
      return absl::Status(status.code(), absl::StrCat("In sentences #", first, " to #", end - 1,
                                                      ": ", status.message()));
    }
    std::move(group_before.begin(), group_before.end(), std::back_inserter(*before));
    std::move(group_after.begin(), group_after.end(), std::back_inserter(*after));
    std::move(group_infos.begin(), group_infos.end(), std::back_inserter(*infos));
    first = end;
  }
  return absl::OkStatus();
}

void ToTraditional(const MergedDictState& state, std::vector<std::string>* texts) {
  for (std::string& text : *texts) state.c2c_converter->ConvertString(&text, SC2TC);
}

// Phrase segments of types 12 and 13; n-gram segments of 14 and 15.
bool IsPhraseSegmentType(const GenericSegment* segment) {
  const uint32_t type = segment->header.segment;
  return type == kSegPhrasesLangA || type == kSegPhrasesLangB;
}
bool IsNgramSegmentType(const GenericSegment* segment) {
  const uint32_t type = segment->header.segment;
  return type == kSegNgramsLangA || type == kSegNgramsLangB;
}

// Reads one lexicon option of `count` words at *pos: target words up to a
// 0 after the first, then the categories the phrase is listed under.
void ReadLexiconOption(const MergedDictState& state, const uint32_t* stream, uint32_t* pos,
                       uint32_t w1, uint32_t count, bool traditional, Lexicon* lexicon) {
  std::string phrase;
  bool separator = false;
  bool converted = false;
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t v = GetFieldIncr(stream, pos, w1);
    if (j > 0 && v == 0) {
      separator = true;
      continue;
    }
    if (separator) {
      if (traditional && !converted) {
        CHECK(state.c2c_converter.has_value()) << "mergeddictstate.c2c_converter";
        state.c2c_converter->ConvertString(&phrase, SC2TC);
        converted = true;
      }
      lexicon->emplace(StripPos(TargNumToUTF8(state, v)), phrase);
      continue;
    }
    if (!phrase.empty()) phrase += ' ';
    phrase += TargNumToUTF8(state, v);
  }
}

// Whether the merged dictionary holds `word` as a source word.
bool DictionaryKnowsSourceWord(const MergedDictState& state, absl::string_view word) {
  std::vector<std::string> internal_tokens;
  std::vector<uint32_t> internal_ids;
  ConvertSourceToInternal(state, {std::string(word)}, &internal_tokens, &internal_ids);
  return internal_ids.front() != 0;
}

// `text` without its invisible marks, a mark between words read by whether
// the pair knows a word whole: a piece of its own in the neural source
// vocabulary, or a source word of the merged dictionary. Every path's text
// is read by this one question. A neural pair reads an unknown word by its
// pieces; the phrase-based path copies it whole.
std::string WithoutInvisibleMarksFor(const MergedDictState& state, absl::string_view text) {
  std::optional<std::pair<std::string, std::string>> languages;
  const UnknownWords unknown_words =
      state.offline_translator != nullptr || state.nmt_batch_decoder != nullptr
          ? UnknownWords::kReadByPieces
          : UnknownWords::kCopiedWhole;
  return WithoutInvisibleMarks(text, unknown_words, [&](absl::string_view word) {
    if (word.empty() || word.size() > kMaxLookedUpWordBytes) return false;
    if (state.offline_translator != nullptr) {
      if (!languages.has_value()) languages = OfflineTranslatorLanguages(state);
      if (state.offline_translator->KnowsSourceWord(languages->first, languages->second, word)) {
        return true;
      }
    }
    return DictionaryKnowsSourceWord(state, word);
  });
}

}  // namespace

// ---- Request and batch forms ----

TextLines SplitLines(absl::string_view text) {
  TextLines cut;
  size_t line_start = 0;
  for (size_t i = 0; i < text.size();) {
    if (LineBreakLength(text.substr(i)) == 0) {
      ++i;
      continue;
    }
    // The run of breaks and the spaces beside them.
    size_t start = i;
    while (start > line_start && text[start - 1] == ' ') --start;
    size_t end = i;
    while (end < text.size()) {
      const size_t n = text[end] == ' ' ? 1 : LineBreakLength(text.substr(end));
      if (n == 0) break;
      end += n;
    }
    cut.lines.push_back(text.substr(line_start, start - line_start));
    cut.breaks.push_back(text.substr(start, end - start));
    line_start = i = end;
  }
  cut.lines.push_back(text.substr(line_start));
  return cut;
}

absl::Status DoTranslate(const MergedDictState& mergeddictstate, absl::string_view src_lang_code,
                         absl::string_view trg_lang_code, absl::string_view text,
                         bool split_into_sentences, std::string* src_transliteration,
                         std::string* translation, std::string* trg_transliteration,
                         ExecutionInfo* execution_info, Lexicon* lexicon) {
  if (translation == nullptr) return absl::InvalidArgumentError("no translation to fill");
  const std::string unmarked = WithoutInvisibleMarksFor(mergeddictstate, text);
  text = unmarked;
  translation->clear();
  if (src_transliteration != nullptr) src_transliteration->clear();
  if (trg_transliteration != nullptr) trg_transliteration->clear();
  if (lexicon != nullptr) lexicon->clear();
  if (!IsValidDictionary(mergeddictstate)) {
    *translation = std::string(text);
    return absl::OkStatus();
  }
  if (text.empty() || !UniLib::IsStructurallyValid(text)) return absl::OkStatus();

  std::string converted;
  absl::string_view working = text;
  if (parlux::IsChinese(src_lang_code)) {
    CHECK(mergeddictstate.c2c_converter) << "mergeddictstate.c2c_converter";
    converted = std::string(text);
    mergeddictstate.c2c_converter->ConvertString(&converted, TC2SC);
    working = converted;
  }
  std::vector<absl::string_view> sentences;
  const LaidOutText laid_out =
      AppendSentences(working, split_into_sentences, mergeddictstate.src_language, &sentences);
  if (sentences.empty()) return absl::OkStatus();
  if (sentences.size() > 1) {
    VLOG(1) << "The original query is split into " << sentences.size() << " sentences.";
  }

  std::vector<std::string> before;
  std::vector<std::string> after;
  std::vector<ExecutionInfo> infos;
  RETURN_IF_ERROR(TranslateInGroups(mergeddictstate, DecoderWorkerOption(nullptr, 1), sentences,
                                    &before, &after, &infos));

  if (execution_info != nullptr) {
    execution_info->set_source(sentences.size() == 1 ? infos[0].source()
                                                     : Source::SOURCE_MULTIPLE_SENTENCES);
  }
  if (src_transliteration != nullptr && mergeddictstate.src_translit_model != nullptr) {
    *src_transliteration = PreprocessAndTransliterateWithTranslitModel(
        mergeddictstate, text, mergeddictstate.src_language, mergeddictstate.src_lang_code,
        *mergeddictstate.src_translit_model);
  }
  if (trg_transliteration != nullptr) {
    if (mergeddictstate.trg_translit_model != nullptr) {
      *trg_transliteration = PreprocessAndTransliterateWithTranslitModel(
          mergeddictstate, absl::StrJoin(after, " "), mergeddictstate.trg_language,
          mergeddictstate.trg_lang_code, *mergeddictstate.trg_translit_model);
    } else {
      TransliterateWithPhrases(mergeddictstate, text, before, trg_transliteration);
    }
  }
  if (parlux::IsChineseTraditional(trg_lang_code)) {
    CHECK(mergeddictstate.c2c_converter) << "mergeddictstate.c2c_converter";
    ToTraditional(mergeddictstate, &after);
  }
  *translation = JoinLines(laid_out, sentences, after);
  if (lexicon != nullptr && text.find(' ') == absl::string_view::npos) {
    if (mergeddictstate.offline_dictionary != nullptr) {
      *lexicon = GetLexiconFromOfflineDictionary(text, mergeddictstate);
    } else {
      GetLexicon(mergeddictstate, working, trg_lang_code, lexicon);
    }
  }
  return absl::OkStatus();
}

absl::Status DoTranslate(const MergedDictState& mergeddictstate, const DecoderWorkerOption& option,
                         absl::string_view src_lang_code, absl::string_view trg_lang_code,
                         bool split_into_sentences, const std::vector<absl::string_view>& inputs,
                         std::vector<std::string>* outputs) {
  CHECK(outputs != nullptr) << "outputs";
  outputs->clear();
  if (inputs.empty()) return absl::OkStatus();
  std::vector<std::string> unmarked;
  unmarked.reserve(inputs.size());
  for (absl::string_view input : inputs) {
    unmarked.push_back(WithoutInvisibleMarksFor(mergeddictstate, input));
  }
  if (parlux::IsChinese(src_lang_code)) {
    CHECK(mergeddictstate.c2c_converter) << "merged_dict_state.c2c_converter";
    for (std::string& text : unmarked) mergeddictstate.c2c_converter->ConvertString(&text, TC2SC);
  }
  const std::vector<absl::string_view> texts(unmarked.begin(), unmarked.end());
  std::vector<absl::string_view> sentences;
  std::vector<LaidOutText> laid_out;
  laid_out.reserve(texts.size());
  for (absl::string_view text : texts) {
    laid_out.push_back(AppendSentences(text, split_into_sentences, mergeddictstate.src_language,
                                       &sentences));
  }
  std::vector<std::string> before;
  std::vector<std::string> after;
  std::vector<ExecutionInfo> infos;
  RETURN_IF_ERROR(TranslateInGroups(mergeddictstate, option, sentences, &before, &after, &infos));
  if (parlux::IsChineseTraditional(trg_lang_code)) {
    CHECK(mergeddictstate.c2c_converter) << "merged_dict_state.c2c_converter";
    ToTraditional(mergeddictstate, &after);
  }
  for (const LaidOutText& text : laid_out) outputs->push_back(JoinLines(text, sentences, after));
  CHECK(outputs->size() == inputs.size()) << "outputs->size() == inputs.size()";
  return absl::OkStatus();
}

absl::Status TranslateSentences(const MergedDictState& merged_dict_state,
                                const DecoderWorkerOption& option,
                                const std::vector<absl::string_view>& sentences,
                                std::vector<std::string>* translations_before_postprocess,
                                std::vector<std::string>* translations_after_postprocess,
                                std::vector<ExecutionInfo>* execution_infos) {
  CHECK(translations_before_postprocess != nullptr) << "translations_before_postprocess";
  CHECK(translations_after_postprocess != nullptr) << "translations_after_postprocess";
  CHECK(execution_infos != nullptr) << "execution_infos";
  translations_before_postprocess->clear();
  translations_after_postprocess->clear();
  execution_infos->clear();
  if (sentences.empty()) return absl::OkStatus();
  const size_t n = sentences.size();
  translations_before_postprocess->resize(n);
  translations_after_postprocess->resize(n);
  execution_infos->resize(n);
  const MergedDictState& state = merged_dict_state;
  std::vector<int> pb_indices;

  const bool has_nmt = state.nmt_batch_decoder != nullptr || state.offline_translator != nullptr;
  if (!has_nmt) {
    CHECK(state.is_pbmt_supported) << "merged_dict_state.is_pbmt_supported";
    VLOG(1) << "The current system does not have NMT.";
    for (size_t i = 0; i < n; ++i) {
      VLOG(1) << "Sentence #" << i << ": " << sentences[i];
      if (TranslateOneSentenceSTT(state, sentences[i], &(*translations_before_postprocess)[i],
                                  &(*translations_after_postprocess)[i])) {
        (*execution_infos)[i].set_source(Source::SOURCE_STT);
        continue;
      }
      VLOG(1) << "To be translated by PBMT.";
      pb_indices.push_back(static_cast<int>(i));
    }
    for (int i : pb_indices) (*execution_infos)[i].set_source(Source::SOURCE_PBMT_PRIMARY);
    RETURN_IF_ERROR(TranslateSentencesPB(state, option, sentences, pb_indices,
                                         translations_before_postprocess,
                                         translations_after_postprocess));
    return CheckEverySentenceTranslated(sentences, *translations_after_postprocess);
  }

  const bool pb_usable = state.is_pbmt_supported;

  VLOG(1) << "The current system has NMT.";
  std::vector<int> nmt_indices;
  for (size_t i = 0; i < n; ++i) {
    const absl::string_view sentence = sentences[i];
    VLOG(1) << "Sentence #" << i << ": " << sentence;
    if (sentence == kTimestampQuery) {
      std::optional<std::string> stamp;
      if (state.nmt_batch_decoder != nullptr) {
        stamp = GetNmtDictTimestamp(state);
      } else if (state.offline_dictionary != nullptr) {
        absl::StatusOr<std::string> date = state.offline_dictionary->GetBuildDate();
        if (date.ok()) {
          stamp = *std::move(date);
        } else {
          LOG(ERROR) << date.status();
          stamp.emplace();
        }
      }
      if (stamp.has_value()) {
        (*translations_before_postprocess)[i] = *stamp;
        (*translations_after_postprocess)[i] = *stamp;
        VLOG(1) << "Time stamp: " << sentence << " -> " << *stamp;
        continue;
      }
      if (pb_usable) {
        VLOG(1) << "Time stamp (fallback to PB).";
        pb_indices.push_back(static_cast<int>(i));
        continue;
      }
    }
    if (TranslateOneSentenceSTT(state, sentence, &(*translations_before_postprocess)[i],
                                &(*translations_after_postprocess)[i])) {
      (*execution_infos)[i].set_source(Source::SOURCE_STT);
      continue;
    }
    if (pb_usable && state.fallback_to_pb != nullptr && state.fallback_to_pb->Match(sentence)) {
      VLOG(1) << "To fallback to PB.";
      pb_indices.push_back(static_cast<int>(i));
      continue;
    }
    VLOG(1) << "To be translated by NMT.";
    nmt_indices.push_back(static_cast<int>(i));
  }
  if (!pb_indices.empty()) {
    RETURN_IF_ERROR(TranslateSentencesPB(state, option, sentences, pb_indices,
                                         translations_before_postprocess,
                                         translations_after_postprocess));
    for (int i : pb_indices) (*execution_infos)[i].set_source(Source::SOURCE_PBMT_FALLBACK);
  }
  if (!nmt_indices.empty() && state.nmt_batch_decoder != nullptr) {
    RETURN_IF_ERROR(TranslateSentencesVNMTV1(state, option.thread_pool(), sentences, nmt_indices,
                                             translations_before_postprocess,
                                             translations_after_postprocess));
    for (int i : nmt_indices) (*execution_infos)[i].set_source(Source::SOURCE_JORRA);
  } else if (!nmt_indices.empty()) {
    CHECK(state.offline_translator != nullptr) << "merged_dict_state.offline_translator";
    RETURN_IF_ERROR(TranslateSentencesVNMTV2(state, sentences, nmt_indices,
                                             translations_before_postprocess,
                                             translations_after_postprocess));
    for (int i : nmt_indices) (*execution_infos)[i].set_source(Source::SOURCE_SARVIK);
  }
  return CheckEverySentenceTranslated(sentences, *translations_after_postprocess);
}

bool TranslateOneSentenceSTT(const MergedDictState& mergeddictstate, absl::string_view sentence,
                             std::string* translation_before_postprocess,
                             std::string* translation_after_postprocess) {
  CHECK(translation_before_postprocess != nullptr) << "translation_before_postprocess";
  CHECK(translation_after_postprocess != nullptr) << "translation_after_postprocess";
  const MergedDictState& state = mergeddictstate;
  std::string& before = *translation_before_postprocess;
  const std::string key = NormalizeUTF8::NormalizeForMatch(sentence);
  if (state.stt_rapid_response != nullptr &&
      state.stt_rapid_response->ApplyRules(
          PreprocessWithC2C(key, state.src_lang_code, state.c2c_converter), &before)) {
    VLOG(1) << "STT rapid response before postprocess: " << sentence << " -> " << before;
    *translation_after_postprocess = PostprocessOrEmpty(state.trg_language, sentence, before);
    return true;
  }
  if (state.offline_dictionary != nullptr) {
    absl::StatusOr<translating::offline::dictionary::Dictionary::LookupResult> result =
        state.offline_dictionary->Lookup(PreprocessWithC2C(
            key, state.offline_dictionary->GetSourceLanguage(), state.c2c_converter));
    if (!result.ok()) {
      LOG(ERROR) << result.status();
      return false;
    }
    const auto it = result->find("human_quality");
    if (it == result->end() || it->second.empty()) return false;
    before = it->second.front();
    VLOG(1) << "STT (from Dictionary) before postprocess: " << sentence << " -> " << before;
    *translation_after_postprocess = PostprocessOrEmpty(state.trg_language, sentence, before);
    return true;
  }
  if (GetSTT(state, key, &before)) {
    VLOG(1) << "STT before postprocess: " << sentence << " -> " << before;
    *translation_after_postprocess = PostprocessOrEmpty(state.trg_language, sentence, before);
    return true;
  }
  return false;
}

// ---- Sentence paths ----

absl::Status TranslateOneSentencePB(const MergedDictState& mergeddictstate,
                                    const ParluxDecoder& decoder, absl::string_view sentence,
                                    std::string* output) {
  CHECK(output != nullptr) << "output";
  const MergedDictState& state = mergeddictstate;
  const std::string dlc = parlux::GetDLCNameForParluxLang(state.src_lang_code);
  const bool per_character = state.decoder_options_version == 257
                                 ? parlux::IsUnsegmentedNoSegmenterLanguageCode(dlc)
                                 : parlux::IsUnsegmentedLanguageCode(dlc);
  std::string split;
  if (per_character) {
    split = MakePhraseCharPerWord(sentence);
    sentence = split;
  }
  ASSIGN_OR_RETURN(const std::vector<OfflineDecoderBase::Word> words,
                   OfflineDecoderBase::PreprocessWords(state.extended_preprocessor.get(),
                                                       decoder.GetOptions().src_lang,
                                                       decoder.GetModeOptions().preproc_todo,
                                                       sentence));
  VLOG(1) << "PBMT preproc: "
          << absl::StrJoin(words, " ", [](std::string* out, const OfflineDecoderBase::Word& word) {
               absl::StrAppend(out, word.surface);
             });
  ASSIGN_OR_RETURN(*output, DoTranslateWords(state, decoder, words));
  return absl::OkStatus();
}

absl::Status TranslateSentencesPB(const MergedDictState& mergeddictstate,
                                  const ParluxDecoder& decoder,
                                  const std::vector<absl::string_view>& sentences,
                                  const std::vector<int>& indices,
                                  std::vector<std::string>* outputs) {
  for (int i : indices) {
    VLOG(1) << "Sentence #" << i << ": " << sentences.at(i);
    RETURN_IF_ERROR(
        TranslateOneSentencePB(mergeddictstate, decoder, sentences.at(i), &outputs->at(i)));
    VLOG(1) << "PBMT trans: " << (*outputs)[i];
  }
  return absl::OkStatus();
}

absl::Status TranslateSentencesPBOneDecoder(const MergedDictState& mergeddictstate,
                                            const std::vector<absl::string_view>& sentences,
                                            const std::vector<int>& indices,
                                            std::vector<std::string>* outputs) {
  return TranslateSentencesPB(mergeddictstate, *mergeddictstate.pbmt_decoders[0], sentences,
                              indices, outputs);
}

std::vector<std::pair<size_t, size_t>> PBMTDecoderRuns(size_t count, int num_decoders) {
  CHECK(num_decoders > 1) << "num_pbmt_decoders > 1";
  const size_t n = static_cast<size_t>(num_decoders);
  const size_t batch = count / n;
  CHECK(batch >= 1) << "batch_size >= 1";
  const size_t extra = count - batch * n;
  std::vector<std::pair<size_t, size_t>> runs;
  size_t begin = 0;
  for (size_t k = 0; k < n; ++k) {
    const size_t end = begin + batch + (k < extra ? 1 : 0);
    if (k + 1 < n) {
      CHECK(end < count) << "end_idx < indices.size()";
    } else {
      CHECK(end == count) << "end_idx == indices.size()";
    }
    runs.emplace_back(begin, end);
    begin = end;
  }
  return runs;
}

absl::Status TranslateSentencesPBMultDecoders(const MergedDictState& mergeddictstate,
                                              const DecoderWorkerOption& option,
                                              const std::vector<absl::string_view>& sentences,
                                              absl::Span<const int> indices,
                                              std::vector<std::string>* outputs) {
  const int n = option.GetNumPBMTDecoders(static_cast<int>(indices.size()));
  const std::vector<std::pair<size_t, size_t>> runs = PBMTDecoderRuns(indices.size(), n);
  std::vector<absl::Status> statuses(n);  // one per decoder: no lock
  absl::BlockingCounter pending(n);
  for (int k = 0; k < n; ++k) {
    std::vector<int> slice(indices.begin() + runs[k].first, indices.begin() + runs[k].second);
    option.thread_pool()->Schedule([&mergeddictstate, &sentences, &pending, &statuses, outputs,
                                    k, slice = std::move(slice)]() {
      VLOG(2) << "PBMT decoder #" << k << " takes " << slice.size() << " sentences from #"
              << slice.front() << ".";
      statuses[k] = TranslateSentencesPB(mergeddictstate, *mergeddictstate.pbmt_decoders[k],
                                         sentences, slice, outputs);
      pending.DecrementCount();
    });
  }
  pending.Wait();
  for (const absl::Status& status : statuses) {
    RETURN_IF_ERROR(status);
  }
  return absl::OkStatus();
}

absl::Status TranslateSentencesPB(const MergedDictState& mergeddictstate,
                                  const DecoderWorkerOption& option,
                                  const std::vector<absl::string_view>& sentences,
                                  const std::vector<int>& indices,
                                  std::vector<std::string>* translations_before_postprocess,
                                  std::vector<std::string>* translations_after_postprocess) {
  CHECK(translations_before_postprocess != nullptr) << "translations_before_postprocess";
  CHECK(translations_after_postprocess != nullptr) << "translations_after_postprocess";
  if (indices.empty()) return absl::OkStatus();
  RETURN_IF_ERROR(option.GetNumPBMTDecoders(static_cast<int>(indices.size())) == 1
                      ? TranslateSentencesPB(mergeddictstate, *mergeddictstate.pbmt_decoders[0],
                                             sentences, indices, translations_before_postprocess)
                      : TranslateSentencesPBMultDecoders(mergeddictstate, option, sentences,
                                                         indices, translations_before_postprocess));
  for (int i : indices) {
    translations_after_postprocess->at(i) = PostprocessOrEmpty(
        mergeddictstate.trg_language, sentences[i], (*translations_before_postprocess)[i]);
  }
  return absl::OkStatus();
}

namespace {

std::string DecodeOutListing(const std::vector<std::string>& source_tokens,
                             const parlux::DecodeOut& out) {
  std::string text = absl::StrJoin(out.tokens, "\t");
  for (size_t s = 0; s < source_tokens.size(); ++s) {
    absl::StrAppend(&text, "\n", source_tokens[s]);
    if (s < out.align_prob.size()) absl::StrAppend(&text, "\t", absl::StrJoin(out.align_prob[s], "\t"));
  }
  return text;
}

}  // namespace

absl::Status TranslateSentencesVNMTV1(const MergedDictState& mergeddictstate, ThreadPool* pool,
                                      absl::Span<const absl::string_view> sentences,
                                      absl::Span<const int> indices,
                                      std::vector<std::string>* translations_before_postprocess,
                                      std::vector<std::string>* translations_after_postprocess) {
  CHECK(translations_before_postprocess != nullptr) << "translations_before_postprocess";
  CHECK(translations_after_postprocess != nullptr) << "translations_after_postprocess";
  if (indices.empty()) return absl::OkStatus();
  const MergedDictState& state = mergeddictstate;
  const auto language =
      static_cast<i18n::languages::Language>(state.nmt_decoder_options.src_lang());
  std::vector<std::string> inputs;
  for (int i : indices) {
    ASSIGN_OR_RETURN(std::string input,
                     OfflineDecoderBase::Preprocess(state.extended_preprocessor.get(), language,
                                                    state.nmt_decoder_options.preproc_todo(),
                                                    sentences.at(i)));
    inputs.push_back(std::move(input));
  }
  std::vector<std::unique_ptr<parlux::DecodeOut>> outs;
  state.nmt_batch_decoder->Decode(inputs, pool, &outs);
  CHECK(outs.size() == inputs.size()) << "decode_outs.size() == processed_inputs.size()";
  for (size_t k = 0; k < inputs.size(); ++k) {
    const int i = indices[k];
    VLOG(1) << "Sentence #" << i << ": " << sentences[i];
    VLOG(1) << "NMT preproc: " << inputs[k];
    const std::vector<std::string> source_tokens =
        absl::StrSplit(inputs[k], ' ', absl::SkipEmpty());
    std::vector<std::string> merged_source;
    parlux::DecodeOut merged;
    RETURN_IF_ERROR(OfflineDecoderBase::UndoWPMSegmentWithAlign(source_tokens, *outs[k],
                                                                &merged_source, &merged));
    VLOG(1) << "NMT decoder output: \n" << DecodeOutListing(merged_source, merged);
    if (state.nmt_rapid_response != nullptr &&
        state.nmt_rapid_response->ApplyRules(merged_source, &merged)) {
      VLOG(1) << "NMT rapid response applied: \n" << DecodeOutListing(merged_source, merged);
    }
    std::string& before = translations_before_postprocess->at(i);
    before = absl::StrJoin(merged.tokens, " ");
    if (before.empty()) {
      VLOG(1) << "NMT output is empty. Copy the source.";
      before = OfflineDecoderBase::UndoWPMSegment(inputs[k]);
    }
    VLOG(1) << "NMT trans before postprocess: " << before;
    translations_after_postprocess->at(i) =
        PostprocessOrEmpty(state.trg_language, sentences[i], before);
    VLOG(1) << "NMT trans after postprocess: " << (*translations_after_postprocess)[i];
  }
  return absl::OkStatus();
}

std::pair<std::string, std::string> OfflineTranslatorLanguages(
    const MergedDictState& mergeddictstate) {
  std::string source = nlp::nmt::data::NormalizeLanguageCode(mergeddictstate.src_lang_code);
  std::string target = nlp::nmt::data::NormalizeLanguageCode(mergeddictstate.trg_lang_code);
  if ((source == "zh-Hant" || target == "zh-Hant") &&
      !mergeddictstate.offline_translator->IsLanguagePairSupported(source, target)) {
    if (source == "zh-Hant") source = "zh";
    if (target == "zh-Hant") target = "zh";
  }
  return {source, target};
}

absl::Status TranslateSentencesVNMTV2(const MergedDictState& mergeddictstate,
                                      absl::Span<const absl::string_view> sentences,
                                      absl::Span<const int> indices,
                                      std::vector<std::string>* translations_before_postprocess,
                                      std::vector<std::string>* translations_after_postprocess) {
  CHECK(translations_before_postprocess != nullptr) << "translations_before_postprocess";
  CHECK(translations_after_postprocess != nullptr) << "translations_after_postprocess";
  if (indices.empty()) return absl::OkStatus();
  const MergedDictState& state = mergeddictstate;
  std::vector<absl::string_view> selected;
  selected.reserve(indices.size());
  for (int i : indices) selected.push_back(sentences.at(i));
  const auto [source, target] = OfflineTranslatorLanguages(state);
  ASSIGN_OR_RETURN(const std::vector<translating::offline::translator::base::TranslationResult>
                       results,
                   state.offline_translator->Translate(source, target, selected));
  if (results.size() != indices.size()) {
    return absl::InternalError(absl::StrCat("The offline translator returned ", results.size(),
                                            " results for ", indices.size(), " sentences."));
  }
  const size_t count = indices.size();
  for (size_t k = 0; k < count; ++k) {
    const int i = indices[k];
    const auto& result = results[k];
    std::string& before = translations_before_postprocess->at(i);
    std::string& after = translations_after_postprocess->at(i);
    for (const auto& instance : result.instances) {
      if (!before.empty()) before += ' ';
      before += instance.translation;
    }
    after = result.full_translation;
    if (after.empty()) {
      // Words the model does not know (an unknown piece whose attention
      // points nowhere) pass through, as with the legacy decoder.
      VLOG(1) << "NMT output is empty. Copy the source.";
      before = after = std::string(sentences[i]);
    }
  }
  if (VLOG_IS_ON(1)) {
    for (size_t k = 0; k < count; ++k) {
      VLOG(1) << "Sentence #" << indices[k] << ": " << sentences[indices[k]];
      VLOG(1) << results[k].DebugString();
    }
  }
  return absl::OkStatus();
}

// ---- Phrase decoding ----

namespace {

// `words` with each word a sign is written against ("-house", "#house")
// parted from it where the dictionary knows the word and not the two
// together (prepostprocessor::SignPartings), each part written against the
// one before.
std::vector<OfflineDecoderBase::Word> WordsWithSignsParted(
    const MergedDictState& state, absl::Span<const OfflineDecoderBase::Word> words) {
  const auto knows = [&state](absl::string_view word) {
    return DictionaryKnowsSourceWord(state, word);
  };
  std::vector<OfflineDecoderBase::Word> out;
  out.reserve(words.size());
  for (const OfflineDecoderBase::Word& word : words) {
    const std::string& surface = word.surface;
    std::vector<size_t> cuts;
    const bool may_hold_sign = std::any_of(surface.begin(), surface.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x80 || absl::ascii_ispunct(c);
    });
    if (may_hold_sign && !knows(surface)) {
      const std::vector<translating::offline::prepostprocessor::ReadPiece> whole = {
          {0, surface.size(), false}};
      cuts = translating::offline::prepostprocessor::SignPartings(
          surface, whole, [&knows](absl::string_view part) {
            return std::vector<translating::offline::prepostprocessor::ReadPiece>{
                {0, part.size(), knows(part)}};
          });
    }
    // The written form is cut alike where it spells the surface byte for
    // byte but for case.
    const bool same_bytes = word.written.size() == surface.size();
    size_t from = 0;
    for (size_t k = 0; k <= cuts.size(); ++k) {
      const size_t to = k < cuts.size() ? cuts[k] : surface.size();
      OfflineDecoderBase::Word& part = out.emplace_back();
      part.surface = surface.substr(from, to - from);
      part.written = same_bytes ? word.written.substr(from, to - from) : part.surface;
      part.joined = k == 0 ? word.joined : true;
      from = to;
    }
  }
  return out;
}

}  // namespace

void BuildPhraseDecoderInput(const MergedDictState& mergeddictstate,
                             absl::Span<const std::string> tokens,
                             std::vector<std::string>* internal_tokens,
                             std::vector<std::pair<int, absl::string_view>>* words,
                             ParluxDecoder::PhraseTable* phrases) {
  std::vector<uint32_t> ids;
  ConvertSourceToInternal(mergeddictstate, tokens, internal_tokens, &ids);
  words->clear();
  for (size_t i = 0; i < internal_tokens->size(); ++i) {
    words->emplace_back(static_cast<int>(i), (*internal_tokens)[i]);
  }
  phrases->clear();
  TextTranslatePiece(mergeddictstate, ids, phrases);
}

absl::Status DoTranslate(const MergedDictState& mergeddictstate, const ParluxDecoder& decoder,
                         absl::Span<const std::string> internal_tokens,
                         const std::vector<uint32_t>& internal_ids,
                         std::vector<TranslationEntry>* translation, bool passthrough,
                         const std::vector<bool>& joined) {
  CHECK(translation != nullptr) << "translation != nullptr";
  translation->clear();
  std::vector<std::pair<int, absl::string_view>> words;
  for (size_t i = 0; i < internal_tokens.size(); ++i) {
    words.emplace_back(static_cast<int>(i), internal_tokens[i]);
  }
  ParluxDecoder::PhraseTable phrases;
  TextTranslatePiece(mergeddictstate, internal_ids, &phrases);
  if (VLOG_IS_ON(2)) {
    VLOG(2) << "before: input sentence";
    for (size_t j = 0; j < words.size(); ++j) {
      VLOG(2) << absl::StrFormat("[%u] input <%d, %s>\n", static_cast<unsigned>(j),
                                 words[j].first, words[j].second);
    }
    VLOG(2) << "  Decode2()";
  }
  ASSIGN_OR_RETURN(*translation, decoder.Decode2(words, phrases, passthrough, joined));
  if (VLOG_IS_ON(2)) {
    for (size_t j = 0; j < translation->size(); ++j) {
      const TranslationEntry& e = (*translation)[j];
      VLOG(2) << absl::StrFormat("[%u] result src[%d,%d] => %s", static_cast<unsigned>(j),
                                 e.start, e.length, e.text);
    }
  }
  return absl::OkStatus();
}

absl::StatusOr<std::vector<TranslationEntry>> DoTranslateStringVecAndGetTranslationEntries(
    const MergedDictState& mergeddictstate, const ParluxDecoder& decoder,
    absl::Span<const std::string> tokens) {
  std::vector<std::string> internal_tokens;
  std::vector<uint32_t> internal_ids;
  ConvertSourceToInternal(mergeddictstate, tokens, &internal_tokens, &internal_ids);
  std::vector<TranslationEntry> entries;
  RETURN_IF_ERROR(
      DoTranslate(mergeddictstate, decoder, internal_tokens, internal_ids, &entries, false));
  return entries;
}

absl::StatusOr<std::string> DoTranslateStringVec(const MergedDictState& mergeddictstate,
                                                 const ParluxDecoder& decoder,
                                                 absl::Span<const std::string> tokens) {
  std::vector<OfflineDecoderBase::Word> words;
  words.reserve(tokens.size());
  for (const std::string& token : tokens) words.push_back({token, token, false});
  return DoTranslateWords(mergeddictstate, decoder, words);
}

absl::StatusOr<std::string> DoTranslateWords(const MergedDictState& mergeddictstate,
                                             const ParluxDecoder& decoder,
                                             absl::Span<const OfflineDecoderBase::Word> written) {
  const std::vector<OfflineDecoderBase::Word> words =
      WordsWithSignsParted(mergeddictstate, written);
  std::vector<std::string> tokens;
  std::vector<bool> joined;
  tokens.reserve(words.size());
  joined.reserve(words.size());
  for (const OfflineDecoderBase::Word& word : words) {
    tokens.push_back(word.surface);
    joined.push_back(word.joined);
  }
  std::vector<std::string> internal_tokens;
  std::vector<uint32_t> internal_ids;
  ConvertSourceToInternal(mergeddictstate, tokens, &internal_tokens, &internal_ids);
  std::vector<TranslationEntry> entries;
  RETURN_IF_ERROR(DoTranslate(mergeddictstate, decoder, internal_tokens, internal_ids, &entries,
                              false, joined));
  std::string out;
  const TranslationEntry* previous = nullptr;
  for (const TranslationEntry& entry : entries) {
    const size_t start = static_cast<size_t>(entry.start);
    const bool known = start < words.size();
    const bool copied = known && entry.length == 1 && internal_ids[start] == 0 &&
                        entry.text == internal_tokens[start];
    const bool against_previous = known && previous != nullptr && words[start].joined &&
                                  entry.start == previous->start + previous->length;
    if (previous != nullptr && !against_previous) out += ' ';
    out += copied ? words[start].written : entry.text;
    previous = &entry;
  }
  return out;
}

// ---- Transliteration ----

std::string GetTransliteration(const MergedDictState& mergeddictstate, absl::string_view text) {
  static constexpr char kSeparators[] = " !\"#$%&()*+,-./@:;<=>?[\\]^_{|}~";
  std::string out;
  for (absl::string_view piece :
       absl::StrSplit(text, absl::ByAnyChar(kSeparators), absl::SkipEmpty())) {
    const uint32_t code = LookupTranslit(mergeddictstate, LookupTargUTF8(mergeddictstate, piece));
    if (code == 0) continue;
    if (!out.empty()) out += ' ';
    out += TranslitToUTF8(mergeddictstate, code);
  }
  return out;
}

void TransliterateWithPhrases(const MergedDictState& mergeddictstate, absl::string_view,
                              absl::Span<const std::string> phrases, std::string* output) {
  if (mergeddictstate.translit_segments.empty() || phrases.empty()) return;
  for (const std::string& phrase : phrases) {
    if (!output->empty()) *output += ' ';
    *output += GetTransliteration(mergeddictstate, phrase);
  }
}

std::string PreprocessAndTransliterateWithTranslitModel(
    const MergedDictState& mergeddictstate, absl::string_view text,
    i18n::languages::Language language, absl::string_view lang_code,
    const translit::api::TranslitModel& model) {
  std::string copy(text);
  if (parlux::IsChinese(lang_code)) {
    CHECK(mergeddictstate.c2c_converter.has_value())
        << "mergeddictstate.c2c_converter.has_value()";
    mergeddictstate.c2c_converter->ConvertString(&copy, TC2SC);
  }
  absl::StatusOr<std::string> preprocessed = OfflineDecoderBase::Preprocess(
      mergeddictstate.extended_preprocessor.get(), language, "upp", copy);
  if (!preprocessed.ok()) return "";  // logged
  std::string out;
  for (absl::string_view piece : absl::StrSplit(*preprocessed, absl::ByAnyChar(" \t"))) {
    if (!out.empty()) out += ' ';
    out += model.GetTransliteration(piece);
  }
  return out;
}

// ---- Lexicon ----

Lexicon GetLexiconFromOfflineDictionary(absl::string_view text,
                                        const MergedDictState& mergeddictstate) {
  Lexicon lexicon;
  const auto& dictionary = *mergeddictstate.offline_dictionary;
  absl::StatusOr<translating::offline::dictionary::Dictionary::LookupResult> result =
      dictionary.Lookup(
          PreprocessWithC2C(text, dictionary.GetSourceLanguage(), mergeddictstate.c2c_converter));
  if (!result.ok()) {
    LOG(ERROR) << result.status();
    return lexicon;
  }
  for (const auto& [category, translations] : *result) {
    if (category == "human_quality") continue;
    for (const std::string& translation : translations) lexicon.emplace(category, translation);
  }
  return lexicon;
}

uint32_t GetNgramDefault(const GenericSegment* ngram_segment, uint32_t number) {
  GenericSegmentAnchor anchor;
  GenericSegToAnchor(ngram_segment, &anchor);
  const std::optional<SideTableEntry> entry = SeekToNum(&anchor, number);
  if (!entry) return 0;
  uint32_t w0, w1, w2, w3, w4, w5;
  UnpackBitWidths(anchor.bitwidths, &w0, &w1, &w2, &w3, &w4, &w5);
  const uint64_t start = ItemBitStart(*entry, number) + w0;
  if (start >= anchor.data[0]) return 0;
  uint32_t pos = static_cast<uint32_t>(start);
  return GetFieldIncr(anchor.data, &pos, w1 + w2);
}

void GetLexicon(const MergedDictState& mergeddictstate, absl::string_view text,
                absl::string_view trg_lang_code, Lexicon* lexicon) {
  lexicon->clear();
  const MergedDictState& state = mergeddictstate;
  const bool traditional = parlux::IsChineseTraditional(trg_lang_code);
  if (state.src_encoding == nullptr) return;
  const uint32_t source = LookupSrc(state, UTF8ToInternal(*state.src_encoding, text));
  if (source < 2) return;
  uint32_t n = GetTransTarget(state, source) & 0x7FFFFF;
  const GenericSegment* segment = FindContainingSegment(state.trg_definition_segments, n);
  // N-gram nodes lead to their default translation; a bounded walk, since
  // package bytes could make the defaults a cycle.
  for (int hops = 0; segment != nullptr && IsNgramSegmentType(segment); ++hops) {
    if (hops == 64) return;
    n = GetNgramDefault(segment, n) & 0x7FFFFF;
    segment = FindContainingSegment(state.trg_definition_segments, n);
  }
  if (segment == nullptr || !IsPhraseSegmentType(segment)) return;
  GenericSegmentAnchor anchor;
  GenericSegToAnchor(segment, &anchor);
  const std::optional<SideTableEntry> entry = SeekToNum(&anchor, n);
  if (!entry) return;
  uint32_t w0, w1, w2, w3, w4, w5;
  UnpackBitWidths(anchor.bitwidths, &w0, &w1, &w2, &w3, &w4, &w5);
  const uint32_t* stream = anchor.data;
  const uint64_t bits = stream[0];
  const uint64_t start = ItemBitStart(*entry, n);
  if (start >= bits) return;
  uint32_t p = static_cast<uint32_t>(start);
  const uint32_t e = entry->ex;
  if (e != 0) {
    const uint32_t m = e >> 8;
    if (e < 256) return;
    // Word counts exist for four options only; the rest are not read.
    const uint32_t options = std::min<uint32_t>(std::max<uint32_t>(m, 1), 4);
    if (e >= 512) {
      const uint64_t skipped = p + uint64_t{options - 1} * w3;
      if (skipped >= bits) return;
      p = static_cast<uint32_t>(skipped);
    }
    for (uint32_t k = 0; k < options; ++k) {
      ReadLexiconOption(state, stream, &p, w1, ((e >> (2 * k)) & 3) + 1, traditional, lexicon);
    }
    return;
  }
  const uint64_t end = std::min<uint64_t>(start + entry->wid, bits);
  while (true) {
    const uint32_t before = p;
    uint32_t c = GetFieldIncr(stream, &p, w4);
    // An option's words lie inside the phrase.
    const uint64_t left = p < end ? end - p : 0;
    c = static_cast<uint32_t>(std::min<uint64_t>(c, w1 == 0 ? 0 : left / w1));
    ReadLexiconOption(state, stream, &p, w1, c, traditional, lexicon);
    if (p >= end) break;
    GetFieldIncr(stream, &p, w3);
    if (p == before) break;  // a pass that reads no bits would never end
  }
}

}  // namespace translating::native_app::mergeddict
