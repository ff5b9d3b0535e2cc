/*
 * Implements three editing views for a preprocessing run: cutting a text into pieces, building and
 * reshaping a segment's token list, and recording per-token edits as annotations. The split view
 * owns its text, and the address of each piece gives its position in it. The other two work on the
 * caller's Segment message and keep their state in its tokens and annotations, which the helpers
 * at the top look up by type. Byte ranges tie tokens to the user's text. Once that text is stored
 * as USER_INPUT, the SetText overloads and AppendTokens refuse to run, so tokens have to be filled
 * in before it is stored.
 */
#include "nlp/preproc/segments/preproc_segment.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_split.h"
#include "nlp/preproc/segments/segment_debug_string.h"
#include "util/status/status_builder.h"

namespace nlp {

using TokenType = TokenAnnotation::AnnotationTypes;
using SegmentType = SegmentAnnotation::AnnotationTypes;

namespace universal_preprocessor {

// Only spaces separate pieces, so a tab stays inside its piece: "a\tb  c" yields "a\tb" and "c".
// Tokens already in `out` are kept.
void TextToTokens(absl::string_view text, std::vector<Token>* out) {
  for (absl::string_view piece : absl::StrSplit(text, ' ', absl::SkipEmpty())) {
    out->emplace_back(piece);
  }
}

}  // namespace universal_preprocessor

namespace {

// Returns the first match. Should a token carry two annotations of one type, the later one is
// never seen by the code that looks annotations up through here.
int FindTokenAnnotation(const Token& token, TokenType type) {
  for (int k = 0; k < token.annotation_size(); ++k) {
    if (token.annotation(k).type() == type) return k;
  }
  return -1;
}

// Goes through the lookup first so that repeated calls reuse one annotation per type instead of
// piling up duplicates that the lookup would ignore.
TokenAnnotation* FindOrAddTokenAnnotation(Token* token, TokenType type) {
  const int k = FindTokenAnnotation(*token, type);
  if (k >= 0) return token->mutable_annotation(k);
  TokenAnnotation* annotation = token->add_annotation();
  annotation->set_type(type);
  return annotation;
}

// Segment counterpart of FindTokenAnnotation, with the same first-match rule and -1 for none.
int FindSegmentAnnotation(const Segment& segment, SegmentType type) {
  for (int k = 0; k < segment.annotation_size(); ++k) {
    if (segment.annotation(k).type() == type) return k;
  }
  return -1;
}

SegmentAnnotation* FindOrAddSegmentAnnotation(Segment* segment, SegmentType type) {
  const int k = FindSegmentAnnotation(*segment, type);
  if (k >= 0) return segment->mutable_annotation(k);
  SegmentAnnotation* annotation = segment->add_annotation();
  annotation->set_type(type);
  return annotation;
}

// The old labels are cleared first because GetByteRange accepts exactly two: label 0 is the begin,
// label 1 the end. Appending to an existing range would make it malformed.
void SetByteRange(TokenAnnotation* annotation, int32_t begin, int32_t end) {
  annotation->clear_label();
  annotation->add_label()->set_value(begin);
  annotation->add_label()->set_value(end);
}

// Overwrites a range the token already has, so a token never gains a second one here.
void AddByteRange(Token* token, int32_t begin, int32_t end) {
  SetByteRange(FindOrAddTokenAnnotation(token, TokenAnnotation::BEGIN_AND_END_BYTES), begin, end);
}

// The token's byte range when its BEGIN_AND_END_BYTES annotation is well
// formed (two labels).
bool GetByteRange(const Token& token, int32_t* begin, int32_t* end) {
  const int k = FindTokenAnnotation(token, TokenAnnotation::BEGIN_AND_END_BYTES);
  // The outputs are written only on success, so callers keep their own defaults when the range is
  // missing or malformed.
  if (k < 0 || token.annotation(k).label_size() != 2) return false;
  *begin = token.annotation(k).label(0).value();
  *end = token.annotation(k).label(1).value();
  return true;
}

// Being a meta or context token is purely a matter of carrying the annotation; its labels are not
// looked at.
bool IsMetaToken(const Token& token) {
  return FindTokenAnnotation(token, TokenAnnotation::META_TOKEN) >= 0;
}
bool IsContextToken(const Token& token) {
  return FindTokenAnnotation(token, TokenAnnotation::CONTEXT_TOKEN) >= 0;
}

// The text of a USER_INPUT annotation of the one valid shape: one label
// holding one span with data.
const std::string* UserInputText(const SegmentAnnotation& annotation) {
  // Presence of the data is tested, not its length, so an empty stored text is still a valid user
  // input and blocks SetText like any other.
  if (annotation.label_size() != 1 || annotation.label(0).span_size() != 1 ||
      !annotation.label(0).span(0).has_data()) {
    return nullptr;
  }
  // Points into the annotation itself, so the result must not be used after the annotation is
  // rewritten or the segment is swapped.
  return &annotation.label(0).span(0).data();
}

// The stored user input of `segment`, null when it has no valid one.
const std::string* FindUserInput(const Segment& segment) {
  // Only the first USER_INPUT annotation is considered. If that one is malformed the caller gets
  // null, as if no input were stored, and the problem is logged on every such lookup.
  const int k = FindSegmentAnnotation(segment, SegmentAnnotation::USER_INPUT);
  if (k < 0) return nullptr;
  const SegmentAnnotation& annotation = segment.annotation(k);
  const std::string* text = UserInputText(annotation);
  if (text == nullptr) {
    // Shapes and offsets only: the spans may hold the user's text.
    LOG(ERROR) << "Invalid USER_INPUT annotation: " << AnnotationSummary(annotation);
    VLOG(1) << "Invalid USER_INPUT annotation: " << AnnotationDebugString(annotation);
  }
  return text;
}

// Moves the last `count` tokens to position i.
void MoveLastTokensTo(google::protobuf::RepeatedPtrField<Token>* tokens, int i, int count) {
  // Rotates the array of element pointers, so no token is copied. With tokens a b c x y, i = 1 and
  // count = 2, the result is a x y b c. A count of 0 changes nothing.
  std::rotate(tokens->pointer_begin() + i, tokens->pointer_end() - count, tokens->pointer_end());
}

}  // namespace

// ---- SplittableSegment ---------------------------------------------------------

SplittableSegment::SplittableSegment(absl::string_view text)
    : text_(std::make_unique<std::string>(text)) {
  // An empty text also gives one piece, an empty one, so a new object never has an empty piece
  // list.
  pieces_.push_back(*text_);
}

// Copying the views as they are would leave them pointing into the other object's string. The word
// cuts are byte positions rather than addresses, so they can be copied unchanged.
SplittableSegment::SplittableSegment(const SplittableSegment& other)
    : text_(std::make_unique<std::string>(*other.text_)), word_cuts_(other.word_cuts_) {
  // The pieces are re-made as views into this copy of the text.
  for (const absl::string_view piece : other.pieces_) {
    pieces_.push_back(
        absl::string_view(*text_).substr(piece.data() - other.text_->data(), piece.size()));
  }
}

SplittableSegment& SplittableSegment::operator=(const SplittableSegment& other) {
  // Builds a full copy and then moves it in. The move hands over the heap-allocated string, so the
  // views made by the copy constructor stay valid. Iterators and views taken from the old content
  // do not.
  if (this != &other) *this = SplittableSegment(other);
  return *this;
}

absl::string_view SplittableSegment::GetText(ConstIterator it) const {
  return it == pieces_.cend() ? absl::string_view() : *it;
}

// Validates everything and collects the new views in a separate list before touching any member,
// which is what keeps a failed call free of effects. For "abcdefg" with offsets 3 and 5, the loop
// emits [0, 3) and [3, 5), and the tail after it adds [5, 7).
absl::StatusOr<SplittableSegment::Iterator> SplittableSegment::Split(
    Iterator it, const std::list<int>& offsets, const std::set<int>& inside_word) {
  if (offsets.empty() && inside_word.empty()) return it;
  if (it == pieces_.end()) {
    return util::InvalidArgumentErrorBuilder() << "Cannot split past the last piece";
  }
  const absl::string_view piece = *it;
  const int len = static_cast<int>(piece.size());
  for (const int o : inside_word) {
    // A word cut has to lie strictly inside the piece and also be listed in `offsets`; otherwise a
    // position would be recorded at which this call makes no cut.
    if (o <= 0 || o >= len || std::find(offsets.begin(), offsets.end(), o) == offsets.end()) {
      return util::InvalidArgumentErrorBuilder()
             << "Offset " << o << " inside a word is no cut inside the piece";
    }
  }
  Pieces parts;
  int prev = 0;
  for (const int o : offsets) {
    if (o <= 0) return util::InvalidArgumentErrorBuilder() << "Invalid offset: " << o;
    if (o > len) {
      return util::InvalidArgumentErrorBuilder()
             << "Offset " << o << " is larger than segment length " << len;
    }
    if (o < prev) {
      return util::InvalidArgumentErrorBuilder()
             << "Offset " << o << " is smaller than preceding offset " << prev;
    }
    // Skipping a repeat avoids an empty piece: offsets 3, 3, 5 cut like 3, 5. Empty pieces would
    // share a start address with their neighbour and so could not be told apart by position.
    if (o == prev) continue;
    parts.push_back(piece.substr(prev, o - prev));
    prev = o;
  }
  // An offset equal to the length leaves prev == len, so no empty tail is added.
  if (prev < len) parts.push_back(piece.substr(prev));
  // Offsets are relative to the piece, while word_cuts_ holds positions in the whole text. A piece
  // starting at byte 4 with an inside-word cut at 2 records 6.
  const size_t start = static_cast<size_t>(piece.data() - text_->data());
  for (const int o : inside_word) word_cuts_.insert(start + static_cast<size_t>(o));
  // `piece` is a copy of the view and stays usable, but `it` is invalid from here on. The parts
  // are spliced in before the following piece; iterators to all other pieces remain valid, as
  // usual for std::list.
  const Iterator next = pieces_.erase(it);
  pieces_.splice(next, parts);
  return next;
}

// Relies on the pieces tiling the text: the joined piece is simply the bytes from the start of
// `first` to the start of `last`, or to the end of the text when `last` is end(). No characters
// are copied.
absl::Status SplittableSegment::Join(Iterator first, Iterator last) {
  if (pieces_.empty() || first == pieces_.end()) return absl::OkStatus();
  const char* const text_end = text_->data() + text_->size();
  const char* const start = first->data();
  const char* const end = last == pieces_.end() ? text_end : last->data();
  VLOG(5) << "Start: " << (start - text_->data());
  VLOG(5) << "End: " << (end - text_->data());
  // Also rejects first == last, an empty range, since both addresses are then equal. Addresses
  // stand in for list order, which std::list iterators cannot compare cheaply.
  if (start >= end) {
    return util::InvalidArgumentErrorBuilder() << "Iterator j points to before iterator i";
  }
  const absl::string_view joined(start, end - start);
  VLOG(5) << "Joined text: '" << joined << "'";
  // erase returns the position of `last`, so the joined piece lands where the old ones were. The
  // cut at its own start is kept, because the piece may itself continue a word: joining [3, 7)
  // drops a cut at 5 but keeps those at 3 and 7.
  pieces_.insert(pieces_.erase(first, last), joined);
  // The cuts inside the joined piece are gone.
  word_cuts_.erase(word_cuts_.upper_bound(static_cast<size_t>(start - text_->data())),
                   word_cuts_.lower_bound(static_cast<size_t>(end - text_->data())));
  return absl::OkStatus();
}

// Looks up the piece's start position among the recorded cuts. Split records only positions
// greater than 0, so the first piece never continues a word.
bool SplittableSegment::ContinuesWord(ConstIterator it) const {
  return it != pieces_.cend() &&
         word_cuts_.contains(static_cast<size_t>(it->data() - text_->data()));
}

// ---- TokenizableSegment --------------------------------------------------------

TokenizableSegment::TokenizableSegment(Segment* segment) : segment_(segment) {
  // Checked once here because the other methods dereference the pointer without testing it.
  CHECK(segment != nullptr) << "segment";
}

// Gives callers the point at which a new token's byte range should start. The index itself is not
// checked.
int32_t TokenizableSegment::EndByteOf(int i) const {
  int32_t begin = 0;
  int32_t end = 0;
  if (!GetByteRange(segment_->token(i), &begin, &end)) {
    // Segments made from tokenized input have no byte ranges; the new token
    // is then placed at 0 rather than read from a missing annotation.
    LOG(ERROR) << "Token " << i << " has no well-formed BEGIN_AND_END_BYTES annotation";
    return 0;
  }
  return end;
}

void TokenizableSegment::SetText(absl::string_view text) {
  if (HasUserInputAnnotation(nullptr)) {
    LOG(ERROR) << "Calling SetText() is not allowed after the original-user input has been "
                  "added as an annotation.";
    return;
  }
  // Collects views rather than strings, because the overload called at the end derives each
  // token's byte range from where its view lies in `text`.
  std::vector<absl::string_view> token_texts;
  for (const absl::string_view piece : absl::StrSplit(text, ' ', absl::SkipEmpty())) {
    const std::vector<absl::string_view> parts = absl::StrSplit(piece, '\t');
    for (size_t k = 0; k < parts.size(); ++k) {
      // Neighbouring tabs produce empty parts, which are dropped while the tabs themselves are
      // kept: "a\t\tb" gives a, tab, tab, b.
      if (!parts[k].empty()) token_texts.push_back(parts[k]);
      // The tab after this part, as a view into `text`.
      if (k + 1 < parts.size()) {
        token_texts.push_back(absl::string_view(parts[k].data() + parts[k].size(), 1));
      }
    }
  }
  SetText(token_texts, text);
}

void TokenizableSegment::SetText(const std::vector<absl::string_view>& token_texts,
                                 absl::string_view text) {
  // Repeated here because this overload can also be called directly, not just from the one above.
  if (HasUserInputAnnotation(nullptr)) {
    LOG(ERROR) << "Calling SetText() is not allowed after the original-user input has been "
                  "added as an annotation.";
    return;
  }
  segment_->clear_token();
  const uintptr_t text_start = reinterpret_cast<uintptr_t>(text.data());
  for (const absl::string_view token_text : token_texts) {
    Token* token = segment_->add_token();
    token->set_raw(token_text.data(), token_text.size());
    token->set_surface(token_text.data(), token_text.size());
    // Without a text there is nothing to align to. Such tokens have no byte range, so MergeTokens
    // will fail on them and InsertToken after one falls back to offset 0.
    if (text.empty()) continue;
    // Compared as addresses: a view from elsewhere must not get a range.
    const uintptr_t start = reinterpret_cast<uintptr_t>(token_text.data());
    // The first comparison keeps the unsigned subtraction from wrapping, and the last is written
    // as a subtraction so that no sum can overflow. For "hello world", the view "world" starts at
    // 6 and has 5 bytes; 6 < 11 and 5 <= 11 - 6, so it gets the range (6, 11). A token that fails
    // the test stays in the list, without a range.
    if (start < text_start || start - text_start >= text.size() ||
        token_text.size() > text.size() - (start - text_start)) {
      LOG(ERROR) << "token_text is not aligned with text";
      continue;
    }
    const int32_t offset = static_cast<int32_t>(start - text_start);
    AddByteRange(token, offset, offset + static_cast<int32_t>(token_text.size()));
  }
  // Comes last because the stored span records the number of tokens, which must all be in place by
  // now.
  if (!text.empty()) StoreUserInput(text);
}

void TokenizableSegment::SetText(absl::Span<const universal_preprocessor::Token> upp_tokens,
                                 absl::string_view text, bool store_user_input) {
  if (HasUserInputAnnotation(nullptr)) {
    LOG(ERROR) << "Calling SetText() is not allowed after the original-user input has been "
                  "added as an annotation.";
    return;
  }
  // Clearing first makes AppendTokens start from base 0, so the given ranges are taken over
  // unshifted. The user input has to follow, since AppendTokens refuses to run once it is stored.
  ClearTokens();
  AppendTokens(upp_tokens);
  if (store_user_input) StoreUserInput(text);
}

// Does not check for an earlier input; refusing a different text is up to the callers.
void TokenizableSegment::StoreUserInput(absl::string_view text) {
  SegmentAnnotation* annotation =
      FindOrAddSegmentAnnotation(segment_, SegmentAnnotation::USER_INPUT);
  // A malformed annotation is replaced, so that the stored text is read back.
  annotation->clear_label();
  SegmentAnnotation::Label::Span* span = annotation->add_label()->add_span();
  span->set_begin(0);
  // The span counts tokens, not bytes, and is a snapshot: later inserts, splits and deletions do
  // not update it. Calling SetUserInputAnnotation again with the same text refreshes it.
  span->set_end(tokens_size());
  span->set_data(text.data(), text.size());
}

void TokenizableSegment::AppendTokens(absl::Span<const universal_preprocessor::Token> upp_tokens) {
  if (HasUserInputAnnotation(nullptr)) {
    LOG(ERROR) << "Calling AppendTokens() is not allowed after the original-user input has "
                  "been added as an annotation.";
    return;
  }
  // Read once before the loop, because the incoming ranges are all relative to the same origin. If
  // the last token ends at byte 5, an incoming (0, 3) becomes (5, 8) and (4, 6) becomes (9, 11).
  const int32_t base = tokens_size() == 0 ? 0 : EndByteOf(tokens_size() - 1);
  for (const universal_preprocessor::Token& upp_token : upp_tokens) {
    Token* token = segment_->add_token();
    token->set_raw(upp_token.text);
    token->set_surface(upp_token.text);
    AddByteRange(token, base + upp_token.GetBegin(), base + upp_token.GetEnd());
  }
}

void TokenizableSegment::ClearTokens() { segment_->clear_token(); }

// Since no byte range is set, a token added this way cannot go through MergeTokens until it gets
// one.
void TokenizableSegment::AddTokenText(absl::string_view text) {
  Token* token = segment_->add_token();
  token->set_raw(text.data(), text.size());
  token->set_surface(text.data(), text.size());
}

// Changes the text only; the token's annotations, including its byte range, still describe what it
// covered before.
void TokenizableSegment::SetTokenText(int i, absl::string_view text) {
  if (i < 0 || i >= tokens_size()) {
    LOG(ERROR) << "Invalid position: " << i << " in token sequence of length: " << tokens_size();
    return;
  }
  Token* token = segment_->mutable_token(i);
  token->set_raw(text.data(), text.size());
  token->set_surface(text.data(), text.size());
}

int TokenizableSegment::SplitToken(int i, const std::vector<std::string>& texts) {
  if (texts.empty()) {
    LOG(ERROR) << "text must not be empty";
    return i;
  }
  if (i < 0 || i >= tokens_size()) {
    LOG(ERROR) << "Invalid token index: " << i << " for segment size " << tokens_size();
    return i;
  }
  google::protobuf::RepeatedPtrField<Token>* tokens = segment_->mutable_token();
  const int added = static_cast<int>(texts.size()) - 1;
  // The extra parts are appended at the end first, which leaves token i at its index while its
  // annotations are copied. Only then are they rotated into place behind it.
  for (int j = 1; j <= added; ++j) {
    Token* part = tokens->Add();
    *part->mutable_annotation() = tokens->Get(i).annotation();
    part->set_raw(texts[j]);
    part->set_surface(texts[j]);
    if (IsMetaToken(*part) || IsContextToken(*part)) part->set_raw("");
  }
  MoveLastTokensTo(tokens, i + 1, added);
  Token* first = tokens->Mutable(i);
  first->set_raw(texts[0]);
  first->set_surface(texts[0]);
  // With i = 1 and three texts, the parts occupy 1, 2 and 3, and the result is 4, the next token
  // still to be handled.
  return i + static_cast<int>(texts.size());
}

absl::Status TokenizableSegment::SplitTokens(
    const std::vector<std::vector<std::string>>& pieces,
    const std::vector<std::vector<std::pair<int, int>>>& begin_and_end_bytes) {
  // There must be an entry for every token, so one that is to stay whole is passed as a single
  // piece holding its text.
  if (static_cast<int>(pieces.size()) != tokens_size()) {
    return util::InvalidArgumentErrorBuilder()
           << "Input tokens size does not match segment's token size";
  }
  const bool with_offsets = !begin_and_end_bytes.empty();
  if (with_offsets && begin_and_end_bytes.size() != pieces.size()) {
    return util::InvalidArgumentErrorBuilder()
           << "Input begin_and_end_bytes size does not match tokens size";
  }
  // The new list is built on the side and swapped in at the end, so an error found halfway leaves
  // the segment as it was.
  google::protobuf::RepeatedPtrField<Token> rebuilt;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (pieces[k].empty()) {
      return util::InvalidArgumentErrorBuilder() << "Found empty item in `tokens`";
    }
    if (with_offsets && begin_and_end_bytes[k].size() != pieces[k].size()) {
      return util::InvalidArgumentErrorBuilder()
             << "All begin_and_end_bytes must match corresponding tokens size";
    }
    const Token& original = segment_->token(k);
    for (size_t p = 0; p < pieces[k].size(); ++p) {
      if (pieces[k][p].empty()) {
        return util::InvalidArgumentErrorBuilder() << "Found empty token text";
      }
      Token* token = rebuilt.Add();
      token->set_raw(pieces[k][p]);
      token->set_surface(pieces[k][p]);
      if (with_offsets) {
        AddByteRange(token, begin_and_end_bytes[k][p].first, begin_and_end_bytes[k][p].second);
      }
      for (const TokenAnnotation& annotation : original.annotation()) {
        // The old range is skipped because the piece already received its own above; copying it
        // would leave two range annotations on one token.
        if (with_offsets && annotation.type() == TokenAnnotation::BEGIN_AND_END_BYTES) continue;
        *token->add_annotation() = annotation;
      }
    }
  }
  segment_->mutable_token()->Swap(&rebuilt);
  return absl::OkStatus();
}

