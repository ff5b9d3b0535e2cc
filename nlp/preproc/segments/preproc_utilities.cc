/*
 * Reads text out of annotated segments in raw, tokenized, surface and trimmed forms, and builds,
 * checks and merges such segments. The readers rest on two annotations: the USER_INPUT text of a
 * segment and the byte offsets each ordinary token holds into that text. The list and view
 * overloads reduce their input to plain segment pointers and share a few joining helpers. When
 * building, text is optionally sanitized, then split and stored; merging has to shift token
 * offsets as the raw texts are concatenated. A static table of language and script pairs is
 * indexed in both directions on first use.
 */
#include "nlp/preproc/segments/preproc_utilities.h"

#include <map>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
#include "nlp/common/languages.h"
#include "nlp/preproc/segments/problematic_characters.h"
#include "nlp/preproc/segments/segment_debug_string.h"
#include "util/status/status_builder.h"
#include "util/utf8/unicode/lead_byte.h"
#include "util/utf8/unicode/unilib.h"
#include "util/utf8/normalize_utf8.h"

namespace nlp {

// clang-format off
#define LSP(language, script) {i18n::languages::language, UScript_##script}
// One language may stand under several scripts, and one script under many languages: SERBIAN
// appears with both Latin and Cyrillic. GetLanguageScriptTables copies the pairs into sets, so
// neither their order nor a repeated pair changes what the two lookup methods return.
const LanguageScriptPair kLanguageScriptPairs[] = {
    // Latin
    LSP(ENGLISH, Latin), LSP(DANISH, Latin), LSP(DUTCH, Latin),
    LSP(FINNISH, Latin), LSP(FRENCH, Latin), LSP(GERMAN, Latin),
    LSP(ITALIAN, Latin), LSP(NORWEGIAN, Latin), LSP(POLISH, Latin),
    LSP(PORTUGUESE, Latin), LSP(SPANISH, Latin), LSP(SWEDISH, Latin),
    LSP(CZECH, Latin), LSP(ICELANDIC, Latin), LSP(LATVIAN, Latin),
    LSP(LITHUANIAN, Latin), LSP(ROMANIAN, Latin), LSP(HUNGARIAN, Latin),
    LSP(ESTONIAN, Latin), LSP(CROATIAN, Latin), LSP(SERBIAN, Latin),
    LSP(IRISH, Latin), LSP(GALICIAN, Latin), LSP(TAGALOG, Latin),
    LSP(TURKISH, Latin), LSP(INDONESIAN, Latin), LSP(LATIN, Latin),
    LSP(MALAY, Latin), LSP(WELSH, Latin), LSP(ALBANIAN, Latin),
    LSP(JAVANESE, Latin), LSP(OCCITAN, Latin), LSP(CATALAN, Latin),
    LSP(ESPERANTO, Latin), LSP(BASQUE, Latin), LSP(INTERLINGUA, Latin),
    LSP(SCOTS_GAELIC, Latin), LSP(SWAHILI, Latin), LSP(SLOVENIAN, Latin),
    LSP(MALTESE, Latin), LSP(VIETNAMESE, Latin), LSP(FRISIAN, Latin),
    LSP(SLOVAK, Latin), LSP(FAROESE, Latin), LSP(SUNDANESE, Latin),
    LSP(UZBEK, Latin), LSP(AZERBAIJANI, Latin), LSP(BOSNIAN, Latin),
    LSP(NORWEGIAN_N, Latin), LSP(PORTUGUESE_P, Latin), LSP(PORTUGUESE_B, Latin),
    LSP(XHOSA, Latin), LSP(ZULU, Latin), LSP(GUARANI, Latin),
    LSP(SESOTHO, Latin), LSP(TURKMEN, Latin), LSP(BRETON, Latin),
    LSP(TWI, Latin), LSP(SERBO_CROATIAN, Latin), LSP(SOMALI, Latin),
    LSP(UIGHUR, Latin), LSP(KURDISH, Latin), LSP(RHAETO_ROMANCE, Latin),
    LSP(AFRIKAANS, Latin), LSP(LUXEMBOURGISH, Latin), LSP(CORSICAN, Latin),
    LSP(INTERLINGUE, Latin), LSP(LINGALA, Latin), LSP(MOLDAVIAN, Latin),
    LSP(QUECHUA, Latin), LSP(SHONA, Latin), LSP(TATAR, Latin),
    LSP(TONGA, Latin), LSP(YORUBA, Latin),
    LSP(CREOLES_AND_PIDGINS_ENGLISH_BASED, Latin),
    LSP(CREOLES_AND_PIDGINS_FRENCH_BASED, Latin),
    LSP(CREOLES_AND_PIDGINS_PORTUGUESE_BASED, Latin),
    LSP(CREOLES_AND_PIDGINS_OTHER, Latin), LSP(MAORI, Latin), LSP(WOLOF, Latin),
    LSP(AFAR, Latin), LSP(AYMARA, Latin), LSP(BISLAMA, Latin),
    LSP(FIJIAN, Latin), LSP(GREENLANDIC, Latin), LSP(HAUSA, Latin),
    LSP(HAITIAN_CREOLE, Latin), LSP(INUPIAK, Latin), LSP(KINYARWANDA, Latin),
    LSP(MALAGASY, Latin), LSP(NAURU, Latin), LSP(OROMO, Latin),
    LSP(RUNDI, Latin), LSP(SAMOAN, Latin), LSP(SANGO, Latin),
    LSP(SISWANT, Latin), LSP(TSONGA, Latin), LSP(TSWANA, Latin),
    LSP(VOLAPUK, Latin), LSP(KHASI, Latin), LSP(SCOTS, Latin),
    LSP(GANDA, Latin), LSP(MANX, Latin),
    // Greek
    LSP(GREEK, Greek),
    // Cyrillic
    LSP(RUSSIAN, Cyrillic), LSP(BULGARIAN, Cyrillic), LSP(SERBIAN, Cyrillic),
    LSP(UKRAINIAN, Cyrillic), LSP(MACEDONIAN, Cyrillic), LSP(BELARUSIAN, Cyrillic),
    LSP(UZBEK, Cyrillic), LSP(AZERBAIJANI, Cyrillic), LSP(TURKMEN, Cyrillic),
    LSP(KYRGYZ, Cyrillic), LSP(UIGHUR, Cyrillic), LSP(KURDISH, Cyrillic),
    LSP(MONGOLIAN, Cyrillic), LSP(KAZAKH, Cyrillic), LSP(TAJIK, Cyrillic),
    LSP(TATAR, Cyrillic), LSP(ABKHAZIAN, Cyrillic), LSP(BASHKIR, Cyrillic),
    // Armenian, Hebrew
    LSP(ARMENIAN, Armenian),
    LSP(HEBREW, Hebrew), LSP(YIDDISH, Hebrew),
    // Arabic
    LSP(URDU, Arabic), LSP(ARABIC, Arabic), LSP(UZBEK, Arabic),
    LSP(AZERBAIJANI, Arabic), LSP(PERSIAN, Arabic), LSP(UIGHUR, Arabic),
    LSP(KURDISH, Arabic), LSP(SINDHI, Arabic), LSP(PASHTO, Arabic),
    LSP(TAJIK, Arabic), LSP(KASHMIRI, Arabic),
    // Syriac, Thaana
    LSP(SYRIAC, Syriac),
    LSP(DHIVEHI, Thaana),
    // Devanagari
    LSP(HINDI, Devanagari), LSP(NEPALI, Devanagari), LSP(BIHARI, Devanagari),
    LSP(MARATHI, Devanagari), LSP(LIMBU, Devanagari), LSP(SANSKRIT, Devanagari),
    // Bengali to Sinhala
    LSP(BENGALI, Bengali), LSP(ASSAMESE, Bengali),
    LSP(PUNJABI, Gurmukhi),
    LSP(GUJARATI, Gujarati),
    LSP(ORIYA, Oriya),
    LSP(TAMIL, Tamil),
    LSP(TELUGU, Telugu),
    LSP(KANNADA, Kannada),
    LSP(MALAYALAM, Malayalam),
    LSP(SINHALESE, Sinhala),
    // Thai to Cherokee
    LSP(THAI, Thai),
    LSP(LAOTHIAN, Lao),
    LSP(TIBETAN, Tibetan), LSP(DZONGKHA, Tibetan),
    LSP(BURMESE, Myanmar),
    LSP(GEORGIAN, Georgian),
    LSP(KOREAN, Hangul),
    LSP(AMHARIC, Ethiopic), LSP(TIGRINYA, Ethiopic),
    LSP(CHEROKEE, Cherokee),
    LSP(INUKTITUT, Canadian_Aboriginal),
    LSP(KHMER, Khmer),
    LSP(MONGOLIAN, Mongolian),
    // Japanese and Chinese scripts
    LSP(JAPANESE, Hiragana),
    LSP(JAPANESE, Katakana),
    LSP(CHINESE_T, Bopomofo),
    LSP(JAPANESE, Han), LSP(KOREAN, Han), LSP(CHINESE, Han),
    LSP(CHINESE_T, Han), LSP(ZHUANG, Han),
    // Tagalog, Limbu
    LSP(TAGALOG, Tagalog),
    LSP(LIMBU, Limbu),
};
#undef LSP
// clang-format on
const int kNumLanguageScriptPairs =
    static_cast<int>(sizeof(kLanguageScriptPairs) / sizeof(kLanguageScriptPairs[0]));

namespace {

// Stands in for malformed UTF-8 in Sanitize. It has to be an ASCII character, so that the text
// stays valid after the replacement.
constexpr char kFormatValidReplacement = ' ';

// Borrows the segment pointer behind each view without copying. The views must not be null, and
// the result is usable just as long as the segments it points to.
template <typename View>
std::vector<const Segment*> SegmentsOfViews(const std::vector<View*>& views) {
  std::vector<const Segment*> segments;
  segments.reserve(views.size());
  for (const View* view : views) segments.push_back(view->segment());
  return segments;
}

// The pointers refer to elements of the caller's vector, so the result must not outlive that
// vector or survive a change of its size. The callers here use it within a single expression.
std::vector<const Segment*> SegmentsOf(const std::vector<Segment>& segments) {
  std::vector<const Segment*> pointers;
  pointers.reserve(segments.size());
  for (const Segment& segment : segments) pointers.push_back(&segment);
  return pointers;
}

// Texts of a list joined by `separator` and cleaned.
template <typename TextOf>
std::string JoinCleaned(const std::vector<const Segment*>& segments, absl::string_view separator,
                        TextOf text_of) {
  // A separator goes between neighbours even if one of them has an empty text; surplus is left to
  // the cleaning at the end.
  std::string joined;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) joined.append(separator.data(), separator.size());
    joined += text_of(*segments[i]);
  }
  // Tabs lose their neighbouring spaces first, then the remaining runs of spaces are collapsed.
  // Cleaning runs over the joined string because the joins themselves can create such neighbours,
  // even where the single texts were already cleaned.
  return PreprocUtilities::RemoveExtraTokenSeparators(
      PreprocUtilities::RemoveTokenSegmentSeparator(joined));
}

