// Reading segments as text and building them from text, for every
// pre-processing component and for the callers of a preprocessing run.
//
//   nlp::Segment segment = nlp::PreprocUtilities::ConvertTextToSegment(
//       "Hello  world", /*input_is_tokenized=*/false, /*sanitize_input=*/true,
//       nlp::PreprocUtilities::kTokenSplitChars);
//   PreprocUtilities::GetRawText(segment);        // "Hello  world" (USER_INPUT)
//   PreprocUtilities::GetTokenizedText(segment);  // "Hello world"
//   PreprocUtilities::GetSurfaceText(segment);    // surfaces in REORDERING order
//
// Text views of a segment: the raw text (what the user entered, from the
// USER_INPUT annotation), the trimmed raw text (without the bytes of SKIP
// tokens), the tokenized text (tokens' raw texts), the surface text
// (tokens' surfaces in reordered position) and the trimmed surface text
// (surfaces of tokens that are not SKIP). Joined texts are cleaned: no
// space next to a segment separator (tab), no runs of spaces, no leading or
// trailing space. A vector of segments joins its segments' texts with the
// segment separator; a SplittableSegment answers with its whole text.
//
// Malformed annotations are logged and read as empty texts or (0, 0); error
// logs never show the user's text, which goes to VLOG(1). Every function is
// thread-safe; the lookup tables are built once on first use.
#ifndef TOLVA_NLP_PREPROC_SEGMENTS_PREPROC_UTILITIES_H_
#define TOLVA_NLP_PREPROC_SEGMENTS_PREPROC_UTILITIES_H_

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/preproc/segments/preproc_segment.h"
#include "nlp/preproc/segments/segment.pb.h"
#include "util/utf8/unicode/unicodescript.h"

namespace nlp {

// The languages written in each script, as (language, script) pairs.
struct LanguageScriptPair {
  i18n::languages::Language language;
  UnicodeScript script;
};
extern const LanguageScriptPair kLanguageScriptPairs[];
extern const int kNumLanguageScriptPairs;

class PreprocUtilities {
 public:
  using TokenAnnotationType = TokenAnnotation::AnnotationTypes;

  static constexpr char kTokenSplitChars[] = " \t\n";
  static constexpr char kTokenSeparator[] = " ";
  static constexpr char kSegmentSeparator[] = "\t";
  static constexpr char kSurfaceAnnotationSeparator[] = "~~";

  PreprocUtilities() = delete;

  // ---- Counting ---------------------------------------------------------------

  static int NumTokens(const Segment& segment);
  static int NumTokens(const std::vector<Segment>& segments);
  static int NumTokens(const TokenizableSegment& segment);
  static int NumTokens(const std::vector<TokenizableSegment*>& segments);
  static int NumTokens(const AnnotatableSegment& segment);
  static int NumTokens(const std::vector<AnnotatableSegment*>& segments);

  // ---- Text views ---------------------------------------------------------------

  // The data of the one span of the USER_INPUT annotation's one label; ""
  // without the annotation, and "" with an error log when it is malformed.
  // Vectors concatenate their segments' raw texts without separator.
  static std::string GetRawText(const Segment& segment);
  static std::string GetRawText(const std::vector<Segment>& segments);
  static std::string GetRawText(const SplittableSegment& segment);
  static std::string GetRawText(const TokenizableSegment& segment);
  static std::string GetRawText(const AnnotatableSegment& segment);
  static std::string GetRawText(const std::vector<TokenizableSegment*>& segments);
  static std::string GetRawText(const std::vector<AnnotatableSegment*>& segments);
  // The bytes of `text` in the token's byte range; "" (logged) when the
  // range does not lie inside the text or starts at its end.
  static std::string GetRawText(absl::string_view text, const Token& token);
  // The raw bytes from the begin of token `first` to the end of token
  // `last` - 1; "" for first >= last or an empty raw text.
  static std::string GetRawTextForTokenRange(const Segment& segment, int32_t first, int32_t last);
  // The surfaces of tokens [first, last) joined with single spaces.
  static std::string GetSurfaceTextForTokenRange(const Segment& segment, int32_t first,
                                                 int32_t last);

  // The raw text without the byte ranges of SKIP tokens; "" (logged) when
  // such a range lies outside the raw text. Vectors concatenate.
  static std::string GetTrimmedRawText(const Segment& segment);
  static std::string GetTrimmedRawText(const std::vector<Segment>& segments);
  static std::string GetTrimmedRawText(const SplittableSegment& segment);
  static std::string GetTrimmedRawText(const TokenizableSegment& segment);
  static std::string GetTrimmedRawText(const AnnotatableSegment& segment);
  static std::string GetTrimmedRawText(const std::vector<TokenizableSegment*>& segments);
  static std::string GetTrimmedRawText(const std::vector<AnnotatableSegment*>& segments);

