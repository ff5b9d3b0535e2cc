/*
 * Stores text as units of heap-allocated tokens, splits strings into that form and joins them
 * back. The setters and constructors build units through AppendNewUnit, which fills them through
 * AppendToken; the joining methods walk the same lists, GetString using the working texts and
 * GetRawString the raw texts and join flags. Each container owns its pointers and frees them in
 * Clear, so clearing, setting or destroying a text invalidates pointers to its units and tokens.
 * BreakUnitsLongerThan also replaces the units it cuts.
 */
#include "nlp/preproc/text/preproc_text.h"

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"

Token::Token() = default;

// Working and raw text start out equal and the flags keep their defaults, so the token is joined
// with a space before it. The pointer must not be null.
Token::Token(const char* text) : text(text), raw_text(text) {}

Token::Token(absl::string_view text, absl::string_view raw, bool space_before,
             bool no_space_after, bool zero_width_space_before)
    : text(text),
      raw_text(raw),
      space_before(space_before),
      no_space_after(no_space_after),
      zero_width_space_before(zero_width_space_before) {}

TextUnit::TextUnit() : tokens_(new std::vector<Token*>) {}

TextUnit::~TextUnit() {
  // The vector holds plain pointers, so deleting it alone would leak the tokens.
  Clear();
  delete tokens_;
}

Token* TextUnit::GetToken(int i) {
  const size_t index = static_cast<size_t>(i);  // a negative index wraps and fails too
  // A bad index ends the program here, whereas PreProcText::GetUnit returns null for one.
  CHECK(index < tokens_->size());
  return (*tokens_)[i];
}

const Token* TextUnit::GetConstToken(int i) const {
  const size_t index = static_cast<size_t>(i);  // a negative index wraps and fails too
  CHECK(index < tokens_->size());
  return (*tokens_)[i];
}

void TextUnit::GetTokenContext(int i, Token** previous, Token** current, Token** next) {
  *current = GetToken(i);
  *previous = i > 0 ? (*tokens_)[i - 1] : nullptr;
  *next = i + 1 < NTokens() ? (*tokens_)[i + 1] : nullptr;
}

void TextUnit::AppendToken(const Token& token) { tokens_->push_back(new Token(token)); }

void TextUnit::AppendToken(const char* text) { tokens_->push_back(new Token(text)); }

void TextUnit::AppendToken(const char* text, const char* raw, bool space_before) {
  tokens_->push_back(new Token(text, raw, space_before));
}

void TextUnit::AppendToken(const char* text, const char* raw, bool space_before,
                           bool no_space_after, bool zero_width_space_before) {
  tokens_->push_back(new Token(text, raw, space_before, no_space_after, zero_width_space_before));
}

// The join flags play no part here. Texts "a", "" and "b" with "-" give "a-b", since an empty
// token adds no separator either.
std::string TextUnit::GetString(absl::string_view separator, absl::string_view) const {
  std::string out;
  bool first = true;
  for (const Token* token : *tokens_) {
    if (token->text.empty()) continue;
    if (!first) out.append(separator.data(), separator.size());
    out += token->text;
    first = false;
  }
  return out;
}

std::string TextUnit::GetRawString(absl::string_view separator,
                                   absl::string_view second_separator) const {
  std::string out;
  const Token* previous = nullptr;
  for (const Token* token : *tokens_) {
    if (!token->raw_text.empty()) {
      // The flag of the preceding token overrides both space flags of this one. When both of those
      // apply, `separator` is written before `second_separator`.
      const bool joinable = !out.empty() && !(previous != nullptr && previous->no_space_after);
      if (joinable && token->space_before) out.append(separator.data(), separator.size());
      if (joinable && token->zero_width_space_before) {
        out.append(second_separator.data(), second_separator.size());
      }
      out += token->raw_text;
    }
    // Tokens with empty raw text count as the predecessor too. After "(" with no_space_after, an
    // empty token without that flag and then "x" with space_before give "( x".
    previous = token;
  }
  return out;
}

void TextUnit::Clear() {
  for (Token* token : *tokens_) delete token;
  tokens_->clear();
}

PreProcText::PreProcText() : units_(new std::vector<TextUnit*>) {}

PreProcText::PreProcText(const std::vector<std::string>* tokens) : PreProcText() {
  TextUnit* unit = AppendNewUnit();
  // Each string becomes one token as it is, without splitting at tabs or spaces.
  for (const std::string& t : *tokens) unit->AppendToken(t.c_str());
}

// Delegating first creates the unit list, which Set needs because it begins by clearing it.
PreProcText::PreProcText(absl::string_view text) : PreProcText() { Set(text); }

PreProcText::~PreProcText() {
  Clear();
  delete units_;
}

void PreProcText::Set(absl::string_view text) {
  // The old tokens are freed before `text` is read, so `text` must not view a string they hold.
  Clear();
  for (absl::string_view piece : absl::StrSplit(text, '\t')) AppendNewUnit(piece);
}

void PreProcText::Set(const TextUnit& unit) {
  // `unit` may belong to this text: copy before clearing.
  std::vector<Token> copies;
  copies.reserve(unit.NTokens());
  for (int i = 0; i < unit.NTokens(); ++i) copies.push_back(*unit.GetConstToken(i));
  Clear();
  TextUnit* added = AppendNewUnit();
  for (const Token& token : copies) added->AppendToken(token);
}