// No separator is put between the texts, which matches the way MergeSegments builds the raw text
// of a merged segment. A segment without a readable USER_INPUT adds nothing.
std::string ConcatenatedRawTexts(const std::vector<const Segment*>& segments) {
  std::string text;
  for (const Segment* segment : segments) text += PreprocUtilities::GetRawText(*segment);
  return text;
}

// Trimming happens per segment, before joining, because token offsets count from the start of
// their own segment's text.
std::string ConcatenatedTrimmedRawTexts(const std::vector<const Segment*>& segments) {
  std::string text;
  for (const Segment* segment : segments) text += PreprocUtilities::GetTrimmedRawText(*segment);
  return text;
}

// Counts all tokens, including meta, context and SKIP tokens.
int SumTokens(const std::vector<const Segment*>& segments) {
  int n = 0;
  for (const Segment* segment : segments) n += segment->token_size();
  return n;
}

std::string TokenizedTexts(const std::vector<const Segment*>& segments) {
  return JoinCleaned(segments, PreprocUtilities::kSegmentSeparator,
                     [](const Segment& s) { return PreprocUtilities::GetTokenizedText(s); });
}

std::string SurfaceTexts(const std::vector<const Segment*>& segments) {
  return JoinCleaned(segments, PreprocUtilities::kSegmentSeparator,
                     [](const Segment& s) { return PreprocUtilities::GetSurfaceText(s); });
}

std::string TrimmedSurfaceTexts(const std::vector<const Segment*>& segments) {
  return JoinCleaned(segments, PreprocUtilities::kSegmentSeparator,
                     [](const Segment& s) { return PreprocUtilities::GetTrimmedSurfaceText(s); });
}

// Stops at the first inconsistent segment. An empty list counts as consistent.
bool AllUserInputConsistent(const std::vector<const Segment*>& segments) {
  for (const Segment* segment : segments) {
    if (!PreprocUtilities::IsUserInputConsistent(*segment)) return false;
  }
  return true;
}

// The number of UTF-8 characters (lead bytes) of a text.
int CharacterCount(absl::string_view text) {
  int n = 0;
  // A trail byte continues a character that was already counted. "é" is the two bytes C3 A9, of
  // which A9 is a trail byte, so it counts as one. This is a count of code points and not of
  // display columns.
  for (const char c : text) n += UniLib::IsTrailByte(c) ? 0 : 1;
  return n;
}