  // The tokens' raw texts joined with kTokenSeparator, cleaned.
  static std::string GetTokenizedText(const Segment& segment);
  static std::string GetTokenizedText(const SplittableSegment& segment);
  static std::string GetTokenizedText(const Token& token);
  static std::string GetTokenizedText(const std::vector<Segment>& segments);
  static std::string GetTokenizedText(const TokenizableSegment& segment);
  static std::string GetTokenizedText(const std::vector<TokenizableSegment*>& segments);
  static std::string GetTokenizedText(const AnnotatableSegment& segment);
  static std::string GetTokenizedText(const std::vector<AnnotatableSegment*>& segments);

  // The pieces of GetSurfaceVector(segment, true) joined with
  // kTokenSeparator, cleaned.
  static std::string GetSurfaceText(const Segment& segment);
  static std::string GetSurfaceText(const Token& token);
  static std::string GetSurfaceText(const std::vector<Segment>& segments);
  static std::string GetSurfaceText(const TokenizableSegment& segment);
  static std::string GetSurfaceText(const SplittableSegment& segment);
  static std::string GetSurfaceText(const std::vector<TokenizableSegment*>& segments);
  static std::string GetSurfaceText(const AnnotatableSegment& segment);
  static std::string GetSurfaceText(const std::vector<AnnotatableSegment*>& segments);

  // The surfaces of the tokens that are not SKIP, in token order, cleaned.
  static std::string GetTrimmedSurfaceText(const Token& token);
  static std::string GetTrimmedSurfaceText(const Segment& segment);
  static std::string GetTrimmedSurfaceText(const std::vector<Segment>& segments);
  static std::string GetTrimmedSurfaceText(const TokenizableSegment& segment);
  static std::string GetTrimmedSurfaceText(const std::vector<TokenizableSegment*>& segments);
  static std::string GetTrimmedSurfaceText(const AnnotatableSegment& segment);
  static std::string GetTrimmedSurfaceText(const std::vector<AnnotatableSegment*>& segments);

  // Each token's surface placed at its position (its REORDERING value when
  // `reorder` and valid, else its index; an invalid one is logged), then
  // every slot split at spaces without empty pieces. Views into the
  // segment's surfaces.
  static std::vector<absl::string_view> GetSurfaceVector(const Segment& segment, bool reorder);
  static std::vector<absl::string_view> GetSurfaceVector(const TokenizableSegment& segment,
                                                         bool reorder);
  static std::vector<absl::string_view> GetSurfaceVector(const AnnotatableSegment& segment,
                                                         bool reorder);
  // The tokens' raw texts, as views into the segment.
  static std::vector<absl::string_view> GetTokenVector(const Segment& segment);
  static std::vector<absl::string_view> GetTokenVector(const TokenizableSegment& segment);
  static std::vector<absl::string_view> GetTokenVector(const AnnotatableSegment& segment);

  // No tokens and an empty raw text; a vector when all its segments are.
  static bool IsEmpty(const Segment& segment);
  static bool IsEmpty(const TokenizableSegment& segment);
  static bool IsEmpty(const AnnotatableSegment& segment);
  static bool IsEmpty(const SplittableSegment& segment);
  static bool IsEmpty(const std::vector<Segment>& segments);

  // A segment with tokens has a USER_INPUT annotation, and the byte ranges
  // of its regular tokens are non-empty, ascending, without overlap and
  // inside the raw text. A SplittableSegment: its pieces tile its text.
  static bool IsUserInputConsistent(const SplittableSegment& segment);
  static bool IsUserInputConsistent(const Segment& segment);
  static bool IsUserInputConsistent(const std::vector<Segment>& segments);
  static bool IsUserInputConsistent(const TokenizableSegment& segment);
  static bool IsUserInputConsistent(const std::vector<TokenizableSegment*>& segments);

  // ---- Cleaning of joined texts ----------------------------------------------------

  // " \t" then "\t " become "\t", one left-to-right pass each.
  static std::string RemoveTokenSegmentSeparator(absl::string_view text);
  // Runs of spaces collapse and the ends are trimmed; a text of at most one
  // byte is returned as it is.
  static std::string RemoveExtraTokenSeparators(absl::string_view text);

  // ---- Tokens and annotations ---------------------------------------------------------

