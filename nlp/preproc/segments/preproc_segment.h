// The three views through which pre-processing components edit segments,
// one per phase of a preprocessing run, and the universal preprocessor's
// token.
//
//   SplittableSegment text("abcdefg");               // split phase: pieces
//   ASSIGN_OR_RETURN(auto next, text.Split(text.begin(), {3, 5}));  // abc de fg
//
//   nlp::Segment segment;
//   TokenizableSegment tokens(&segment);              // tokenize phase
//   tokens.SetText("hello world");                   // two aligned tokens
//   tokens.InsertMetaToken(0, "<2fr>");
//
//   AnnotatableSegment annotations(&segment);         // annotate phase
//   annotations.InsertTokenSurfaceToRight(1, ".");   // recorded, applied later
//
// A tokenizable segment keeps every token aligned to the bytes of the text
// as the user entered it (a BEGIN_AND_END_BYTES annotation) and, once that
// text is stored as the segment's USER_INPUT annotation, refuses to rebuild
// the token list from another text. Refused edits are logged at error
// severity and leave the segment unchanged; operations that return a status
// report bad arguments as InvalidArgument. Error logs never show the text of
// a token or of the user input; that goes to VLOG(1).
//
// The views do not own their segment, which must outlive them. Token
// indices are 0-based; unless an operation says how it treats a bad index,
// the caller guarantees 0 <= i < tokens_size().
#ifndef TOLVA_NLP_PREPROC_SEGMENTS_PREPROC_SEGMENT_H_
#define TOLVA_NLP_PREPROC_SEGMENTS_PREPROC_SEGMENT_H_

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "nlp/preproc/segments/segment.pb.h"

namespace nlp {
namespace universal_preprocessor {

// A token of the universal preprocessor: its text, whether later rules must
// leave it alone, and its byte range in the text it came from.
class Token {
 public:
  Token() = default;
  explicit Token(absl::string_view text) : Token(text, false) {}
  Token(absl::string_view text, bool is_fixed) : Token(text, is_fixed, 0) {}
  Token(absl::string_view text, bool is_fixed, int32_t begin)
      : Token(text, is_fixed, begin, begin + static_cast<int32_t>(text.size())) {}
  Token(absl::string_view text, bool is_fixed, int32_t begin, int32_t end)
      : text(text), is_fixed(is_fixed), begin(begin), end(end) {}

  int32_t GetBegin() const { return begin; }
  int32_t GetEnd() const { return end; }

  std::string text;
  bool is_fixed = false;
  int32_t begin = 0;
  int32_t end = 0;
};

// Appends a Token(piece) for each non-empty piece of `text` between spaces;
// the offsets are the piece's own (0 and its length), not positions in
// `text`.
void TextToTokens(absl::string_view text, std::vector<Token>* out);

}  // namespace universal_preprocessor

// A text that split components cut into pieces. It owns the text; the
// pieces are views into it, in text order, and tile it as long as only
// Split and Join edit them. A new object has one piece, the whole text.
class SplittableSegment {
 public:
  using Pieces = std::list<absl::string_view>;
  using Iterator = Pieces::iterator;
  using ConstIterator = Pieces::const_iterator;
  using iterator = Iterator;
  using const_iterator = ConstIterator;

  explicit SplittableSegment(absl::string_view text);
  SplittableSegment(const SplittableSegment& other);
  SplittableSegment& operator=(const SplittableSegment& other);
  SplittableSegment(SplittableSegment&&) = default;
  SplittableSegment& operator=(SplittableSegment&&) = default;

  absl::string_view GetText() const { return *text_; }
  // The piece's text; "" for end().
  absl::string_view GetText(ConstIterator it) const;
  int NumSegments() const { return static_cast<int>(pieces_.size()); }

  Iterator begin() { return pieces_.begin(); }
  Iterator end() { return pieces_.end(); }
  ConstIterator begin() const { return pieces_.begin(); }
  ConstIterator end() const { return pieces_.end(); }

