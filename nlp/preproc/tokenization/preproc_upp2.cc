#include "nlp/preproc/tokenization/preproc_upp2.h"

#include <map>
#include <optional>
#include <utility>

#include "absl/log/log.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_replace.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "nlp/preproc/upp2/universal_preprocessor2.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace nlp {

using universal_preprocessor::UniversalPreprocessor2;

TokenType GetTokenType(const Token& token) {
  if (PreprocUtilities::HasAnnotation(token, TokenAnnotation::META_TOKEN)) return TOKEN_TYPE_META;
  if (PreprocUtilities::HasAnnotation(token, TokenAnnotation::CONTEXT_TOKEN)) {
    return TOKEN_TYPE_CONTEXT;
  }
  return TOKEN_TYPE_WORD;
}

std::list<Span> GetSpans(const Segment& segment) {
  std::list<Span> spans;
  const int32_t n = segment.token_size();
  if (n == 0) return spans;

  // Keyed by the first token of the span; a text span without a word token
  // lands under -1 and is not emitted.
  std::map<int32_t, Span> text_spans;
  int32_t text_position = 0;
  int32_t run_start = -1;
  for (int32_t i = 0; i < n; ++i) {
    const Token& token = segment.token(i);
    if (GetTokenType(token) == TOKEN_TYPE_WORD) {
      if (run_start == -1) run_start = i;
      continue;
    }
    const auto [begin, end] = PreprocUtilities::GetByteOffsets(token);
    if (text_position < begin) {
      text_spans[run_start] = Span(TOKEN_TYPE_WORD, text_position, begin, run_start, i);
    }
    run_start = -1;
    // Resuming at the special token's end keeps a context token's text out
    // of the next text span.
    text_position = end;
  }
  const int32_t raw_length = static_cast<int32_t>(PreprocUtilities::GetRawText(segment).size());
  if (text_position < raw_length) {
    text_spans[run_start] = Span(TOKEN_TYPE_WORD, text_position, raw_length, run_start, n);
  }

  for (int32_t i = 0; i < n; ++i) {
    const Token& token = segment.token(i);
    const TokenType type = GetTokenType(token);
    if (type != TOKEN_TYPE_WORD) {
      const auto [begin, end] = PreprocUtilities::GetByteOffsets(token);
      spans.emplace_back(type, begin, end, i, i + 1);
    }
    const auto text_span = text_spans.find(i);
    if (text_span != text_spans.end()) spans.push_back(text_span->second);
  }
  return spans;
}

std::string ReplaceEthiopicChars(absl::string_view text) {
  return absl::StrReplaceAll(text, {{"\u1360", "   "}, {"\u1361", "   "}, {"\u1368", "   "}});
}

absl::Status ApplyUpp2ToSegments(
    const ExtendedPreprocOptions& options, const std::vector<TokenizableSegment*>& segments,
    absl::FunctionRef<absl::Status(TokenizableSegment*)> on_raw_text,
    absl::FunctionRef<absl::Status(TokenizableSegment*)> on_tokenized_text) {
  bool apply_on_tokenized_text = false;
  const std::optional<std::string> text =
      options.GetOption(ExtendedPreprocOptions::kApplyUpp2OnTokenizedText);
  // A per-call option: a bad value fails this call only.
  if (text.has_value() && !text->empty() && !absl::SimpleAtob(*text, &apply_on_tokenized_text)) {
    return util::InvalidArgumentErrorBuilder() << "Could not parse '" << *text << "'";
  }
  for (TokenizableSegment* segment : segments) {
    RETURN_IF_ERROR(apply_on_tokenized_text ? on_tokenized_text(segment) : on_raw_text(segment));
  }
  return absl::OkStatus();
}

PreprocUpp2::PreprocUpp2() { SetMode(PREPROC_TOKENIZE); }

PreprocUpp2::~PreprocUpp2() = default;