  // The token's text after the surface edits of the annotate phase: its raw
  // text (a meta or context token's surface), replaced by the last
  // SURFACE_REPLACEMENT label, then "~~"-joined SURFACE_ANNOTATIONs and the
  // left and right insertions, space-separated.
  static std::string GetRearrangedSurface(const Token& token);
  // "[raw]" and "[surface]" of every token, each pair padded with spaces to
  // one width in characters, joined with spaces: two lines that align.
  static std::pair<std::string, std::string> GetBracketView(const Segment& segment);
  // The BEGIN_AND_END_BYTES range; (0, 0) without it, and (0, 0) with an
  // error log when it has not exactly two labels.
  static std::pair<int32_t, int32_t> GetByteOffsets(const Token& token);
  // From the begin of the first token to the end of the last; (0, 0) for a
  // segment without tokens.
  static std::pair<int32_t, int32_t> GetByteOffsets(const Segment& segment);
  // The first label's value of the token's annotation of `type`, when set;
  // otherwise `default_position`.
  static int32_t GetPosition(int32_t default_position, const Token& token,
                             TokenAnnotationType type);

  // The index of the first annotation of `type`, or -1.
  static int32_t GetTokenAnnotationIndex(const Token& token, TokenAnnotationType type);
  // The first annotation of `type`, or null.
  static const TokenAnnotation* GetTokenAnnotation(const Token& token, TokenAnnotationType type);
  static bool HasAnnotation(const Token& token, TokenAnnotationType type);
  // `type` is a SegmentAnnotation::AnnotationTypes value.
  static int32_t GetSegmentAnnotationIndex(const Segment& segment, int type);
  static const SegmentAnnotation* GetSegmentAnnotation(const Segment& segment, int type);
  static bool HasAnnotation(const Segment& segment, int type);
  static bool IsMetaToken(const Token& token);
  static bool IsContextToken(const Token& token);

  // ---- Building segments ----------------------------------------------------------------

  // One token per non-empty piece of the (sanitised, when asked) text
  // between bytes of `token_delimiters`. Unless `input_is_tokenized`, the
  // tokens carry their byte ranges and the text is stored as USER_INPUT.
  // An empty text gives an empty segment.
  static Segment ConvertTextToSegment(absl::string_view text, bool input_is_tokenized,
                                      bool sanitize_input, absl::string_view token_delimiters);
  // The same into `*segment` (must not be null), replacing its contents.
  static void ConvertTextToSegment(absl::string_view text, Segment* segment,
                                   bool input_is_tokenized, bool sanitize_input,
                                   absl::string_view token_delimiters);
  // One segment per piece of `text` cut at any byte of `segment_delimiters`
  // (empty pieces kept, as empty segments); the whole text is one piece
  // when there are no delimiters.
  static std::vector<Segment> ConvertTextToSegments(absl::string_view text, bool input_is_tokenized,
                                                    bool sanitize_input,
                                                    absl::string_view token_delimiters,
                                                    absl::string_view segment_delimiters);
  // The same into `*segments` (must not be null), replacing its contents.
  static void ConvertTextToSegments(absl::string_view text, std::vector<Segment>* segments,
                                    bool input_is_tokenized, bool sanitize_input,
                                    absl::string_view token_delimiters,
                                    absl::string_view segment_delimiters);
  // One segment per given piece.
  static std::vector<Segment> ConvertTextToSegments(const std::vector<absl::string_view>& pieces,
                                                    bool input_is_tokenized, bool sanitize_input,
                                                    absl::string_view token_delimiters);

  // Invalid UTF-8 bytes become spaces, ProblematicCharacters
  // (problematic_characters.h) are removed, the text is normalised for
  // display, and "፡፡" becomes "።".
  static std::string Sanitize(absl::string_view text);

  // Appends a USER_INPUT annotation holding `text` over all current tokens
  // (an existing one is not looked for).
  static void SetUserInput(absl::string_view text, Segment* segment);

  // One segment for the list: all tokens, with byte ranges shifted past the
  // raw texts of the segments before; the joined raw texts as USER_INPUT;
  // the PIECE_IDS values joined when the first segment has them;
  // HAS_PERIOD_TRICK when the last segment has it.
  static absl::StatusOr<Segment> MergeSegments(const std::vector<Segment>& segments);

  // ---- Languages and scripts --------------------------------------------------------------

  // Inserts the languages of the comma-separated codes or names (blanks
  // around them and empty items ignored). An unknown item is
  // InvalidArgument "Unknown language '<item>'"; earlier items stay
  // inserted.
  static absl::Status GetLanguagesFromString(absl::string_view text,
                                             std::set<i18n::languages::Language>* languages);
  // Empty sets for values the table does not name.
  static const std::set<i18n::languages::Language>& GetLanguagesFromScript(UnicodeScript script);
  static const std::set<UnicodeScript>& GetScriptsFromLanguage(i18n::languages::Language language);
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_SEGMENTS_PREPROC_UTILITIES_H_
