// The post-processors' own text model: a PreProcText is a list of TextUnits
// (usually sentences), a TextUnit a list of Tokens. Each token has a working
// text the post-processors rewrite, a raw text that is output, and flags that
// say how it joins its neighbours.
//
//   PreProcText text("I 'm\tfine");        // two units
//   text.GetUnit(0)->GetToken(1)->space_before = false;
//   text.GetRawString(" ", "\n");          // "I'm\nfine"
//
// Units and tokens are heap objects owned by their container; pointers from
// the accessors stay valid while the object belongs to it. Not thread-safe.
#ifndef TOLVA_NLP_PREPROC_TEXT_PREPROC_TEXT_H_
#define TOLVA_NLP_PREPROC_TEXT_PREPROC_TEXT_H_

#include <string>
#include <vector>

#include "absl/strings/string_view.h"

class Token {
 public:
  Token();
  Token(const char* text);  // NOLINT: a plain token from its text
  Token(absl::string_view text, absl::string_view raw, bool space_before,
        bool no_space_after = false, bool zero_width_space_before = false);

  // Replace `text` or `raw_text`; the flags stay.
  void SetString(absl::string_view s) { text.assign(s.data(), s.size()); }
  void SetRawString(absl::string_view s) { raw_text.assign(s.data(), s.size()); }

  std::string text;
  std::string raw_text;
  bool space_before = true;
  bool no_space_after = false;
  bool zero_width_space_before = false;
};

class TextUnit {
 public:
  TextUnit();
  ~TextUnit();
  TextUnit(const TextUnit&) = delete;
  TextUnit& operator=(const TextUnit&) = delete;

  int NTokens() const { return static_cast<int>(tokens_->size()); }
  // `i` must be in 0..NTokens()-1 (checked).
  Token* GetToken(int i);
  const Token* GetConstToken(int i) const;
  // Neighbours are null outside the unit.
  void GetTokenContext(int i, Token** previous, Token** current, Token** next);

  void AppendToken(const Token& token);
  void AppendToken(const char* text);
  void AppendToken(const char* text, const char* raw, bool space_before);
  void AppendToken(const char* text, const char* raw, bool space_before, bool no_space_after,
                   bool zero_width_space_before);

  // Working texts, empty ones skipped; the second separator is unused.
  std::string GetString(absl::string_view separator, absl::string_view second = "") const;
  // Raw texts joined as the flags call for: `separator` before a token with
  // space_before, `second_separator` before one with zero_width_space_before,
  // neither after a token with no_space_after nor at the start.
  std::string GetRawString(absl::string_view separator, absl::string_view second_separator) const;
  void Clear();

 private:
  std::vector<Token*>* tokens_;
};

class PreProcText {
 public:
  PreProcText();
  explicit PreProcText(const std::vector<std::string>* tokens);
  // Units cut at tabs (empty ones kept), tokens at spaces (empty ones dropped).
  explicit PreProcText(absl::string_view text);
  ~PreProcText();
  PreProcText(const PreProcText&) = delete;
  PreProcText& operator=(const PreProcText&) = delete;

  void Set(absl::string_view text);
  void Set(const TextUnit& unit);

  TextUnit* AppendNewUnit();
  TextUnit* AppendNewUnit(absl::string_view text);
  TextUnit* AppendNewUnit(std::vector<std::string>* tokens);

  int NUnits() const { return static_cast<int>(units_->size()); }
  int NTokens() const;
  // Null, with a warning, for an index outside the units.
  TextUnit* GetUnit(int i) const;

  std::string GetString(absl::string_view token_separator,
                        absl::string_view unit_separator) const;
  // Units' raw strings with U+200B as the second separator.
  std::string GetRawString(absl::string_view token_separator,
                           absl::string_view unit_separator) const;

  // Cuts every unit longer than `max_tokens` (> 0) into pieces of at most
  // that many tokens, preferring to cut after punctuation; true when any
  // unit was cut.
  bool BreakUnitsLongerThan(int max_tokens);
  void Clear();

 private:
  std::vector<TextUnit*>* units_;
};

#endif  // TOLVA_NLP_PREPROC_TEXT_PREPROC_TEXT_H_