// Two indexes over the same pairs, one per lookup direction. Both have to be filled from the same
// loop to stay in agreement.
struct LanguageScriptTables {
  std::map<UnicodeScript, std::set<i18n::languages::Language>> languages_of_script;
  std::map<i18n::languages::Language, std::set<UnicodeScript>> scripts_of_language;
};

const LanguageScriptTables& GetLanguageScriptTables() {
  // Built on the first call; the initialization of a function-local static runs once even with
  // concurrent callers. The object is deliberately not freed, so references handed out by the
  // lookup methods stay valid until the process ends.
  static const LanguageScriptTables* const tables = [] {
    auto* built = new LanguageScriptTables;
    for (int i = 0; i < kNumLanguageScriptPairs; ++i) {
      const LanguageScriptPair& pair = kLanguageScriptPairs[i];
      built->languages_of_script[pair.script].insert(pair.language);
      built->scripts_of_language[pair.language].insert(pair.script);
    }
    return built;
  }();
  return *tables;
}

}  // namespace

// ---- Counting ---------------------------------------------------------------------

int PreprocUtilities::NumTokens(const Segment& segment) { return segment.token_size(); }
int PreprocUtilities::NumTokens(const std::vector<Segment>& segments) {
  return SumTokens(SegmentsOf(segments));
}
int PreprocUtilities::NumTokens(const TokenizableSegment& segment) { return segment.tokens_size(); }
// The list overloads count through the underlying segments, while the single-view overloads ask
// the view for its own count.
int PreprocUtilities::NumTokens(const std::vector<TokenizableSegment*>& segments) {
  return SumTokens(SegmentsOfViews(segments));
}
int PreprocUtilities::NumTokens(const AnnotatableSegment& segment) { return segment.tokens_size(); }
int PreprocUtilities::NumTokens(const std::vector<AnnotatableSegment*>& segments) {
  return SumTokens(SegmentsOfViews(segments));
}

// ---- Raw texts ------------------------------------------------------------------------

std::string PreprocUtilities::GetRawText(const Segment& segment) {
  // The raw text is stored as the data of the single span of the single label of the USER_INPUT
  // annotation, the shape that SetUserInput writes. A segment without the annotation gives an
  // empty string and no log entry.
  const SegmentAnnotation* annotation =
      GetSegmentAnnotation(segment, SegmentAnnotation::USER_INPUT);
  if (annotation == nullptr) return "";
  // Any other shape is logged and read as empty text. Callers can't tell this from a missing
  // annotation or from truly empty input by the result alone.
  if (annotation->label_size() != 1 || annotation->label(0).span_size() != 1 ||
      !annotation->label(0).span(0).has_data()) {
    LOG(ERROR) << "Malformed USER_INPUT annotation";
    VLOG(1) << AnnotationSummary(*annotation);
    return "";
  }
  return annotation->label(0).span(0).data();
}
std::string PreprocUtilities::GetRawText(const std::vector<Segment>& segments) {
  return ConcatenatedRawTexts(SegmentsOf(segments));
}
// No tokens are consulted for a splittable segment, so its raw, trimmed, tokenized and surface
// texts are all the same string.
std::string PreprocUtilities::GetRawText(const SplittableSegment& segment) {
  return std::string(segment.GetText());
}
std::string PreprocUtilities::GetRawText(const TokenizableSegment& segment) {
  return GetRawText(*segment.segment());
}
std::string PreprocUtilities::GetRawText(const AnnotatableSegment& segment) {
  return GetRawText(*segment.segment());
}
std::string PreprocUtilities::GetRawText(const std::vector<TokenizableSegment*>& segments) {
  return ConcatenatedRawTexts(SegmentsOfViews(segments));
}
std::string PreprocUtilities::GetRawText(const std::vector<AnnotatableSegment*>& segments) {
  return ConcatenatedRawTexts(SegmentsOfViews(segments));
}

// Cuts one token out of a text the caller supplies. The text must be the one the token's offsets
// were made for; offsets are bytes, with the end exclusive.
std::string PreprocUtilities::GetRawText(absl::string_view text, const Token& token) {
  const auto [begin, end] = GetByteOffsets(token);
  const int64_t length = static_cast<int64_t>(text.size());
  // A begin equal to the length is refused even for an empty range: (5, 5) in a 5-byte text is an
  // error. A token without offsets reads as (0, 0), which yields an empty string from a non-empty
  // text and an error from an empty one.
  if (begin < 0 || begin > end || begin >= length || end > length) {
    LOG(ERROR) << "Invalid byte span: (" << begin << ", " << end << ")";
    return "";
  }
  return std::string(text.substr(begin, end - begin));
}

// Takes the tokens from first up to but not including last, and returns the raw bytes from the
// start of the first to the end of the final one. Whatever lies between the tokens is kept: with
// raw text "a  b" and tokens at (0, 1) and (3, 4), the range [0, 2) gives "a  b" with both spaces.
std::string PreprocUtilities::GetRawTextForTokenRange(const Segment& segment, int32_t first,
                                                      int32_t last) {
  const std::string raw = GetRawText(segment);
  // Empty ranges return before the bounds check, so they are not logged even when their indexes
  // lie outside the segment.
  if (raw.empty() || first >= last) return "";
  if (first < 0 || last > segment.token_size()) {
    LOG(ERROR) << "Invalid token range: [" << first << ", " << last << ") of "
               << segment.token_size() << " tokens";
    return "";
  }
  // Offsets are read just from the two outer tokens; those in between are not examined. The index
  // last - 1 is valid because first < last and last <= token_size() were established above.
  const int32_t begin = GetByteOffsets(segment.token(first)).first;
  const int32_t end = GetByteOffsets(segment.token(last - 1)).second;
  const int64_t length = static_cast<int64_t>(raw.size());
  // Unlike the single-token overload, a begin equal to the text length is accepted here, which
  // then forces end to be the same and gives an empty string. If the final token lacks offsets its
  // end reads as 0, so a range starting later in the text is refused.
  if (begin < 0 || end < begin || begin > length || end > length) {
    LOG(ERROR) << "Invalid byte span: (" << begin << ", " << end << ")";
    return "";
  }
  return raw.substr(begin, end - begin);
}

// Joins surfaces in token order with one space, ignoring REORDERING and the raw text. No cleaning
// is applied, so a token with an empty surface leaves two spaces in a row.
std::string PreprocUtilities::GetSurfaceTextForTokenRange(const Segment& segment, int32_t first,
                                                          int32_t last) {
  if (first >= last) return "";
  if (first < 0 || last > segment.token_size()) {
    LOG(ERROR) << "Invalid token range: [" << first << ", " << last << ") of "
               << segment.token_size() << " tokens";
    return "";
  }
  std::string text;
  for (int32_t i = first; i < last; ++i) {
    if (i > first) text += ' ';
    text += segment.token(i).surface();
  }
  return text;
}