  // Cuts the piece at `it` at the ascending byte `offsets` (relative to the
  // piece; repeats are skipped, its length adds no empty piece). Returns the
  // iterator to the piece that followed it. On failure nothing changes.
  // The cuts at `inside_word` (each one of `offsets`, inside the piece) fall
  // inside a word, which the pieces after them continue.
  absl::StatusOr<Iterator> Split(Iterator it, const std::list<int>& offsets,
                                 const std::set<int>& inside_word = {});
  // Joins the pieces [first, last) into one.
  absl::Status Join(Iterator first, Iterator last);
  // Whether the piece at `it` continues a word that the piece before it
  // began: a Split cut them inside it. Never end().
  bool ContinuesWord(ConstIterator it) const;

 private:
  // Held by pointer so that the pieces stay valid when the object moves.
  std::unique_ptr<std::string> text_;
  Pieces pieces_;
  // Byte positions in the text of the cuts inside a word.
  std::set<size_t> word_cuts_;
};

// Edits the token list of a segment in the tokenize phase.
class TokenizableSegment {
 public:
  using AnnotationType = TokenAnnotation::AnnotationTypes;
  using SegmentAnnotationType = SegmentAnnotation::AnnotationTypes;

  // `segment` must not be null.
  explicit TokenizableSegment(Segment* segment);

  Segment* segment() const { return segment_; }
  const google::protobuf::RepeatedPtrField<Token>& tokens() const { return segment_->token(); }
  const Token& tokens(int i) const { return segment_->token(i); }
  int tokens_size() const { return segment_->token_size(); }
  absl::string_view raw(int i) const { return segment_->token(i).raw(); }
  const std::string& surface(int i) const { return segment_->token(i).surface(); }

  // Whitespace tokenisation: the pieces between single spaces, each cut at
  // tabs, with every tab a token of its own ("a\tb c" gives a, tab, b, c).
  // The tokens are aligned to `text`, which becomes the user input.
  // Refused once a user input is stored.
  void SetText(absl::string_view text);
  // One token per view; views must point into `text`. With an empty `text`
  // the tokens get no alignment and no user input is stored.
  void SetText(const std::vector<absl::string_view>& token_texts, absl::string_view text);
  // ClearTokens, AppendTokens and, if asked, `text` as the user input (also
  // when empty). Refused once a user input is stored.
  void SetText(absl::Span<const universal_preprocessor::Token> upp_tokens, absl::string_view text,
               bool store_user_input);
  // Appends the tokens with their byte ranges shifted past the last token.
  // Refused once a user input is stored.
  void AppendTokens(absl::Span<const universal_preprocessor::Token> upp_tokens);

  void ClearTokens();
  // A token with `raw` and `surface` = text and no annotations.
  void AddTokenText(absl::string_view text);
  // Sets `raw` and `surface` of token i; an invalid i is logged.
  void SetTokenText(int i, absl::string_view text);

  // Replaces token i by one token per text; the new ones copy token i's
  // annotations, its byte range included. Returns the index past them (i
  // itself when nothing was done).
  int SplitToken(int i, const std::vector<std::string>& texts);
  // Rebuilds the whole list: token k becomes one token per text of
  // pieces[k]. With `begin_and_end_bytes` (one (begin, end) pair per piece)
  // the pieces get those byte ranges, otherwise token k's. Nothing changes
  // on failure.
  absl::Status SplitTokens(
      const std::vector<std::vector<std::string>>& pieces,
      const std::vector<std::vector<std::pair<int, int>>>& begin_and_end_bytes = {});
  // Replaces tokens [start, start + count) by one token with `text`,
  // spanning their byte ranges; meta or context tokens merge only among
  // themselves.
  absl::Status MergeTokens(int start, int count, absl::string_view text);
  // Folds tokens with an empty `raw` in [begin, end) into a neighbour: the
  // leading ones into the first non-empty token, the others into the
  // non-empty token before them. Earlier merges stay when a later one fails.
  absl::Status MergeEmptyTokensInRange(int begin, int end);
  // MergeEmptyTokensInRange over every run of regular tokens.
  absl::Status MergeEmptyTokens();

  // Inserts at i (0 <= i <= n; else logged) a token with empty `raw`,
  // `surface` = text, an empty byte range at the end of token i - 1 and an
  // annotation of `type`.
  void InsertToken(int i, absl::string_view text, AnnotationType type);
  void InsertMetaToken(int i, absl::string_view text);
  void AppendMetaToken(absl::string_view text);
  void InsertContextToken(int i, absl::string_view text);
  void AppendContextToken(absl::string_view text);