TextUnit* PreProcText::AppendNewUnit() {
  // Growing the list moves only the pointers, so units handed out earlier stay where they are.
  units_->push_back(new TextUnit);
  return units_->back();
}

TextUnit* PreProcText::AppendNewUnit(absl::string_view text) {
  TextUnit* unit = AppendNewUnit();
  // Only spaces split here: "a  b" gives two tokens, and a string of spaces gives a unit without
  // tokens.
  for (absl::string_view piece : absl::StrSplit(text, ' ', absl::SkipEmpty())) {
    unit->AppendToken(Token(piece, piece, true));
  }
  return unit;
}

TextUnit* PreProcText::AppendNewUnit(std::vector<std::string>* tokens) {
  TextUnit* unit = AppendNewUnit();
  for (const std::string& t : *tokens) unit->AppendToken(t.c_str());
  return unit;
}

int PreProcText::NTokens() const {
  int n = 0;
  for (const TextUnit* unit : *units_) n += unit->NTokens();
  return n;
}

TextUnit* PreProcText::GetUnit(int i) const {
  if (i < 0 || i >= NUnits()) {
    LOG(WARNING) << "unit index " << i << " out of bounds (valid range: 0.." << NUnits() - 1
                 << ")";
    // Callers have to test for null before using the result.
    return nullptr;
  }
  return (*units_)[i];
}

std::string PreProcText::GetString(absl::string_view token_separator,
                                   absl::string_view unit_separator) const {
  std::string out;
  for (size_t i = 0; i < units_->size(); ++i) {
    // Empty units still get their separator: "a", an empty unit and "b" joined with "|" give
    // "a||b".
    if (i > 0) out.append(unit_separator.data(), unit_separator.size());
    out += (*units_)[i]->GetString(token_separator);
  }
  return out;
}

std::string PreProcText::GetRawString(absl::string_view token_separator,
                                      absl::string_view unit_separator) const {
  std::string out;
  for (size_t i = 0; i < units_->size(); ++i) {
    if (i > 0) out.append(unit_separator.data(), unit_separator.size());
    // Each unit is joined on its own, so no_space_after on its last token does not suppress the
    // unit separator.
    out += (*units_)[i]->GetRawString(token_separator, "\u200B");
  }
  return out;
}

namespace {

// Only a token that is exactly one of these characters counts; "..." or "word," does not.
bool IsUnitCutPoint(const std::string& text) {
  return text.size() == 1 && absl::string_view(",.!?();:\"").find(text[0]) !=
                                 absl::string_view::npos;
}

}  // namespace

// Works backwards through each long unit. With 10 tokens, a limit of 4 and no punctuation, the
// cuts fall after tokens 5 and 1, giving pieces of 2, 4 and 4. With a comma at token 7, the cuts
// fall after 7 and 3, giving 4, 4 and 2.
bool PreProcText::BreakUnitsLongerThan(int max_tokens) {
  if (max_tokens < 1) return false;  // no piece could hold a token
  bool cut_any = false;
  std::vector<TextUnit*> result;
  result.reserve(units_->size());
  for (TextUnit* unit : *units_) {
    const int n = unit->NTokens();
    // Short units are carried over by pointer, so pointers to them remain valid.
    if (n <= max_tokens) {
      result.push_back(unit);
      continue;
    }
    cut_any = true;
    // Pieces are built from the end: each starts after the first cut point
    // of a window of max_tokens + 1 positions. A cut point at the window's
    // last position would leave an empty piece, so it is not looked at.
    std::vector<TextUnit*> pieces;
    int end = n;
    while (true) {
      // `end` is above max_tokens on every pass, so `start` is never negative.
      const int start = end - max_tokens - 1;
      // Without punctuation the cut stays at `start`, which makes a piece of exactly max_tokens.
      // The scan stops at the earliest cut point, which gives the longest piece that begins after
      // punctuation.
      int cut = start;
      for (int i = start; i < end - 1; ++i) {
        if (IsUnitCutPoint(unit->GetToken(i)->text)) {
          cut = i;
          break;
        }
      }
      TextUnit* piece = new TextUnit;
      for (int i = cut + 1; i < end; ++i) piece->AppendToken(*unit->GetToken(i));
      pieces.push_back(piece);
      // The remaining head, tokens 0 to `cut`, now fits into one piece. Otherwise the loop goes on
      // with a smaller `end`, as `cut` is at most end - 2.
      if (cut + 1 <= max_tokens) {
        TextUnit* first = new TextUnit;
        for (int i = 0; i <= cut; ++i) first->AppendToken(*unit->GetToken(i));
        pieces.push_back(first);
        break;
      }
      end = cut + 1;
    }
    // The pieces were collected last to first, so reverse iterators restore the reading order.
    result.insert(result.end(), pieces.rbegin(), pieces.rend());
    // The pieces hold copies, so the old unit can go. Its stale pointer stays in units_ until the
    // list is replaced after the loop.
    delete unit;
  }
  *units_ = std::move(result);
  return cut_any;
}

void PreProcText::Clear() {
  for (TextUnit* unit : *units_) delete unit;
  units_->clear();
}