// The surviving token is the one at `start`: it keeps its other annotations, while those of the
// tokens after it are lost. All checks run before the first write. A count of 1 is allowed and
// just replaces the text.
absl::Status TokenizableSegment::MergeTokens(int start, int count, absl::string_view text) {
  const int n = tokens_size();
  // Written as start > n - count, since start + count could overflow for large arguments.
  if (start < 0 || count < 1 || start > n - count) {
    return util::InvalidArgumentErrorBuilder()
           << "Invalid starting position " << start << " or number of tokens " << count
           << " for token sequence of size : " << n;
  }
  int contexts = 0;
  int metas = 0;
  int32_t first_byte = 0;
  int32_t last_byte = 0;
  for (int k = start; k < start + count; ++k) {
    const Token& token = segment_->token(k);
    contexts += IsContextToken(token);
    metas += IsMetaToken(token);
    int32_t begin = 0;
    int32_t end = 0;
    // Every token needs a valid range, as the merged range could not be computed otherwise. The
    // message carries a summary of the annotation only, in keeping with the logging rule for user
    // text.
    if (!GetByteRange(token, &begin, &end)) {
      const int a = FindTokenAnnotation(token, TokenAnnotation::BEGIN_AND_END_BYTES);
      return util::InternalErrorBuilder()
             << "Malformed BEGIN_AND_END_BYTES annotation: "
             << (a < 0 ? std::string("(none)") : AnnotationSummary(token.annotation(a)));
    }
    // The first token sets the bounds and the others widen them, so the order of the ranges does
    // not matter and gaps are covered: (0, 2) and (3, 5) give (0, 5).
    first_byte = k == start ? begin : std::min(first_byte, begin);
    last_byte = k == start ? end : std::max(last_byte, end);
  }
  // The counts must be none or all. A mix of context and meta tokens is therefore refused as well.
  if (contexts > 0 && contexts < count) {
    return util::InvalidArgumentErrorBuilder()
           << "Tried to merge ordinary tokens with context tokens";
  }
  if (metas > 0 && metas < count) {
    return util::InvalidArgumentErrorBuilder() << "Tried to merge ordinary tokens with meta tokens";
  }
  Token* merged = segment_->mutable_token(start);
  merged->set_raw(text.data(), text.size());
  merged->set_surface(text.data(), text.size());
  // The lookup cannot return -1 here, because the loop above already read a valid range from this
  // token.
  SetByteRange(merged->mutable_annotation(
                   FindTokenAnnotation(*merged, TokenAnnotation::BEGIN_AND_END_BYTES)),
               first_byte, last_byte);
  segment_->mutable_token()->DeleteSubrange(start + 1, count - 1);
  return absl::OkStatus();
}

