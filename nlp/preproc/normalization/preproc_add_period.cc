/*
 * Adds a sentence-ending mark, chosen by language, to short segments that do not already end in
 * punctuation. Initialize resets the settings, fills the table of marks and reads the options, so
 * it has to come before a run. Tokenize and Annotate pass the same ShouldRun test and then call
 * one AddPeriod template for each segment. The two views differ only in how length is counted and
 * how the mark is inserted.
 */
#include "nlp/preproc/normalization/preproc_add_period.h"

#include <type_traits>

#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "i18n/utf8/unicodeset.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "unicode/utf8.h"
#include "util/status/status_builder.h"
#include "util/utf8/unicode/unicodeprops.h"

namespace nlp {
namespace {

constexpr char kEndOfSentence[] = "</s>";
constexpr char kWordPieceStart[] = "\u2581";
constexpr char kAddedPeriodCounter[] = "num-added-artificial-period";

// The set is built on first use and never destroyed, so it stays usable during program exit.
const i18n_utils::UnicodeSet& PunctuationSet() {
  static const auto* set = new i18n_utils::UnicodeSet("[:P:]");
  return *set;
}

// Languages that are absent here get "." in AddPeriod. The lookup is by exact key, so a code has
// to be written as it is here, such as "zh-Hant", to find its mark.
absl::flat_hash_map<std::string, std::string> PeriodMap() {
  absl::flat_hash_map<std::string, std::string> periods = {
      {"am", "."},  // the ASCII full stop, not U+1362
      {"hy", ":"},  // the ASCII colon, not U+0589
      {"bo", "\u0F0D"}, {"dz", "\u0F0D"}, {"km", "\u17D4"},
      {"mni-Mtei", "\uABEB"}, {"my", "\u104B"}, {"ti", "\u1362"}, {"ur", "\u06D4"},
  };
  for (const char* code : {"as", "bho", "bn", "brx", "brx-Beng", "doi", "gom", "hi", "mai", "mni",
                           "ne", "new", "or", "sa", "sat-Beng"}) {
    periods[code] = "\u0964";
  }
  for (const char* code : {"ja", "yue", "zh", "zh-Hant"}) periods[code] = "\u3002";
  return periods;
}

// Empty text counts as blank. Only ASCII whitespace is recognised here, while EndsWithPunctuation
// uses the Unicode property.
bool IsBlank(absl::string_view text) {
  for (char c : text) {
    if (!absl::ascii_isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Parses a boolean option into `*out`, or the component's error.
absl::Status ParsePeriodBool(absl::string_view value, bool* out) {
  if (absl::SimpleAtob(value, out)) return absl::OkStatus();
  return util::InvalidArgumentErrorBuilder() << "Could not parse boolean value '" << value << "'";
}

}  // namespace

PreprocAddPeriod::PreprocAddPeriod() { SetMode(PREPROC_TOKENIZE); }

PreprocAddPeriod::~PreprocAddPeriod() = default;

absl::Status PreprocAddPeriod::Initialize(absl::string_view options) {
  // Every setting goes back to its default first, so a second call does not inherit options from
  // an earlier one. If an option is refused, those before it in the list have already taken
  // effect.
  SetMode(PREPROC_TOKENIZE);
  periods_ = PeriodMap();
  // The limit is exclusive: with 5, a segment of four tokens can get a mark and one of five
  // cannot.
  max_sent_len_ = 5;
  ignore_punct_sequences_ = false;
  use_wpm_tokens_ = false;
  skip_for_multi_segments_ = false;
  skip_in_training_ = false;

  ComponentOptionList parsed;
  const absl::Status parsed_status = ComponentUtilities::ParseOptionsString(options, &parsed);
  // Keeps the parser's message but reports every parse failure as InvalidArgument.
  if (!parsed_status.ok()) return util::InvalidArgumentErrorBuilder() << parsed_status.message();
  for (const auto& [key, value] : parsed) {
    absl::Status status;
    if (key == "max_sent_len") {
      if (!absl::SimpleAtoi(value, &max_sent_len_)) {
        return util::InvalidArgumentErrorBuilder()
               << "Could not parse integer value '" << value << "'";
      }
    } else if (key == "ignore_punct_sequences") {
      status = ParsePeriodBool(value, &ignore_punct_sequences_);
    } else if (key == "use_wpm_tokens") {
      status = ParsePeriodBool(value, &use_wpm_tokens_);
    } else if (key == "skip_for_multi_segments") {
      status = ParsePeriodBool(value, &skip_for_multi_segments_);
    } else if (key == "skip_in_training") {
      status = ParsePeriodBool(value, &skip_in_training_);
    } else if (key == "skip_operation") {
      // The old name still works and sets the same field as the new one, so if both are given the
      // later one wins.
      LOG(WARNING) << "Option 'skip_operation' has been renamed 'skip_in_training'";
      status = ParsePeriodBool(value, &skip_in_training_);
    } else if (key == "mode") {
      const std::string lower = absl::AsciiStrToLower(value);
      if (lower == "annotate") {
        SetMode(PREPROC_ANNOTATE);
      } else if (lower == "tokenize") {
        SetMode(PREPROC_TOKENIZE);
      } else {
        return util::InvalidArgumentErrorBuilder() << "Unsupported mode: " << value;
      }
    } else {
      return util::InvalidArgumentErrorBuilder() << "Unknown option '" << key << "'";
    }
    if (!status.ok()) return status;
  }
  return absl::OkStatus();
}

bool PreprocAddPeriod::ShouldRun(const ExtendedPreprocOptions& options,
                                 size_t num_segments) const {
  if (options.apply_operation) {
    LOG(WARNING) << "Option 'apply_operation' has been renamed 'inference_mode'";
  }
  // Either the new or the old flag counts as inference, so a caller that still sets
  // `apply_operation` is not taken for training.
  if (skip_in_training_ && !options.inference_mode && !options.apply_operation) return false;
  if (num_segments == 0) return false;
  // The number of segments in the call decides for all of them: with the option set, two segments
  // mean that neither gets a mark.
  return !(skip_for_multi_segments_ && num_segments > 1);
}

absl::Status PreprocAddPeriod::Tokenize(const ExtendedPreprocOptions& options,
                                        const std::vector<TokenizableSegment*>& segments) const {
  if (!ShouldRun(options, segments.size())) return absl::OkStatus();
  for (TokenizableSegment* segment : segments) {
    const absl::Status status = AddPeriod(options.language_code, segment);
    if (!status.ok()) return status;
  }
  return absl::OkStatus();
}

absl::Status PreprocAddPeriod::Annotate(const ExtendedPreprocOptions& options,
                                        const std::vector<AnnotatableSegment*>& segments) const {
  if (!ShouldRun(options, segments.size())) return absl::OkStatus();
  for (AnnotatableSegment* segment : segments) {
    const absl::Status status = AddPeriod(options.language_code, segment);
    if (!status.ok()) return status;
  }
  return absl::OkStatus();
}

template <typename SegmentView>
absl::Status PreprocAddPeriod::AddPeriod(absl::string_view language_code,
                                         SegmentView* segment) const {
  // Walks back over end-of-sentence markers, meta tokens and blanks to the last token with real
  // text. For "Hello", "world", "</s>" it stops at index 1. An empty segment, or one with nothing
  // but such tokens, ends at -1 and is left alone.
  int last = segment->tokens_size() - 1;
  for (; last >= 0; --last) {
    const Token& token = segment->tokens(last);
    if (token.raw() == kEndOfSentence || PreprocUtilities::IsMetaToken(token) ||
        IsBlank(token.raw())) {
      continue;
    }
    break;
  }
  if (last < 0) return absl::OkStatus();

  int length = 0;
  if constexpr (std::is_same_v<SegmentView, TokenizableSegment>) {
    // Counts every token, including the trailing ones skipped above, so "</s>" uses up one place
    // of the limit.
    length = segment->tokens_size();
  } else {
    // An annotated token can hold several words, so the words between spaces are counted instead.
    // A surface of spaces alone adds nothing.
    for (const Token& token : segment->tokens()) {
      const std::string surface = PreprocUtilities::GetRearrangedSurface(token);
      for (absl::string_view word : absl::StrSplit(surface, ' ', absl::SkipEmpty())) {
        (void)word;
        ++length;
      }
    }
  }
  if (length >= max_sent_len_) return absl::OkStatus();
  if (EndsWithPunctuation(segment->tokens(last))) return absl::OkStatus();

  const auto it = periods_.find(language_code);
  // With `use_wpm_tokens_` the mark carries the word-start sign, so that it reads as a piece of
  // its own: U+2581 followed by "." for English.
  const std::string period =
      absl::StrCat(use_wpm_tokens_ ? kWordPieceStart : "", it == periods_.end() ? "." : it->second);
  VLOG(1) << PreprocUtilities::GetTokenizedText(*segment);
  if constexpr (std::is_same_v<SegmentView, TokenizableSegment>) {
    // Splits the last real token into its own text and the mark, so "world" becomes "world" and
    // ".", and a following "</s>" stays at the end.
    segment->SplitToken(last, {std::string(segment->raw(last)), period});
  } else {
    // Here the existing token stays whole and the mark goes in after it.
    segment->InsertTokenSurfaceToRight(last, period);
  }
  // Reached only when a mark was added, so the annotation and the counter do not cover segments
  // that were passed over.
  segment->AddSegmentAnnotation(SegmentAnnotation::HAS_PERIOD_TRICK);
  IncrementCounter(kAddedPeriodCounter);
  VLOG(1) << PreprocUtilities::GetTokenizedText(*segment);
  return absl::OkStatus();
}

// The template body is in this source file, so both versions are instantiated here for callers
// elsewhere to link against.
template absl::Status PreprocAddPeriod::AddPeriod<TokenizableSegment>(absl::string_view,
                                                                      TokenizableSegment*) const;
template absl::Status PreprocAddPeriod::AddPeriod<AnnotatableSegment>(absl::string_view,
                                                                      AnnotatableSegment*) const;

// Looks at the last character that is not whitespace. A true result means that AddPeriod adds
// nothing.
bool PreprocAddPeriod::EndsWithPunctuation(const Token& token) const {
  const std::string& raw = token.raw();
  if (raw.empty()) return false;
  // The text's characters; an ill-formed byte is one character, U+FFFD.
  std::vector<UChar32> chars;
  const int32_t size = static_cast<int32_t>(raw.size());
  for (int32_t i = 0; i < size;) {
    UChar32 c;
    // U8_NEXT moves `i` past what it has read and gives a negative value for ill-formed input, so
    // the loop always advances.
    U8_NEXT(raw.data(), i, size, c);
    chars.push_back(c < 0 ? 0xFFFD : c);
  }
  int last = static_cast<int>(chars.size()) - 1;
  while (last >= 0 && UnicodeProps::IsWhitespace(chars[last])) --last;
  // Stays true when the token holds only whitespace, so no mark is added after it.
  bool result = true;
  if (last >= 0) {
    const i18n_utils::UnicodeSet& punctuation = PunctuationSet();
    result = punctuation.HoldsFor(chars[last]);
    // With the option set, two punctuation characters in a row do not count as an ending: "wait!"
    // gives true, but "wait?!" gives false and gets a mark. Only this token is examined, so a lone
    // "!" still gives true whatever token comes before it.
    if (ignore_punct_sequences_ && result && last > 0 && punctuation.HoldsFor(chars[last - 1])) {
      result = false;
    }
  }
  VLOG(1) << "Ends in punct: '" << raw << "' " << result;
  return result;
}

REGISTER_NLP_COMPONENT(PreprocComponent, PreprocAddPeriod);

}  // namespace nlp