// Removes the bytes of SKIP tokens from the raw text and leaves the text around them alone. With
// raw text "a um b" and a SKIP token at (2, 4), the result is "a  b", still with both spaces.
std::string PreprocUtilities::GetTrimmedRawText(const Segment& segment) {
  std::string raw = GetRawText(segment);
  const int64_t length = static_cast<int64_t>(raw.size());
  // The set orders the ranges by begin offset for the backward pass and keeps identical ranges
  // once. If two SKIP tokens shared a range and it were erased twice, the second erase would take
  // bytes that had moved into its place.
  std::set<std::pair<int32_t, int32_t>> skipped;
  for (const Token& token : segment.token()) {
    if (!HasAnnotation(token, TokenAnnotation::SKIP)) continue;
    const std::pair<int32_t, int32_t> range = GetByteOffsets(token);
    // A range that is not inside the text would make erasing fail.
    if (range.first < 0 || range.second < range.first || range.first >= length ||
        range.second > length) {
      // One bad range gives up the whole text instead of returning it partly trimmed. This also
      // applies to a SKIP token in a segment without raw text, since a begin of 0 is not below a
      // length of 0.
      LOG(ERROR) << "Invalid span: (" << range.first << ", " << range.second << ")";
      return "";
    }
    skipped.insert(range);
  }
  // From the last range back, so that the earlier offsets stay valid.
  for (auto it = skipped.rbegin(); it != skipped.rend(); ++it) {
    // With ranges (2, 4) and (6, 8), erasing the second first leaves bytes 2 to 4 where they were;
    // the other way round the second range would have moved to (4, 6).
    raw.erase(it->first, it->second - it->first);
  }
  return raw;
}
std::string PreprocUtilities::GetTrimmedRawText(const std::vector<Segment>& segments) {
  return ConcatenatedTrimmedRawTexts(SegmentsOf(segments));
}
std::string PreprocUtilities::GetTrimmedRawText(const SplittableSegment& segment) {
  return std::string(segment.GetText());
}
std::string PreprocUtilities::GetTrimmedRawText(const TokenizableSegment& segment) {
  return GetTrimmedRawText(*segment.segment());
}
std::string PreprocUtilities::GetTrimmedRawText(const AnnotatableSegment& segment) {
  return GetTrimmedRawText(*segment.segment());
}
std::string PreprocUtilities::GetTrimmedRawText(const std::vector<TokenizableSegment*>& segments) {
  return ConcatenatedTrimmedRawTexts(SegmentsOfViews(segments));
}
std::string PreprocUtilities::GetTrimmedRawText(const std::vector<AnnotatableSegment*>& segments) {
  return ConcatenatedTrimmedRawTexts(SegmentsOfViews(segments));
}

// ---- Tokenized texts -----------------------------------------------------------------------

std::string PreprocUtilities::GetTokenizedText(const Segment& segment) {
  // Joins the raw forms stored in the tokens, not slices of USER_INPUT, so the original spacing is
  // lost and no offsets are needed.
  std::string text;
  for (const Token& token : segment.token()) {
    // The separator depends on text gathered so far, so tokens with an empty raw form at the start
    // add none.
    if (!text.empty()) text += kTokenSeparator;
    text += token.raw();
  }
  return RemoveExtraTokenSeparators(RemoveTokenSegmentSeparator(text));
}
std::string PreprocUtilities::GetTokenizedText(const SplittableSegment& segment) {
  return std::string(segment.GetText());
}
std::string PreprocUtilities::GetTokenizedText(const Token& token) { return token.raw(); }
std::string PreprocUtilities::GetTokenizedText(const std::vector<Segment>& segments) {
  return TokenizedTexts(SegmentsOf(segments));
}
std::string PreprocUtilities::GetTokenizedText(const TokenizableSegment& segment) {
  return GetTokenizedText(*segment.segment());
}
std::string PreprocUtilities::GetTokenizedText(const std::vector<TokenizableSegment*>& segments) {
  return TokenizedTexts(SegmentsOfViews(segments));
}
std::string PreprocUtilities::GetTokenizedText(const AnnotatableSegment& segment) {
  return GetTokenizedText(*segment.segment());
}
std::string PreprocUtilities::GetTokenizedText(const std::vector<AnnotatableSegment*>& segments) {
  return TokenizedTexts(SegmentsOfViews(segments));
}

// ---- Surface texts ----------------------------------------------------------------------------

std::vector<absl::string_view> PreprocUtilities::GetSurfaceVector(const Segment& segment,
                                                                  bool reorder) {
  const int n = segment.token_size();
  // Each surface is first put into the slot of its target position, and the slots are then read in
  // order. With three surfaces a, b, c and positions 2, 0, 1 the slots become b, c, a. The views
  // point into the token strings, so the result is valid while the segment stays unchanged.
  std::vector<absl::string_view> slots(n);
  for (int i = 0; i < n; ++i) {
    const Token& token = segment.token(i);
    // A token without a REORDERING value keeps its own index.
    int32_t position = reorder ? GetPosition(i, token, TokenAnnotation::REORDERING) : i;
    // This branch is reached just when an annotation supplied the position, because the index i
    // itself is within range. That is why GetTokenAnnotation can be dereferenced below without a
    // null check.
    if (position < 0 || position >= n) {
      // The token's text stays out of error logs.
      const std::pair<int32_t, int32_t> bytes = GetByteOffsets(token);
      LOG(ERROR) << "Invalid REORDERING annotation found, skipping reordering: token " << i << " {"
                 << AnnotationSummary(*GetTokenAnnotation(token, TokenAnnotation::REORDERING))
                 << "} bytes (" << bytes.first << ", " << bytes.second << ")";
      VLOG(1) << "Token with the invalid REORDERING annotation: " << token.ShortDebugString();
      position = i;
    }
    // When two tokens name the same position the later one takes the slot, and a slot nobody takes
    // stays empty and yields no piece.
    slots[position] = token.surface();
  }
  std::vector<absl::string_view> pieces;
  pieces.reserve(n);
  for (const absl::string_view slot : slots) {
    // Surfaces are split at spaces, so the result need not have one entry per token: "New York"
    // gives two pieces and an empty surface gives none.
    for (const absl::string_view piece : absl::StrSplit(slot, ' ', absl::SkipEmpty())) {
      pieces.push_back(piece);
    }
  }
  return pieces;
}
std::vector<absl::string_view> PreprocUtilities::GetSurfaceVector(const TokenizableSegment& segment,
                                                                  bool reorder) {
  return GetSurfaceVector(*segment.segment(), reorder);
}
std::vector<absl::string_view> PreprocUtilities::GetSurfaceVector(const AnnotatableSegment& segment,
                                                                  bool reorder) {
  return GetSurfaceVector(*segment.segment(), reorder);
}