// Works in two steps: leading empty tokens are folded forward, then a scan folds the rest
// backward. With raws "", a, "", "", b, "" the first step leaves a, "", "", b, "", the scan gives
// a, b, "" and the final merge a, b.
absl::Status TokenizableSegment::MergeEmptyTokensInRange(int begin, int end) {
  const int n = tokens_size();
  if (begin < 0 || end < 0 || end > n || begin > n) {
    return util::InvalidArgumentErrorBuilder()
           << "Invalid token range: (" << begin << ", " << end << ")";
  }
  if (end <= begin + 1) return absl::OkStatus();
  // Checked for the whole range before any merge. Inserted meta and context tokens have an empty
  // raw too and would otherwise be folded away like ordinary empty ones.
  for (int k = begin; k < end; ++k) {
    if (!IsRegularToken(k)) {
      return util::InvalidArgumentErrorBuilder() << "Tried to merge meta or context token";
    }
  }
  int first = begin;
  while (first < end && raw(first).empty()) ++first;
  // With no non-empty token to fold into, the range collapses to a single empty token that covers
  // all their bytes.
  if (first == end) return MergeTokens(begin, end - begin, "");
  if (first > begin) {
    // The leading empty tokens go into the first non-empty one.
    const std::string text(raw(first));
    const absl::Status merged = MergeTokens(begin, first - begin + 1, text);
    if (!merged.ok()) return merged;
    // Each merge shortens the list, so the end of the range moves left by the number of tokens
    // removed. Position `begin` now holds the non-empty text.
    end -= first - begin;
  }
  if (end - begin <= 1) return absl::OkStatus();

  // Every other empty token goes into the non-empty token before it.
  int anchor = begin;
  int empties = 0;
  for (int j = begin + 1; j < end; ++j) {
    if (raw(j).empty()) {
      ++empties;
      continue;
    }
    if (empties > 0) {
      // Copied, because raw() returns a view into the very token that MergeTokens overwrites.
      const std::string text(raw(anchor));
      const absl::Status merged = MergeTokens(anchor, empties + 1, text);
      if (!merged.ok()) return merged;
      end -= empties;
      // The non-empty token found at j has moved to just after the anchor. It becomes the next
      // anchor below, and the loop's increment continues behind it.
      j = anchor + 1;
      empties = 0;
    }
    anchor = j;
  }
  // Handles empty tokens at the end of the range, which no later non-empty token triggers a merge
  // for.
  if (empties > 0) {
    const std::string text(raw(anchor));
    return MergeTokens(anchor, empties + 1, text);
  }
  return absl::OkStatus();
}

