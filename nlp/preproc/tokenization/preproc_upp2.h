// PreprocUpp2: tokenises segments with the universal preprocessor engine
// while keeping the special tokens a segment already carries. Registered as
// "PreprocUpp2" in the group "nlp::PreprocComponent".
//
//   PreprocUpp2/upp2:upp_todo="left:finalpunct:right"
//
// A segment is cut into spans: runs of text between special tokens, context
// tokens (text that gives context and is not translated) and meta tokens
// (markers passed through untouched). Text spans are tokenised into word
// tokens, context spans into context tokens, and meta tokens are copied;
// the segment is rebuilt in span order with its raw text as user input.
// With the per-call option "apply_upp2_on_tokenized_text" true, each word
// and context token is instead re-tokenised in place.
//
// Options: upp_todo (the engine's operations), split_hyphenated_words (a
// boolean, accepted and not used). The default todo ends in "segment",
// which the engine lacks: configurations give upp_todo.
#ifndef TOLVA_NLP_PREPROC_TOKENIZATION_PREPROC_UPP2_H_
#define TOLVA_NLP_PREPROC_TOKENIZATION_PREPROC_UPP2_H_

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "absl/functional/function_ref.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "nlp/preproc/pipeline/preproc_component.h"
#include "nlp/preproc/segments/segment.pb.h"

namespace nlp {

// The kind of a segment token or span.
enum TokenType {
  TOKEN_TYPE_WORD = 0,
  TOKEN_TYPE_CONTEXT = 1,  // the token has a CONTEXT_TOKEN annotation
  TOKEN_TYPE_META = 2,     // the token has a META_TOKEN annotation
};

// TOKEN_TYPE_META for a token with a META_TOKEN annotation, else
// TOKEN_TYPE_CONTEXT for one with a CONTEXT_TOKEN annotation, else
// TOKEN_TYPE_WORD.
TokenType GetTokenType(const Token& token);

// A run of a segment: its kind, its bytes [begin, end) in the segment's raw
// text and its tokens [token_begin, token_end) (-1 when none).
struct Span {
  Span() = default;
  Span(TokenType type, int32_t begin, int32_t token_begin)
      : type(type), begin(begin), token_begin(token_begin) {}
  Span(TokenType type, int32_t begin, int32_t end, int32_t token_begin, int32_t token_end)
      : type(type), begin(begin), end(end), token_begin(token_begin), token_end(token_end) {}

  TokenType type = TOKEN_TYPE_WORD;
  int32_t begin = 0;
  int32_t end = 0;
  int32_t token_begin = -1;
  int32_t token_end = -1;
};

// The spans of a segment in token order: each special token is a span of
// its own, and the raw text between special tokens that holds word tokens
// is a text span (TOKEN_TYPE_WORD). A text span resumes at the end byte of the
// special token before it, so a context token's text is not also part of
// the following text span. Byte ranges come from the tokens'
// BEGIN_AND_END_BYTES annotations and are not checked against the text.
std::list<Span> GetSpans(const Segment& segment);

// `text` with every Ethiopic section mark, wordspace and paragraph
// separator (U+1360, U+1361, U+1368) replaced by three spaces; the byte
// length stays.
std::string ReplaceEthiopicChars(absl::string_view text);

class PreprocUpp2 : public PreprocComponent {
 public:
  static constexpr absl::string_view kDefaultTodo =
      "tags:left:finalpunct:emoticons:right:punctseq:symboldquot:symbolbrack:units:num:"
      "ampersand:symbolsep:symbolmisc:symbolcons:dates:segment";

  PreprocUpp2();
  ~PreprocUpp2() override;

  // Unknown keys and booleans that do not parse are InvalidArgument.
  absl::Status Initialize(absl::string_view options) override;
  // Every segment in order; the first failure is returned and the later
  // segments stay as they were. The segments must then carry consistent
  // user inputs (Internal otherwise).
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override;

  absl::Status ApplyUPP2OnRawText(const ExtendedPreprocOptions& options,
                                  TokenizableSegment* segment) const;
  absl::Status ApplyUpp2OnTokenizedText(const ExtendedPreprocOptions& options,
                                        TokenizableSegment* segment) const;

  const std::string& todo() const { return todo_; }
  bool split_hyphenated_words() const { return split_hyphenated_words_; }

 private:
  std::string todo_;
  bool split_hyphenated_words_ = true;
};

// Runs `on_tokenized_text` on every segment in order when the per-call
// option "apply_upp2_on_tokenized_text" is true, else `on_raw_text`; the
// first failure is returned and the later segments stay as they were. The
// option is false when absent or empty; InvalidArgument "Could not parse
// '<value>'" when it is not a boolean.
absl::Status ApplyUpp2ToSegments(
    const ExtendedPreprocOptions& options, const std::vector<TokenizableSegment*>& segments,
    absl::FunctionRef<absl::Status(TokenizableSegment*)> on_raw_text,
    absl::FunctionRef<absl::Status(TokenizableSegment*)> on_tokenized_text);

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_TOKENIZATION_PREPROC_UPP2_H_