// Applies REORDERING, unlike the tokenized and trimmed texts, which keep token order. The views
// are joined into a new string before returning, so the result does not depend on the segment's
// lifetime.
std::string PreprocUtilities::GetSurfaceText(const Segment& segment) {
  return RemoveExtraTokenSeparators(
      RemoveTokenSegmentSeparator(absl::StrJoin(GetSurfaceVector(segment, true), kTokenSeparator)));
}
std::string PreprocUtilities::GetSurfaceText(const Token& token) { return token.surface(); }
std::string PreprocUtilities::GetSurfaceText(const std::vector<Segment>& segments) {
  return SurfaceTexts(SegmentsOf(segments));
}
std::string PreprocUtilities::GetSurfaceText(const TokenizableSegment& segment) {
  return GetSurfaceText(*segment.segment());
}
std::string PreprocUtilities::GetSurfaceText(const SplittableSegment& segment) {
  return std::string(segment.GetText());
}
std::string PreprocUtilities::GetSurfaceText(const std::vector<TokenizableSegment*>& segments) {
  return SurfaceTexts(SegmentsOfViews(segments));
}
std::string PreprocUtilities::GetSurfaceText(const AnnotatableSegment& segment) {
  return GetSurfaceText(*segment.segment());
}
std::string PreprocUtilities::GetSurfaceText(const std::vector<AnnotatableSegment*>& segments) {
  return SurfaceTexts(SegmentsOfViews(segments));
}

std::string PreprocUtilities::GetTrimmedSurfaceText(const Token& token) {
  return HasAnnotation(token, TokenAnnotation::SKIP) ? "" : token.surface();
}
// Leaves out SKIP tokens and joins the other surfaces in token order. REORDERING is not applied,
// so the order can differ from GetSurfaceText.
std::string PreprocUtilities::GetTrimmedSurfaceText(const Segment& segment) {
  std::string text;
  // The flag records that a token was written, not that text was gathered: a leading token with an
  // empty surface is still followed by a separator. The cleaning at the end deals with surplus
  // spaces.
  bool first = true;
  for (const Token& token : segment.token()) {
    if (HasAnnotation(token, TokenAnnotation::SKIP)) continue;
    if (!first) text += kTokenSeparator;
    first = false;
    text += token.surface();
  }
  return RemoveExtraTokenSeparators(RemoveTokenSegmentSeparator(text));
}
std::string PreprocUtilities::GetTrimmedSurfaceText(const std::vector<Segment>& segments) {
  return TrimmedSurfaceTexts(SegmentsOf(segments));
}
std::string PreprocUtilities::GetTrimmedSurfaceText(const TokenizableSegment& segment) {
  return GetTrimmedSurfaceText(*segment.segment());
}
std::string PreprocUtilities::GetTrimmedSurfaceText(
    const std::vector<TokenizableSegment*>& segments) {
  return TrimmedSurfaceTexts(SegmentsOfViews(segments));
}
std::string PreprocUtilities::GetTrimmedSurfaceText(const AnnotatableSegment& segment) {
  return GetTrimmedSurfaceText(*segment.segment());
}
std::string PreprocUtilities::GetTrimmedSurfaceText(
    const std::vector<AnnotatableSegment*>& segments) {
  return TrimmedSurfaceTexts(SegmentsOfViews(segments));
}

// Holds one entry per token, empty ones included, so its indexes match token indexes;
// GetSurfaceVector does not promise that. The views point into the tokens and are valid while the
// segment stays unchanged.
std::vector<absl::string_view> PreprocUtilities::GetTokenVector(const Segment& segment) {
  std::vector<absl::string_view> tokens;
  tokens.reserve(segment.token_size());
  for (const Token& token : segment.token()) tokens.push_back(token.raw());
  return tokens;
}
std::vector<absl::string_view> PreprocUtilities::GetTokenVector(const TokenizableSegment& segment) {
  return GetTokenVector(*segment.segment());
}
std::vector<absl::string_view> PreprocUtilities::GetTokenVector(const AnnotatableSegment& segment) {
  return GetTokenVector(*segment.segment());
}

// ---- Emptiness and consistency --------------------------------------------------------------

bool PreprocUtilities::IsEmpty(const Segment& segment) {
  // Both parts must be missing: tokens without raw text, or raw text that has not been split into
  // tokens, make a segment non-empty. A malformed USER_INPUT reads as empty text here.
  return segment.token_size() == 0 && GetRawText(segment).empty();
}
bool PreprocUtilities::IsEmpty(const TokenizableSegment& segment) {
  return IsEmpty(*segment.segment());
}
bool PreprocUtilities::IsEmpty(const AnnotatableSegment& segment) {
  return IsEmpty(*segment.segment());
}
bool PreprocUtilities::IsEmpty(const SplittableSegment& segment) {
  return segment.GetText().empty();
}
// An empty list counts as empty, and so does a list made up of empty segments.
bool PreprocUtilities::IsEmpty(const std::vector<Segment>& segments) {
  for (const Segment& segment : segments) {
    if (!IsEmpty(segment)) return false;
  }
  return true;
}

// The pieces, joined in iteration order with nothing between them, must reproduce the text
// exactly. A lost, repeated or reordered byte makes the check fail.
bool PreprocUtilities::IsUserInputConsistent(const SplittableSegment& segment) {
  std::string joined;
  for (auto it = segment.begin(); it != segment.end(); ++it) {
    const absl::string_view piece = segment.GetText(it);
    joined.append(piece.data(), piece.size());
  }
  return joined == segment.GetText();
}

bool PreprocUtilities::IsUserInputConsistent(const Segment& segment) {
  // Tokens have nothing to point into without a USER_INPUT annotation. A segment with neither
  // tokens nor the annotation is consistent.
  if (segment.token_size() > 0 && !HasAnnotation(segment, SegmentAnnotation::USER_INPUT)) {
    return false;
  }
  const int64_t length = static_cast<int64_t>(GetRawText(segment).size());
  int64_t previous_end = 0;
  for (const Token& token : segment.token()) {
    // Meta and context tokens are exempt from the offset rules. They don't move previous_end
    // either, so the next ordinary token is compared with the last ordinary one.
    if (IsMetaToken(token) || IsContextToken(token)) continue;
    const auto [begin, end] = GetByteOffsets(token);
    // Ordinary tokens must cover non-empty ranges inside the text, in ascending order and without
    // overlap; gaps are allowed. In a 5-byte text (0, 2) and (3, 5) pass, while (0, 3) and (2, 5)
    // fail because 2 lies before the previous end 3. Missing offsets read as (0, 0) and fail as an
    // empty range.
    if (begin < 0 || begin >= end || begin >= length || end > length || begin < previous_end) {
      return false;
    }
    previous_end = end;
  }
  return true;
}
bool PreprocUtilities::IsUserInputConsistent(const std::vector<Segment>& segments) {
  return AllUserInputConsistent(SegmentsOf(segments));
}
bool PreprocUtilities::IsUserInputConsistent(const TokenizableSegment& segment) {
  return IsUserInputConsistent(*segment.segment());
}
bool PreprocUtilities::IsUserInputConsistent(const std::vector<TokenizableSegment*>& segments) {
  return AllUserInputConsistent(SegmentsOfViews(segments));
}