// Meta and context tokens act as barriers: empties are folded only within a stretch of regular
// tokens, never across an inserted one.
absl::Status TokenizableSegment::MergeEmptyTokens() {
  if (tokens_size() < 2) return absl::OkStatus();
  int k = 0;
  while (k < tokens_size()) {
    if (!IsRegularToken(k)) {
      ++k;
      continue;
    }
    int run_end = k;
    while (run_end < tokens_size() && IsRegularToken(run_end)) ++run_end;
    if (run_end - k >= 2) {
      const int before = tokens_size();
      const absl::Status merged = MergeEmptyTokensInRange(k, run_end);
      if (!merged.ok()) return merged;
      // After merging, run_end must again point at the token that ended the run. If a run from 1
      // to 4 loses one token, the barrier is now at 3.
      run_end -= before - tokens_size();
    }
    k = run_end;
  }
  return absl::OkStatus();
}

// Inserting at i == tokens_size() is valid and is how the Append methods work.
void TokenizableSegment::InsertToken(int i, absl::string_view text, AnnotationType type) {
  if (i < 0 || i > tokens_size()) {
    LOG(ERROR) << "Invalid token index: " << i << " for segment size " << tokens_size();
    return;
  }
  // The zero-length range keeps the token's place in the text without claiming any of its bytes.
  // After a token covering (0, 5), the new one gets (5, 5).
  const int32_t offset = i == 0 ? 0 : EndByteOf(i - 1);
  Token* token = segment_->add_token();
  // The empty raw shows that the token matches nothing the user typed; the inserted text lives in
  // the surface alone.
  token->set_raw("");
  token->set_surface(text.data(), text.size());
  AddByteRange(token, offset, offset);
  token->add_annotation()->set_type(type);
  // The token is completed at the end of the list and then rotated to i, shifting the later ones
  // right by one.
  MoveLastTokensTo(segment_->mutable_token(), i, 1);
}

