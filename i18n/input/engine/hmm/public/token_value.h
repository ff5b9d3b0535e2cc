// TokenValue: one token as decoders, dictionaries and expanders pass it on:
// its encoded string, 64-bit id (bit layout in token_utils.h), language and
// the prefix-matched flag.
//
//   TokenValue v("\x0a", 0x20000005, /*language=*/5);
//   v.set_prefix_matched(true);
//   TokenValueComparator()(v, other);  // by language, then id, then the flag
#ifndef I18N_INPUT_ENGINE_HMM_PUBLIC_TOKEN_VALUE_H_
#define I18N_INPUT_ENGINE_HMM_PUBLIC_TOKEN_VALUE_H_

#include <stdint.h>

#include <string>
#include <utility>

namespace i18n_input::engine::hmm {

// The language value that matches any language (the engine's UNKNOWN_LANGUAGE).
inline constexpr int16_t kUnknownLanguage = 26;

class TokenValue {
 public:
  TokenValue() = default;
  TokenValue(std::string encoded_string, uint64_t token_id, int16_t language = kUnknownLanguage)
      : string_(std::move(encoded_string)), token_id_(token_id), language_(language) {}
  // Copies take the prefix-matched bit of the source; any other flag bits
  // stay those of the destination.
  TokenValue(const TokenValue& other)
      : string_(other.string_),
        token_id_(other.token_id_),
        language_(other.language_),
        flags_(other.flags_ & kPrefixMatched) {}
  TokenValue& operator=(const TokenValue& other) {
    string_ = other.string_;
    token_id_ = other.token_id_;
    language_ = other.language_;
    flags_ = static_cast<uint8_t>((flags_ & ~kPrefixMatched) | (other.flags_ & kPrefixMatched));
    return *this;
  }

  const std::string& string() const { return string_; }
  std::string* mutable_string() { return &string_; }
  void set_string(std::string s) { string_ = std::move(s); }
  uint64_t token_id() const { return token_id_; }
  void set_token_id(uint64_t id) { token_id_ = id; }
  int16_t language() const { return language_; }
  void set_language(int16_t language) { language_ = language; }
  // The input matched only a prefix of the token's source string.
  bool prefix_matched() const { return flags_ & kPrefixMatched; }
  void set_prefix_matched(bool on) {
    flags_ = static_cast<uint8_t>(on ? flags_ | kPrefixMatched : flags_ & ~kPrefixMatched);
  }

  // Smaller language first, then the smaller id, then a value without the
  // prefix-matched flag; the encoded string is not compared.
  bool LessThan(const TokenValue& other) const;
  // "Token id: 0x..., language id: ..., category: ..." with the whole id.
  std::string DebugString() const;

 private:
  static constexpr uint8_t kPrefixMatched = 1;

  std::string string_;
  uint64_t token_id_ = 0;
  int16_t language_ = kUnknownLanguage;
  uint8_t flags_ = 0;
};

struct TokenValueComparator {
  bool operator()(const TokenValue& a, const TokenValue& b) const { return a.LessThan(b); }
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_PUBLIC_TOKEN_VALUE_H_