// ---- Cleaning
// ------------------------------------------------------------------------------------

std::string PreprocUtilities::RemoveTokenSegmentSeparator(absl::string_view text) {
  // Two passes are needed because a match uses up its tab: in "a \t b" the first pass gives "a\t
  // b" and the second "a\tb". At most one space on either side of a tab is removed, so "a  \tb"
  // keeps one.
  const std::string once = absl::StrReplaceAll(text, {{" \t", "\t"}});
  return absl::StrReplaceAll(once, {{"\t ", "\t"}});
}

std::string PreprocUtilities::RemoveExtraTokenSeparators(absl::string_view text) {
  // Texts of one byte or less come back as they are, so a lone space survives, while two spaces
  // become an empty string.
  if (text.size() <= 1) return std::string(text);
  // Skipping empty parts drops leading and trailing spaces and reduces inner runs to one
  // separator. Just spaces are split on; tabs stay inside the parts.
  return absl::StrJoin(absl::StrSplit(text, ' ', absl::SkipEmpty()), kTokenSeparator);
}

// ---- Tokens and annotations
// ------------------------------------------------------------------------

std::string PreprocUtilities::GetRearrangedSurface(const Token& token) {
  // The base form is the raw text for ordinary tokens and the surface for meta and context tokens.
  // The later steps build on it in a fixed order: replacement, attached annotations, left
  // insertions, right insertions.
  std::string s = (IsMetaToken(token) || IsContextToken(token)) ? token.surface() : token.raw();
  const TokenAnnotation* replacement =
      GetTokenAnnotation(token, TokenAnnotation::SURFACE_REPLACEMENT);
  if (replacement != nullptr && replacement->label_size() > 0) {
    // With several replacement labels the last one wins. It may be empty, in which case the
    // attached annotations below are skipped but insertions still apply.
    s = replacement->label(replacement->label_size() - 1).data();
  }
  const TokenAnnotation* annotation =
      GetTokenAnnotation(token, TokenAnnotation::SURFACE_ANNOTATION);
  // Attached before the insertions, so that they join directly to the base form and not to an
  // inserted word.
  if (!s.empty() && annotation != nullptr) {
    for (const TokenAnnotation::Label& label : annotation->label()) {
      absl::StrAppend(&s, kSurfaceAnnotationSeparator, label.data());
    }
  }
  const TokenAnnotation* left = GetTokenAnnotation(token, TokenAnnotation::SURFACE_INSERTION_LEFT);
  if (left != nullptr) {
    // Each label is put in front of what is already there, so the labels x and y on "b" give "y x
    // b", in reverse label order.
    for (const TokenAnnotation::Label& label : left->label()) {
      if (!s.empty()) s.insert(0, " ");
      s.insert(0, label.data());
    }
  }
  const TokenAnnotation* right =
      GetTokenAnnotation(token, TokenAnnotation::SURFACE_INSERTION_RIGHT);
  if (right != nullptr) {
    // Labels are appended in their own order here: x and y on "b" give "b x y".
    for (const TokenAnnotation::Label& label : right->label()) {
      if (!s.empty()) s += ' ';
      s += label.data();
    }
  }
  return s;
}

// Returns two lines, raw and surface, with one bracket per token, in which the shorter form is
// padded with spaces. A raw "Dr." with the surface "doctor" is padded by 6 - 3 = 3 spaces, giving
// "[Dr.   ]" above "[doctor]". Padding by characters and not bytes keeps accented text aligned.
std::pair<std::string, std::string> PreprocUtilities::GetBracketView(const Segment& segment) {
  std::vector<std::string> raws;
  std::vector<std::string> surfaces;
  for (const Token& token : segment.token()) {
    std::string raw = token.raw();
    std::string surface = token.surface();
    const int raw_chars = CharacterCount(raw);
    const int surface_chars = CharacterCount(surface);
    if (raw_chars < surface_chars) raw.append(surface_chars - raw_chars, ' ');
    if (surface_chars < raw_chars) surface.append(raw_chars - surface_chars, ' ');
    raws.push_back(absl::StrCat("[", raw, "]"));
    surfaces.push_back(absl::StrCat("[", surface, "]"));
  }
  return {absl::StrJoin(raws, " "), absl::StrJoin(surfaces, " ")};
}

// Gives the begin and the exclusive end in bytes, counted in the raw text of the token's segment.
// Missing and malformed annotations both yield (0, 0), so callers have to treat that as an empty
// range. The values are passed on unchecked; range checks are up to the callers.
std::pair<int32_t, int32_t> PreprocUtilities::GetByteOffsets(const Token& token) {
  const TokenAnnotation* annotation =
      GetTokenAnnotation(token, TokenAnnotation::BEGIN_AND_END_BYTES);
  if (annotation == nullptr) return {0, 0};
  if (annotation->label_size() != 2) {
    // The annotation holds offsets only; the token's text stays out of the
    // error log.
    LOG(ERROR) << "Token contains malformed BEGIN_AND_END_BYTES annotation: "
               << AnnotationSummary(*annotation);
    VLOG(1) << "Token with the malformed annotation: " << token.ShortDebugString();
    return {0, 0};
  }
  return {annotation->label(0).value(), annotation->label(1).value()};
}

// Spans from the begin of the first token to the end of the last one, which covers the segment
// when its tokens are in ascending order. If an outer token has no offsets, its side of the pair
// is 0.
std::pair<int32_t, int32_t> PreprocUtilities::GetByteOffsets(const Segment& segment) {
  if (segment.token_size() == 0) return {0, 0};
  return {GetByteOffsets(segment.token(0)).first,
          GetByteOffsets(segment.token(segment.token_size() - 1)).second};
}

// The annotated value is returned without a range check, because the valid range is known to the
// caller alone; GetSurfaceVector compares it with the token count.
int32_t PreprocUtilities::GetPosition(int32_t default_position, const Token& token,
                                      TokenAnnotationType type) {
  const TokenAnnotation* annotation = GetTokenAnnotation(token, type);
  if (annotation == nullptr || annotation->label_size() == 0 || !annotation->label(0).has_value()) {
    return default_position;
  }
  return annotation->label(0).value();
}

