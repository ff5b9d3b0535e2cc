// Decodes the token list of one dictionary key lazily, one token per step,
// with its value restored from the value trie and its parts of speech from
// the frequent-POS table.
//
//   for (TokenDecodeIterator it(codec, &value_trie, pos, pos_count, key, tokens, length);
//        !it.Done(); it.Next()) {
//     Use(it.Get());  // overwritten by Next(): copy what you keep
//   }
//
// The list is the key's element of the dictionary image: decoding never
// reads past its `length` bytes, and a token that would run past them, or
// whose value id or POS index lies outside its table, ends the list.
// Without a value trie, values by id are not restored (left empty) and
// their ids are not checked: enough for a walk over the POS ids.
#ifndef I18N_CJK_JA_I18N_KENRO_DICTIONARY_TOKEN_DECODE_ITERATOR_H_
#define I18N_CJK_JA_I18N_KENRO_DICTIONARY_TOKEN_DECODE_ITERATOR_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/dictionary_token.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/system_dictionary_codec_interface.h"
#include "i18n/cjk/ja/i18n_kenro/storage/louds/louds_trie.h"

namespace i18n_kenro {
namespace dictionary {

class TokenDecodeIterator {
 public:
  // `frequent_pos` holds `frequent_pos_size` little-endian words
  // lid << 16 | rid; `ptr` the `length` bytes of the key's token list.
  TokenDecodeIterator(const SystemDictionaryCodecInterface* codec,
                      const storage::louds::LoudsTrie* value_trie, const uint8_t* frequent_pos,
                      size_t frequent_pos_size, absl::string_view key, const uint8_t* ptr,
                      size_t length);
  TokenDecodeIterator(const TokenDecodeIterator&) = delete;
  TokenDecodeIterator& operator=(const TokenDecodeIterator&) = delete;

  bool Done() const { return state_ == FINISHED; }
  const Token& Get() const { return token_; }
  void Next();

 private:
  enum State { MORE = 0, LAST = 1, FINISHED = 2 };

  void NextInternal();

  const SystemDictionaryCodecInterface* codec_;
  const storage::louds::LoudsTrie* value_trie_;
  const uint8_t* frequent_pos_;
  size_t frequent_pos_size_;
  absl::string_view key_;
  std::string key_katakana_;
  State state_ = MORE;
  const uint8_t* ptr_;
  size_t remaining_;
  TokenInfo info_;
  Token token_;
};

}  // namespace dictionary
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_DICTIONARY_TOKEN_DECODE_ITERATOR_H_