  // Removes tokens [i, i + count); nothing for count < 1.
  void DeleteSubrange(int i, int count);
  void RemoveLast();
  // Removes every token with an empty `raw`, inserted tokens included.
  void RemoveEmptyTokens();

  // Neither a meta nor a context token.
  bool IsRegularToken(int i) const;
  bool HasAnnotation(int i, const std::set<AnnotationType>& types) const;
  // The index of the token's first annotation of `type`, -1 if none.
  static int GetTokenAnnotationIndex(const Token& token, AnnotationType type);
  // Precondition: token i has an annotation of `type`.
  const TokenAnnotation& GetTokenAnnotation(int i, AnnotationType type) const;
  // The token's annotation of `type`, appended when missing.
  TokenAnnotation* AddTokenAnnotation(int i, AnnotationType type);
  int GetSegmentAnnotationIndex(SegmentAnnotationType type) const;
  SegmentAnnotation* AddSegmentAnnotation(SegmentAnnotationType type);

  // Whether a valid USER_INPUT annotation exists; its text goes to `out`
  // when given. A malformed one is logged and counts as none.
  bool HasUserInputAnnotation(std::string* out) const;
  // Stores `text` as the user input spanning all tokens; fails when a
  // different text is stored already.
  absl::Status SetUserInputAnnotation(absl::string_view text);

  // Exchanges the contents of the two segments unless that would replace
  // this segment's user input by a different one.
  void Swap(TokenizableSegment* other);

 private:
  // The end offset of token i's byte range; 0 (logged) when it has none.
  int32_t EndByteOf(int i) const;
  void StoreUserInput(absl::string_view text);

  Segment* segment_;
};

// Records surface edits and annotations in the annotate phase; the token
// list and the token texts stay as they are.
class AnnotatableSegment {
 public:
  using AnnotationType = TokenAnnotation::AnnotationTypes;
  using SegmentAnnotationType = SegmentAnnotation::AnnotationTypes;

  // `segment` must not be null.
  explicit AnnotatableSegment(Segment* segment);

  Segment* segment() const { return segment_; }
  const google::protobuf::RepeatedPtrField<Token>& tokens() const { return segment_->token(); }
  const Token& tokens(int i) const { return segment_->token(i); }
  int tokens_size() const { return segment_->token_size(); }
  const std::string& surface(int i) const { return segment_->token(i).surface(); }

  TokenAnnotation* AddTokenAnnotation(int i, AnnotationType type);
  static int GetTokenAnnotationIndex(const Token& token, AnnotationType type);
  // The first annotation of `type` on token i, appended when missing.
  TokenAnnotation* FindAnnotation(int i, AnnotationType type);

  SegmentAnnotation* AddSegmentAnnotation(SegmentAnnotationType type);
  int GetSegmentAnnotationIndex(SegmentAnnotationType type) const;
  bool HasSegmentAnnotation(SegmentAnnotationType type) const;
  // Precondition: the annotation exists.
  const SegmentAnnotation& GetSegmentAnnotation(SegmentAnnotationType type) const;
  // Removes every segment annotation of `type`, keeping the others' order.
  void RemoveSegmentAnnotation(SegmentAnnotationType type);

  // Each appends a label with data = text to token i's annotation of the
  // kind (SURFACE_INSERTION_LEFT, SURFACE_INSERTION_RIGHT,
  // SURFACE_ANNOTATION, SURFACE_REPLACEMENT, POSTPROC_USER_OUTPUT).
  void InsertTokenSurfaceToLeft(int i, absl::string_view text);
  void InsertTokenSurfaceToRight(int i, absl::string_view text);
  void AnnotateTokenSurface(int i, absl::string_view text);
  void ReplaceTokenSurface(int i, absl::string_view text);
  void ReplaceTokenUserOutput(int i, absl::string_view text);
  // ReplaceTokenSurface(i, "") and ClearTokenAnnotationsForSurface(i).
  void RemoveTokenSurface(int i);
  // Empties the labels of token i's insertions and surface annotation; the
  // replacements stay.
  void ClearTokenAnnotationsForSurface(int i);

 private:
  void AddSurfaceLabel(int i, AnnotationType type, absl::string_view text);

  Segment* segment_;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_SEGMENTS_PREPROC_SEGMENT_H_