// Returns the first annotation of the type, or -1 if there is none. Further annotations of the
// same type go unseen by the methods that look one up through this index.
int32_t PreprocUtilities::GetTokenAnnotationIndex(const Token& token, TokenAnnotationType type) {
  for (int i = 0; i < token.annotation_size(); ++i) {
    if (token.annotation(i).type() == type) return i;
  }
  return -1;
}

// The pointer refers into the token and must not be kept across changes to its annotations. It is
// null when the type is absent.
const TokenAnnotation* PreprocUtilities::GetTokenAnnotation(const Token& token,
                                                            TokenAnnotationType type) {
  const int32_t index = GetTokenAnnotationIndex(token, type);
  return index < 0 ? nullptr : &token.annotation(index);
}

bool PreprocUtilities::HasAnnotation(const Token& token, TokenAnnotationType type) {
  return GetTokenAnnotationIndex(token, type) >= 0;
}

// The first match wins, as with tokens. A second USER_INPUT annotation on a segment would
// therefore not be seen by GetRawText.
int32_t PreprocUtilities::GetSegmentAnnotationIndex(const Segment& segment, int type) {
  for (int i = 0; i < segment.annotation_size(); ++i) {
    if (segment.annotation(i).type() == type) return i;
  }
  return -1;
}

// Points into the segment, or is null when the type is absent; it must not be kept across changes
// to the segment's annotations.
const SegmentAnnotation* PreprocUtilities::GetSegmentAnnotation(const Segment& segment, int type) {
  const int32_t index = GetSegmentAnnotationIndex(segment, type);
  return index < 0 ? nullptr : &segment.annotation(index);
}

bool PreprocUtilities::HasAnnotation(const Segment& segment, int type) {
  return GetSegmentAnnotationIndex(segment, type) >= 0;
}

// The mere presence of the annotation decides; its labels are not read.
bool PreprocUtilities::IsMetaToken(const Token& token) {
  return HasAnnotation(token, TokenAnnotation::META_TOKEN);
}

bool PreprocUtilities::IsContextToken(const Token& token) {
  return HasAnnotation(token, TokenAnnotation::CONTEXT_TOKEN);
}

// ---- Building segments
// ----------------------------------------------------------------------------

Segment PreprocUtilities::ConvertTextToSegment(absl::string_view text, bool input_is_tokenized,
                                               bool sanitize_input,
                                               absl::string_view token_delimiters) {
  Segment segment;
  ConvertTextToSegment(text, &segment, input_is_tokenized, sanitize_input, token_delimiters);
  return segment;
}

void PreprocUtilities::ConvertTextToSegment(absl::string_view text, Segment* segment,
                                            bool input_is_tokenized, bool sanitize_input,
                                            absl::string_view token_delimiters) {
  CHECK(segment != nullptr) << "segment != nullptr";
  // Copied before the segment is cleared, which `text` may point into.
  const std::string s = sanitize_input ? Sanitize(text) : std::string(text);
  // Cleared in place: the cleared tokens and annotations are reused, so a
  // caller that converts into the same segments again allocates little.
  segment->Clear();
  // Empty text leaves a cleared segment without tokens or USER_INPUT, for which IsEmpty is true.
  if (s.empty()) return;
  // The parts are views into s, so s has to live until SetText has returned. Empty parts are
  // skipped, so a run of delimiters does not produce empty tokens.
  const std::vector<absl::string_view> token_texts =
      absl::StrSplit(s, absl::ByAnyChar(token_delimiters), absl::SkipEmpty());
  // For input that is already tokenized an empty view is passed in place of the raw text;
  // otherwise s goes along as the text from which the parts were cut. Because s is the sanitized
  // copy, it may differ from the caller's text.
  TokenizableSegment(segment).SetText(token_texts, input_is_tokenized ? absl::string_view() : s);
}

std::vector<Segment> PreprocUtilities::ConvertTextToSegments(
    const std::vector<absl::string_view>& pieces, bool input_is_tokenized, bool sanitize_input,
    absl::string_view token_delimiters) {
  std::vector<Segment> segments;
  segments.reserve(pieces.size());
  // Every piece yields a segment, even an empty one, so result indexes match piece indexes.
  for (const absl::string_view piece : pieces) {
    segments.push_back(
        ConvertTextToSegment(piece, input_is_tokenized, sanitize_input, token_delimiters));
  }
  return segments;
}

std::vector<Segment> PreprocUtilities::ConvertTextToSegments(absl::string_view text,
                                                             bool input_is_tokenized,
                                                             bool sanitize_input,
                                                             absl::string_view token_delimiters,
                                                             absl::string_view segment_delimiters) {
  std::vector<absl::string_view> pieces;
  // Without segment delimiters the whole text becomes one segment.
  if (segment_delimiters.empty()) {
    pieces.push_back(text);
  } else {
    // Empty pieces are kept here, unlike empty tokens: "a\n\nb" split at line feeds gives three
    // segments, the middle one empty. Empty text gives one empty segment.
    pieces = absl::StrSplit(text, absl::ByAnyChar(segment_delimiters));
  }
  return ConvertTextToSegments(pieces, input_is_tokenized, sanitize_input, token_delimiters);
}

void PreprocUtilities::ConvertTextToSegments(absl::string_view text, std::vector<Segment>* segments,
                                             bool input_is_tokenized, bool sanitize_input,
                                             absl::string_view token_delimiters,
                                             absl::string_view segment_delimiters) {
  CHECK(segments != nullptr) << "segments != nullptr";
  // `text` may point into the segments that are about to be overwritten.
  const std::string copy(text);
  // These views point into the local copy, which is why the segments may be overwritten while the
  // pieces are still being read.
  std::vector<absl::string_view> pieces;
  if (segment_delimiters.empty()) {
    pieces.push_back(copy);
  } else {
    pieces = absl::StrSplit(copy, absl::ByAnyChar(segment_delimiters));
  }
  // The caller's segments are converted into, to reuse their memory.
  segments->resize(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    ConvertTextToSegment(pieces[i], &(*segments)[i], input_is_tokenized, sanitize_input,
                         token_delimiters);
  }
}

