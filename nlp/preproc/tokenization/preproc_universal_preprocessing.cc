#include "nlp/preproc/tokenization/preproc_universal_preprocessing.h"

#include <algorithm>
#include <list>
#include <string>
#include <utility>

#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_replace.h"
#include "i18n/utf8/encodingutils.h"
#include "nlp/common/unicode_normalizer.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/tokenization/preproc_upp2.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "nlp/preproc/normalization/tamil_normalization.h"
#include "nlp/preproc/upp2/universal_preprocessor2.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "util/utf8/unicode/unicodeprops.h"
#include "util/utf8/unicode/unilib.h"

namespace nlp {
namespace {

using universal_preprocessor::UniversalPreprocessor2;
using UppToken = universal_preprocessor::Token;

// Separators that are not white space to Unicode but cut words here.
bool IsInvisibleSeparator(int c) {
  switch (c) {
    case 0x1360:  // Ethiopic section mark
    case 0x1361:  // Ethiopic wordspace
    case 0x1368:  // Ethiopic paragraph separator
    case 0x200B:  // zero width space
    case 0x200E:  // left-to-right mark
    case 0x200F:  // right-to-left mark
    case 0x205F:  // medium mathematical space
    case 0xFEFF:  // zero width no-break space
      return true;
    default:
      return false;
  }
}

// `text` with every separator character replaced by spaces, byte for byte.
std::string BlankSeparators(absl::string_view text) {
  constexpr absl::string_view kWordspace = "\u1361";
  std::string out;
  out.reserve(text.size());
  const char* p = text.data();
  const char* const end = text.data() + text.size();
  while (p < end) {
    // Two wordspaces in a row are an Ethiopic full stop and stay.
    if (absl::StartsWith(absl::string_view(p, end - p), kWordspace) &&
        absl::StartsWith(absl::string_view(p, end - p).substr(kWordspace.size()), kWordspace)) {
      out.append(p, 2 * kWordspace.size());
      p += 2 * kWordspace.size();
      continue;
    }
    int c = 0;
    int length = EncodingUtils::DecodeUTF8Char(p, static_cast<int>(end - p), &c);
    // Each byte of an ill-formed or cut-off character is a separator.
    if (length == 0 || (c == 0xFFFD && length != 3)) {
      out.push_back(' ');
      ++p;
      continue;
    }
    if (UnicodeProps::IsWhitespace(c) || IsInvisibleSeparator(c) || !UniLib::IsInterchangeValid(c)) {
      out.append(length, ' ');
    } else {
      out.append(p, length);
    }
    p += length;
  }
  return out;
}

// The normaliser's fold of `word`, except that the zero-width joiners and
// non-joiners and the combining marks stay where they stand: the
// invisible-mark rule has dropped every joiner that shapes nothing, and the
// rest join or keep apart the letters and emoji beside them; a mark, on a
// letter no precomposed form holds or on none, is part of what was written.
// A word copied untranslated must keep them all.
std::string FoldKeepingJoinersAndMarks(absl::string_view word) {
  constexpr absl::string_view kJoiners[] = {"\u200C", "\u200D"};
  std::string out;
  while (!word.empty()) {
    size_t next = word.size();
    for (absl::string_view joiner : kJoiners) next = std::min(next, word.find(joiner));
    out += UnicodeNormalizer::NormalizeStringKeepingMarks(word.substr(0, next));
    if (next == word.size()) break;
    out.append(word.data() + next, 3);  // each joiner is three bytes
    word.remove_prefix(next + 3);
  }
  return out;
}

}  // namespace

PreprocUniversalPreprocessing::PreprocUniversalPreprocessing() { SetMode(PREPROC_TOKENIZE); }

PreprocUniversalPreprocessing::~PreprocUniversalPreprocessing() = default;

absl::Status PreprocUniversalPreprocessing::Initialize(absl::string_view options) {
  SetMode(PREPROC_TOKENIZE);
  todo_ = UniversalPreprocessor2::GetDefaultTodo();
  skip_pre_normalization_ = false;
  skip_post_normalization_ = false;
  bool use_offline_settings = false;

  absl::StatusOr<ComponentOptionList> parsed = ComponentUtilities::ParseOptions(options, ':');
  if (!parsed.ok()) return util::InvalidArgumentErrorBuilder() << parsed.status().message();
  for (const auto& [key, value] : *parsed) {
    bool* flag = nullptr;
    if (key == "upp_todo") {
      todo_ = value;
      continue;
    } else if (key == "use_offline_settings") {
      flag = &use_offline_settings;
    } else if (key == "skip_pre_normalization") {
      flag = &skip_pre_normalization_;
    } else if (key == "skip_post_normalization") {
      flag = &skip_post_normalization_;
    } else {
      return util::InvalidArgumentErrorBuilder() << "Unknown option \"" << key << "\"";
    }
    if (!absl::SimpleAtob(value, flag)) {
      return util::InvalidArgumentErrorBuilder() << "Could not parse bool '" << value << "'";
    }
  }
  if (use_offline_settings) todo_ = std::string(kOfflineTodo);
  if (UniversalPreprocessor2::GetSingleton() == nullptr) {
    return util::InternalErrorBuilder() << "Failed to initialize UniversalPreprocessor2 singleton";
  }
  return absl::OkStatus();
}

absl::Status PreprocUniversalPreprocessing::Tokenize(
    const ExtendedPreprocOptions& options, const std::vector<TokenizableSegment*>& segments) const {
  RETURN_IF_ERROR(ApplyUpp2ToSegments(
      options, segments,
      [&](TokenizableSegment* segment) { return ApplyUpp2OnRawText(options, segment); },
      [&](TokenizableSegment* segment) { return ApplyUpp2OnTokenizedText(options, segment); }));
  if (!options.input_is_tokenized && !PreprocUtilities::IsUserInputConsistent(segments)) {
    return util::InvalidArgumentErrorBuilder() << "segments are not consistent with UserInput";
  }
  return absl::OkStatus();
}

absl::Status PreprocUniversalPreprocessing::PostProcess(const ExtendedPreprocOptions& options,
                                                        std::vector<UppToken>* tokens) const {
  RETURN_IF_ERROR(SplitHyphenatedWords(options, tokens));
  if (skip_post_normalization_) return absl::OkStatus();
  SplitMultiWords(options, tokens);
  NormalizeAfterUPP2(options, tokens);
  return absl::OkStatus();
}

absl::Status PreprocUniversalPreprocessing::ApplyUpp2OnRawText(const ExtendedPreprocOptions& options,
                                                               TokenizableSegment* segment) const {
  const std::string text = options.input_is_tokenized
                               ? PreprocUtilities::GetTokenizedText(*segment)
                               : PreprocUtilities::GetRawText(*segment);
  std::vector<UppToken> tokens;
  RETURN_IF_ERROR(
      UniversalPreprocessor2::GetSingleton()->SafeTokenize(options.language, todo_, text, &tokens));
  RETURN_IF_ERROR(PostProcess(options, &tokens));

  Segment new_segment;
  TokenizableSegment rebuilt(&new_segment);
  rebuilt.AppendTokens(tokens);
  if (!options.input_is_tokenized) {
    std::string user_input = text;
    const SegmentAnnotation* annotation =
        PreprocUtilities::GetSegmentAnnotation(*segment->segment(), SegmentAnnotation::USER_INPUT);
    if (annotation != nullptr) {
      if (annotation->label_size() != 1) {
        return util::InvalidArgumentErrorBuilder()
               << "USER_INPUT annotation must have exactly 1 label";
      }
      if (annotation->label(0).span_size() != 1) {
        return util::InvalidArgumentErrorBuilder()
               << "USER_INPUT annotation label must have exactly 1 span";
      }
      if (!annotation->label(0).span(0).has_data()) {
        return util::InvalidArgumentErrorBuilder()
               << "USER_INPUT annotation label span must have data";
      }
      user_input = annotation->label(0).span(0).data();
    }
    SetUserInputAnnotation(user_input, &rebuilt);
  } else {
    // The segment view refuses to swap away a stored user input; that
    // must not pass for success.
    std::string old_input;
    if (segment->HasUserInputAnnotation(&old_input) && !old_input.empty()) {
      return util::InvalidArgumentErrorBuilder()
             << "Tokenized input must not carry a USER_INPUT annotation";
    }
  }
  segment->Swap(&rebuilt);
  return absl::OkStatus();
}

absl::Status PreprocUniversalPreprocessing::ApplyUpp2OnTokenizedText(
    const ExtendedPreprocOptions& options, TokenizableSegment* segment) const {
  const UniversalPreprocessor2* upp = UniversalPreprocessor2::GetSingleton();
  std::vector<UppToken> tokens;
  for (int i = 0; i < segment->tokens_size(); ++i) {
    if (GetTokenType(segment->tokens(i)) != TOKEN_TYPE_WORD) continue;
    RETURN_IF_ERROR(upp->SafeTokenize(options.language, todo_, segment->raw(i), &tokens));
    RETURN_IF_ERROR(PostProcess(options, &tokens));
    segment->SetTokenText(i, UniversalPreprocessor2::GetText(tokens));
  }
  return segment->MergeEmptyTokens();
}

absl::Status PreprocUniversalPreprocessing::SplitHyphenatedWords(
    const ExtendedPreprocOptions& options, std::vector<UppToken>* tokens) const {
  const UniversalPreprocessor2* upp = UniversalPreprocessor2::GetSingleton();
  std::vector<UppToken> split;
  split.reserve(tokens->size());
  std::vector<UppToken> pieces;
  for (const UppToken& token : *tokens) {
    const std::string normalized = UnicodeNormalizer::NormalizeString(token.text);
    VLOG(1) << token.text << " ==> " << normalized;
    if (normalized.find('-') == std::string::npos || IsUrlOrEmail(normalized)) {
      split.push_back(token);
      continue;
    }
    if (normalized == "-") {
      UppToken dash = token;
      dash.text = "--";
      split.push_back(std::move(dash));
      continue;
    }
    RETURN_IF_ERROR(upp->SafeTokenize(i18n::languages::UNKNOWN_LANGUAGE, kHyphenTodo,
                                      std::list<UppToken>{token}, &pieces));
    split.insert(split.end(), pieces.begin(), pieces.end());
  }
  *tokens = std::move(split);
  return absl::OkStatus();
}

void PreprocUniversalPreprocessing::SplitMultiWords(const ExtendedPreprocOptions& options,
                                                    std::vector<UppToken>* tokens) const {
  std::vector<UppToken> split;
  split.reserve(tokens->size());
  for (UppToken& token : *tokens) {
    const std::string blanked = BlankSeparators(token.text);
    if (blanked.find(' ') == std::string::npos) {
      split.push_back(std::move(token));
      continue;
    }
    size_t position = 0;
    while (position < blanked.size()) {
      const size_t start = blanked.find_first_not_of(' ', position);
      if (start == std::string::npos) break;
      size_t stop = blanked.find(' ', start);
      if (stop == std::string::npos) stop = blanked.size();
      const int32_t begin = token.begin + static_cast<int32_t>(start);
      split.emplace_back(absl::string_view(blanked).substr(start, stop - start), false, begin);
      position = stop;
    }
  }
  *tokens = std::move(split);
}

void PreprocUniversalPreprocessing::NormalizeAfterUPP2(const ExtendedPreprocOptions& options,
                                                       std::vector<UppToken>* tokens) const {
  size_t kept = 0;
  for (size_t i = 0; i < tokens->size(); ++i) {
    UppToken& token = (*tokens)[i];
    NormalizeSingleWordAfterUPP2(options, &token.text);
    if (token.text.empty()) continue;
    if (kept != i) (*tokens)[kept] = std::move(token);
    ++kept;
  }
  tokens->resize(kept);
}

void PreprocUniversalPreprocessing::NormalizeSingleWordAfterUPP2(
    const ExtendedPreprocOptions& options, std::string* word) const {
  // The normaliser folds the wave dash into a tilde, which would leave its
  // replacement below without effect.
  *word = FoldKeepingJoinersAndMarks(absl::StrReplaceAll(*word, {{"\u301C", "--"}}));
  // No replacement holds another's search text, so one pass does all.
  *word = absl::StrReplaceAll(*word, {{"\u3002", "."},
                                      {"\u3001", ","},
                                      {"\u301C", "--"},
                                      {"\u2026", "..."}});
  NormalizeMultigraphs(word);
  if (options.language == i18n::languages::TAMIL) {
    std::string normalized;
    TamilPreProcessor::ApplyTamilNormalization(*word, &normalized);
    *word = std::move(normalized);
    VLOG(3) << "Input after performing Tamil normalization:" << *word;
  }
}

void PreprocUniversalPreprocessing::NormalizeMultigraphs(std::string* word) const {
  // No replacement holds another's search text, so one pass does all.
  *word = absl::StrReplaceAll(*word, {
                                         {"\u0EB3", "\u0ECD\u0EB2"},
                                         {"\u0EDD", "\u0EAB\u0EA1"},
                                         {"\u1361\u1361", "\u1362"},
                                         {"\u09F7", "."},
                                         {"\u0B94", "\u0B92\u0BD7"},
                                         {"\u0BCA", "\u0BC6\u0BBE"},
                                         {"\u0BCB", "\u0BC7\u0BBE"},
                                         {"\u0BCC", "\u0BC6\u0BD7"},
                                         {"\u0F08", "\u0F0B."},
                                         {"\u0F0D", "\u0F0B."},
                                         {"\u0F0E", "\u0F0B."},
                                         {"\u0F0F", "\u0F0B."},
                                         {"\u0F11", "\u0F0B."},
                                         {"\u0F14", "\u0F0B,"},
                                     });
}

void PreprocUniversalPreprocessing::SetUserInputAnnotation(absl::string_view user_input,
                                                           TokenizableSegment* segment) const {
  SegmentAnnotation* annotation = segment->AddSegmentAnnotation(SegmentAnnotation::USER_INPUT);
  annotation->clear_label();
  SegmentAnnotation::Label::Span* span = annotation->add_label()->add_span();
  span->set_begin(0);
  span->set_end(segment->tokens_size());
  span->set_data(user_input.data(), user_input.size());
}

bool PreprocUniversalPreprocessing::IsUrlOrEmail(absl::string_view text) const {
  return UniversalPreprocessor2::GetSingleton()->IsUrlOrEmail(std::string(text));
}

bool PreprocUniversalPreprocessing::EndsWithTrailingSymbol(absl::string_view text) const {
  return UniversalPreprocessor2::EndsWithTrailingSymbol(text);
}

REGISTER_NLP_COMPONENT(PreprocComponent, PreprocUniversalPreprocessing);

}  // namespace nlp