void TokenizableSegment::InsertMetaToken(int i, absl::string_view text) {
  InsertToken(i, text, TokenAnnotation::META_TOKEN);
}
void TokenizableSegment::AppendMetaToken(absl::string_view text) {
  InsertToken(tokens_size(), text, TokenAnnotation::META_TOKEN);
}
void TokenizableSegment::InsertContextToken(int i, absl::string_view text) {
  InsertToken(i, text, TokenAnnotation::CONTEXT_TOKEN);
}
void TokenizableSegment::AppendContextToken(absl::string_view text) {
  InsertToken(tokens_size(), text, TokenAnnotation::CONTEXT_TOKEN);
}

void TokenizableSegment::DeleteSubrange(int i, int count) {
  // A count below 1 is accepted silently, even with an invalid i; only a real deletion has its
  // range checked.
  if (count < 1) return;
  if (i < 0 || i > tokens_size() - count) {
    LOG(ERROR) << "Invalid token range: " << i << " + " << count << " for segment size "
               << tokens_size();
    return;
  }
  segment_->mutable_token()->DeleteSubrange(i, count);
}

void TokenizableSegment::RemoveLast() {
  if (tokens_size() > 0) segment_->mutable_token()->RemoveLast();
}

// Compacts in place and keeps the order of the survivors. For a, "", b, the swap at k = 2 gives a,
// b, "" with kept = 2, and the tail from there is deleted in one go.
void TokenizableSegment::RemoveEmptyTokens() {
  google::protobuf::RepeatedPtrField<Token>* tokens = segment_->mutable_token();
  int kept = 0;
  for (int k = 0; k < tokens->size(); ++k) {
    if (tokens->Get(k).raw().empty()) continue;
    if (k != kept) tokens->SwapElements(k, kept);
    ++kept;
  }
  tokens->DeleteSubrange(kept, tokens->size() - kept);
}