absl::Status PreprocUpp2::Initialize(absl::string_view options) {
  SetMode(PREPROC_TOKENIZE);
  todo_ = std::string(kDefaultTodo);
  split_hyphenated_words_ = true;

  absl::StatusOr<ComponentOptionList> parsed = ComponentUtilities::ParseOptions(options, ':');
  if (!parsed.ok()) return util::InvalidArgumentErrorBuilder() << parsed.status().message();
  for (const auto& [key, value] : *parsed) {
    if (key == "upp_todo") {
      todo_ = value;
    } else if (key == "split_hyphenated_words") {
      if (!absl::SimpleAtob(value, &split_hyphenated_words_)) {
        return util::InvalidArgumentErrorBuilder() << "Invalid bool value \"" << value << "\"";
      }
    } else {
      return util::InvalidArgumentErrorBuilder() << "Unknown option \"" << key << "\"";
    }
  }
  if (UniversalPreprocessor2::GetSingleton() == nullptr) {
    return util::InternalErrorBuilder() << "UniversalPreprocessor2 singleton is null";
  }
  return absl::OkStatus();
}

absl::Status PreprocUpp2::Tokenize(const ExtendedPreprocOptions& options,
                                   const std::vector<TokenizableSegment*>& segments) const {
  RETURN_IF_ERROR(ApplyUpp2ToSegments(
      options, segments,
      [&](TokenizableSegment* segment) { return ApplyUPP2OnRawText(options, segment); },
      [&](TokenizableSegment* segment) { return ApplyUpp2OnTokenizedText(options, segment); }));
  if (!PreprocUtilities::IsUserInputConsistent(segments)) {
    return util::InternalErrorBuilder() << "segments are not consistent with UserInput";
  }
  return absl::OkStatus();
}

absl::Status PreprocUpp2::ApplyUPP2OnRawText(const ExtendedPreprocOptions& options,
                                             TokenizableSegment* segment) const {
  const UniversalPreprocessor2* upp = UniversalPreprocessor2::GetSingleton();
  const Segment& old_segment = *segment->segment();
  const std::string raw = PreprocUtilities::GetRawText(old_segment);
  Segment new_segment;
  TokenizableSegment rebuilt(&new_segment);
  std::vector<universal_preprocessor::Token> tokens;
  for (const Span& span : GetSpans(old_segment)) {
    switch (span.type) {
      case TOKEN_TYPE_WORD: {
        // Byte ranges come from annotations that another component wrote.
        if (span.begin < 0 || span.begin > span.end ||
            span.end > static_cast<int32_t>(raw.size())) {
          return util::InvalidArgumentErrorBuilder()
                 << "Text span [" << span.begin << ", " << span.end
                 << ") is outside the segment's raw text of " << raw.size() << " bytes";
        }
        const std::string text = ReplaceEthiopicChars(
            absl::string_view(raw).substr(span.begin, span.end - span.begin));
        RETURN_IF_ERROR(upp->SafeTokenize(options.language, todo_, text, &tokens));
        rebuilt.AppendTokens(tokens);
        break;
      }
      case TOKEN_TYPE_CONTEXT: {
        const std::string text = ReplaceEthiopicChars(PreprocUtilities::GetSurfaceTextForTokenRange(
            old_segment, span.token_begin, span.token_end));
        RETURN_IF_ERROR(upp->SafeTokenize(options.language, todo_, text, &tokens));
        for (const universal_preprocessor::Token& token : tokens) {
          rebuilt.AppendContextToken(token.text);
        }
        break;
      }
      case TOKEN_TYPE_META:
        for (int32_t i = span.token_begin; i < span.token_end; ++i) {
          rebuilt.AppendMetaToken(old_segment.token(i).surface());
        }
        break;
    }
  }
  RETURN_IF_ERROR(rebuilt.SetUserInputAnnotation(raw));
  segment->Swap(&rebuilt);
  return absl::OkStatus();
}

absl::Status PreprocUpp2::ApplyUpp2OnTokenizedText(const ExtendedPreprocOptions& options,
                                                   TokenizableSegment* segment) const {
  const UniversalPreprocessor2* upp = UniversalPreprocessor2::GetSingleton();
  std::vector<universal_preprocessor::Token> tokens;
  for (int i = 0; i < segment->tokens_size(); ++i) {
    const TokenType type = GetTokenType(segment->tokens(i));
    if (type == TOKEN_TYPE_META) continue;
    const std::string text = ReplaceEthiopicChars(type == TOKEN_TYPE_WORD ? segment->raw(i)
                                                                          : segment->surface(i));
    RETURN_IF_ERROR(upp->SafeTokenize(options.language, todo_, text, &tokens));
    segment->SetTokenText(i, UniversalPreprocessor2::GetText(tokens));
  }
  return segment->MergeEmptyTokens();
}

REGISTER_NLP_COMPONENT(PreprocComponent, PreprocUpp2);

}  // namespace nlp