// Repairs the encoding, drops problematic characters and normalizes for display, in that order.
// The result can be shorter than the input or even empty, so byte offsets made for the original
// text don't fit it.
std::string PreprocUtilities::Sanitize(absl::string_view text) {
  // Printable ASCII with tabs and line feeds is valid, holds no problematic
  // character and is its own display form: most input takes this path.
  bool plain_ascii = true;
  for (const char c : text) {
    // Bytes of 0x80 and above fail this test whether char is signed or not: as signed values they
    // are negative and so below 0x20, as unsigned ones they exceed 0x7E. Carriage returns and
    // other control characters also leave the fast path.
    if ((c < 0x20 || c > 0x7E) && c != '\t' && c != '\n') {
      plain_ascii = false;
      break;
    }
  }
  if (plain_ascii) return std::string(text);

  // Created when the first text needs the slow path, then shared by later calls and not freed.
  static const ProblematicCharacters* const problematic = new ProblematicCharacters();
  std::string valid(text);
  // Comes first, so that the character scan and the normalizer below are given well-formed UTF-8.
  UniLib::CoerceToStructurallyValid(&valid, kFormatValidReplacement);

  std::string kept;
  kept.reserve(valid.size());
  const char* p = valid.data();
  int remaining = static_cast<int>(valid.size());
  // Takes turns copying a stretch without problematic characters and stepping over a stretch of
  // them. With X as such a character, "abXXcd" keeps 2 bytes, drops 2, keeps 2, drops 0 and ends
  // as "abcd". Nothing is put in place of the dropped bytes, so the neighbours join up.
  while (remaining > 0) {
    const int keep = problematic->SpanNot(p, remaining);
    kept.append(p, keep);
    p += keep;
    remaining -= keep;
    const int drop = problematic->Span(p, remaining);
    p += drop;
    remaining -= drop;
  }

  std::string normalized;
  NormalizeUTF8::NormalizeForDisplay(kept, /*is_plain_text=*/true, &normalized, nullptr);
  // Two Ethiopic wordspaces in a row become one Ethiopic full stop. Matches are taken from the
  // left without overlap, so three wordspaces become a full stop followed by a wordspace.
  return absl::StrReplaceAll(normalized, {{"\u1361\u1361", "\u1362"}});
}

void PreprocUtilities::SetUserInput(absl::string_view text, Segment* segment) {
  CHECK(segment != nullptr) << "segment != nullptr";
  // Adds an annotation without looking for an existing one. As lookups return the first of a type,
  // a segment that already has USER_INPUT would go on reporting its old text.
  SegmentAnnotation* annotation = segment->add_annotation();
  annotation->set_type(SegmentAnnotation::USER_INPUT);
  SegmentAnnotation::Label::Span* span = annotation->add_label()->add_span();
  span->set_data(text.data(), text.size());
  span->set_begin(0);
  // The span's begin and end count tokens, while its data holds the text. The tokens must
  // therefore be in the segment before this call, or the span would end too early.
  span->set_end(segment->token_size());
}

absl::StatusOr<Segment> PreprocUtilities::MergeSegments(const std::vector<Segment>& segments) {
  // No segments give an empty one. A single segment is copied whole with all its annotations,
  // whereas a real merge carries over just the annotations handled below.
  if (segments.empty()) return Segment();
  if (segments.size() == 1) return segments[0];

  Segment merged;
  // The number of raw bytes in the segments already merged, which is the distance the current
  // segment's tokens have to move.
  int64_t offset = 0;
  std::string raw_texts;
  for (const Segment& segment : segments) {
    for (const Token& token : segment.token()) {
      Token* copy = merged.add_token();
      *copy = token;
      // Nothing to shift as long as no raw text precedes the token, as in the first segment.
      if (offset == 0) continue;
      const int32_t index = GetTokenAnnotationIndex(*copy, TokenAnnotation::BEGIN_AND_END_BYTES);
      if (index < 0) continue;
      // Begin and end both move. If "ab " is followed by "cd", the offset is 3 and the token (0,
      // 2) of the second segment becomes (3, 5), which is "cd" in the merged "ab cd".
      for (TokenAnnotation::Label& label : *copy->mutable_annotation(index)->mutable_label()) {
        label.set_value(static_cast<int32_t>(label.value() + offset));
      }
    }
    const std::string raw = GetRawText(segment);
    // Advanced after the segment's own tokens were shifted, by the length of the very string that
    // is appended. A separator between the raw texts would have to be counted here too.
    offset += static_cast<int64_t>(raw.size());
    raw_texts += raw;
  }
  // Follows the loop because the span end is taken from the number of tokens in the merged
  // segment.
  SetUserInput(raw_texts, &merged);

  // The first segment decides whether the merged one gets piece ids at all. If it does, the ids
  // are appended in segment order, and segments without any are passed over.
  if (HasAnnotation(segments.front(), SegmentAnnotation::PIECE_IDS)) {
    SegmentAnnotation* piece_ids = merged.add_annotation();
    piece_ids->set_type(SegmentAnnotation::PIECE_IDS);
    for (const Segment& segment : segments) {
      const SegmentAnnotation* ids = GetSegmentAnnotation(segment, SegmentAnnotation::PIECE_IDS);
      if (ids == nullptr) continue;
      piece_ids->mutable_value()->Add(ids->value().begin(), ids->value().end());
    }
  }
  // The mark is taken from the last segment, whose end is also the end of the merged text; on
  // earlier segments it is dropped.
  if (HasAnnotation(segments.back(), SegmentAnnotation::HAS_PERIOD_TRICK)) {
    merged.add_annotation()->set_type(SegmentAnnotation::HAS_PERIOD_TRICK);
  }
  return merged;
}

// ---- Languages and scripts
// ----------------------------------------------------------------------------

absl::Status PreprocUtilities::GetLanguagesFromString(
    absl::string_view text, std::set<i18n::languages::Language>* languages) {
  // Reads a comma-separated list of codes or names. Blanks around an item and empty items are
  // ignored, so " en, ,fr" holds two items. Results are added to what the set already contains.
  for (absl::string_view item : absl::StrSplit(text, ',')) {
    item = absl::StripAsciiWhitespace(item);
    if (item.empty()) continue;
    i18n::languages::Language language;
    if (!kestrin_nlp::Languages::LanguageFromCodeOrName(item, &language)) {
      // Stops at the first unknown item. Languages listed before it have already been inserted, so
      // on an error the set may be partly filled.
      return util::InvalidArgumentErrorBuilder() << "Unknown language '" << item << "'";
    }
    languages->insert(language);
  }
  return absl::OkStatus();
}

// Returns a reference into the static tables, so no copy is made and the reference stays valid. A
// script that is not listed gives a shared empty set.
const std::set<i18n::languages::Language>& PreprocUtilities::GetLanguagesFromScript(
    UnicodeScript script) {
  // Has to be static, because a reference to it is returned.
  static const std::set<i18n::languages::Language>* const kNone =
      new std::set<i18n::languages::Language>();
  const auto& table = GetLanguageScriptTables().languages_of_script;
  const auto found = table.find(script);
  return found == table.end() ? *kNone : found->second;
}

// The opposite lookup: for SERBIAN it gives Latin and Cyrillic. A language that is not in the
// table gives an empty set and no error.
const std::set<UnicodeScript>& PreprocUtilities::GetScriptsFromLanguage(
    i18n::languages::Language language) {
  static const std::set<UnicodeScript>* const kNone = new std::set<UnicodeScript>();
  const auto& table = GetLanguageScriptTables().scripts_of_language;
  const auto found = table.find(language);
  return found == table.end() ? *kNone : found->second;
}

}  // namespace nlp