bool TokenizableSegment::IsRegularToken(int i) const {
  const Token& token = segment_->token(i);
  return !IsMetaToken(token) && !IsContextToken(token);
}

bool TokenizableSegment::HasAnnotation(int i, const std::set<AnnotationType>& types) const {
  for (const TokenAnnotation& annotation : segment_->token(i).annotation()) {
    if (types.count(annotation.type()) > 0) return true;
  }
  return false;
}

int TokenizableSegment::GetTokenAnnotationIndex(const Token& token, AnnotationType type) {
  return FindTokenAnnotation(token, type);
}

const TokenAnnotation& TokenizableSegment::GetTokenAnnotation(int i, AnnotationType type) const {
  const int index = FindTokenAnnotation(segment_->token(i), type);
  // A missing annotation ends the process rather than returning an error, so test with
  // GetTokenAnnotationIndex or HasAnnotation first when unsure.
  CHECK(index >= 0) << "Segment does not have an annotation of type: "
                    << TokenAnnotation_AnnotationTypes_Name(type);
  return segment_->token(i).annotation(index);
}

TokenAnnotation* TokenizableSegment::AddTokenAnnotation(int i, AnnotationType type) {
  return FindOrAddTokenAnnotation(segment_->mutable_token(i), type);
}

int TokenizableSegment::GetSegmentAnnotationIndex(SegmentAnnotationType type) const {
  return FindSegmentAnnotation(*segment_, type);
}

SegmentAnnotation* TokenizableSegment::AddSegmentAnnotation(SegmentAnnotationType type) {
  return FindOrAddSegmentAnnotation(segment_, type);
}

// Pass null for `out` to test for presence only; when there is no valid input, `out` is left
// untouched.
bool TokenizableSegment::HasUserInputAnnotation(std::string* out) const {
  const std::string* text = FindUserInput(*segment_);
  if (text == nullptr) return false;
  if (out != nullptr) *out = *text;
  return true;
}

absl::Status TokenizableSegment::SetUserInputAnnotation(absl::string_view text) {
  const std::string* stored = FindUserInput(*segment_);
  // Storing the same text again is allowed and rewrites the annotation with the current token
  // count.
  if (stored != nullptr && *stored != text) {
    return util::InvalidArgumentErrorBuilder()
           << "Calling SetUserInputAnnotation() with a different text is not allowed after "
              "the original-user input has been added as an annotation.";
  }
  StoreUserInput(text);
  return absl::OkStatus();
}

void TokenizableSegment::Swap(TokenizableSegment* other) {
  const std::string* mine = FindUserInput(*segment_);
  if (mine != nullptr) {
    const std::string* theirs = FindUserInput(*other->segment_);
    // With no input on the other side, the swap is refused unless this segment's stored text is
    // empty. Only this segment's input is protected; the other one's may move over here when this
    // one has none.
    if (theirs == nullptr ? !mine->empty() : *theirs != *mine) {
      LOG(ERROR) << "Calling Swap() is not allowed after the original-user input has been "
                    "added as an annotation and the swappable segment has a different "
                    "annotation.";
      return;
    }
  }
  // Exchanges the contents of the two messages. Both views keep pointing at the same Segment
  // objects as before.
  segment_->Swap(other->segment_);
}

// ---- AnnotatableSegment --------------------------------------------------------

AnnotatableSegment::AnnotatableSegment(Segment* segment) : segment_(segment) {
  CHECK(segment != nullptr) << "segment";
}

TokenAnnotation* AnnotatableSegment::AddTokenAnnotation(int i, AnnotationType type) {
  return FindOrAddTokenAnnotation(segment_->mutable_token(i), type);
}

int AnnotatableSegment::GetTokenAnnotationIndex(const Token& token, AnnotationType type) {
  return FindTokenAnnotation(token, type);
}

// Despite its name this modifies the segment when the type is missing, exactly like
// AddTokenAnnotation. Use GetTokenAnnotationIndex for a lookup without side effects.
TokenAnnotation* AnnotatableSegment::FindAnnotation(int i, AnnotationType type) {
  return FindOrAddTokenAnnotation(segment_->mutable_token(i), type);
}

SegmentAnnotation* AnnotatableSegment::AddSegmentAnnotation(SegmentAnnotationType type) {
  return FindOrAddSegmentAnnotation(segment_, type);
}

int AnnotatableSegment::GetSegmentAnnotationIndex(SegmentAnnotationType type) const {
  return FindSegmentAnnotation(*segment_, type);
}

bool AnnotatableSegment::HasSegmentAnnotation(SegmentAnnotationType type) const {
  return FindSegmentAnnotation(*segment_, type) >= 0;
}

const SegmentAnnotation& AnnotatableSegment::GetSegmentAnnotation(
    SegmentAnnotationType type) const {
  const int index = FindSegmentAnnotation(*segment_, type);
  // As with token annotations, asking for a missing one ends the process; HasSegmentAnnotation
  // tells beforehand.
  CHECK(index >= 0) << "Segment does not have an annotation of type: "
                    << SegmentAnnotation_AnnotationTypes_Name(type);
  return segment_->annotation(index);
}

void AnnotatableSegment::RemoveSegmentAnnotation(SegmentAnnotationType type) {
  google::protobuf::RepeatedPtrField<SegmentAnnotation>* annotations =
      segment_->mutable_annotation();
  // Same compaction as in RemoveEmptyTokens: kept entries are swapped forward in order and the
  // rest is cut off the end.
  int kept = 0;
  for (int k = 0; k < annotations->size(); ++k) {
    if (annotations->Get(k).type() == type) continue;
    if (k != kept) annotations->SwapElements(k, kept);
    ++kept;
  }
  annotations->DeleteSubrange(kept, annotations->size() - kept);
}

void AnnotatableSegment::AddSurfaceLabel(int i, AnnotationType type, absl::string_view text) {
  if (i < 0 || i >= tokens_size()) {
    LOG(ERROR) << "Invalid token index: " << i;
    return;
  }
  // Labels accumulate: a second call with the same type adds another label to the same annotation
  // and does not replace the first.
  FindOrAddTokenAnnotation(segment_->mutable_token(i), type)
      ->add_label()
      ->set_data(text.data(), text.size());
}

void AnnotatableSegment::InsertTokenSurfaceToLeft(int i, absl::string_view text) {
  AddSurfaceLabel(i, TokenAnnotation::SURFACE_INSERTION_LEFT, text);
}
void AnnotatableSegment::InsertTokenSurfaceToRight(int i, absl::string_view text) {
  AddSurfaceLabel(i, TokenAnnotation::SURFACE_INSERTION_RIGHT, text);
}
void AnnotatableSegment::AnnotateTokenSurface(int i, absl::string_view text) {
  AddSurfaceLabel(i, TokenAnnotation::SURFACE_ANNOTATION, text);
}
void AnnotatableSegment::ReplaceTokenSurface(int i, absl::string_view text) {
  AddSurfaceLabel(i, TokenAnnotation::SURFACE_REPLACEMENT, text);
}
void AnnotatableSegment::ReplaceTokenUserOutput(int i, absl::string_view text) {
  AddSurfaceLabel(i, TokenAnnotation::POSTPROC_USER_OUTPUT, text);
}

void AnnotatableSegment::RemoveTokenSurface(int i) {
  // The empty replacement survives the next call, which clears other annotation types only. An
  // invalid index is reported by both calls and changes nothing.
  ReplaceTokenSurface(i, "");
  ClearTokenAnnotationsForSurface(i);
}

void AnnotatableSegment::ClearTokenAnnotationsForSurface(int i) {
  if (i < 0 || i >= tokens_size()) {
    LOG(ERROR) << "Invalid token index: " << i;
    return;
  }
  for (TokenAnnotation& annotation : *segment_->mutable_token(i)->mutable_annotation()) {
    if (annotation.type() == TokenAnnotation::SURFACE_INSERTION_LEFT ||
        annotation.type() == TokenAnnotation::SURFACE_INSERTION_RIGHT ||
        annotation.type() == TokenAnnotation::SURFACE_ANNOTATION) {
      // Only the labels go; the annotation stays on the token, so a lookup by type still finds it,
      // now without labels.
      annotation.clear_label();
    }
  }
}

}  // namespace nlp
