// The Japanese tokenizer's word look-ups over one dictionary image: every
// key that is a prefix of a text, or one exact key, each with its tokens,
// reported to a callback that can skip a key or stop the walk.
//
//   Dictionary dictionary;
//   if (!dictionary.Init(codec, image, length)) return false;
//   struct Printer : Dictionary::Callback {
//     ResultType OnToken(absl::string_view key, const Token& token) override {
//       std::cout << key << " " << token.value << "\n";
//       return LOOKUP_CONTINUE;
//     }
//   } printer;
//   dictionary.LookupPrefix("きょうは", &printer);  // き, きょう, ...
//
// The image is package data and must outlive the dictionary unchanged.
#ifndef I18N_CJK_JA_I18N_KENRO_TOKENIZER_DICTIONARY_H_
#define I18N_CJK_JA_I18N_KENRO_TOKENIZER_DICTIONARY_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/dictionary_file.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/dictionary_token.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/system_dictionary_codec_interface.h"
#include "i18n/cjk/ja/i18n_kenro/storage/louds/bit_vector_based_array.h"
#include "i18n/cjk/ja/i18n_kenro/storage/louds/louds_trie.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/dictionary_file_codec.h"

namespace i18n_kenro {
namespace tokenizer {

class Dictionary {
 public:
  class Callback {
   public:
    enum ResultType {
      LOOKUP_STOP = 0,      // end the whole look-up
      LOOKUP_SKIP_KEY = 1,  // no more tokens of this key
      LOOKUP_CONTINUE = 2,
    };
    virtual ~Callback() = default;
    virtual ResultType OnKey(absl::string_view key) { return LOOKUP_CONTINUE; }
    virtual ResultType OnToken(absl::string_view key, const dictionary::Token& token) {
      return LOOKUP_CONTINUE;
    }
  };

  Dictionary();
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;
  ~Dictionary();

  // False, with one error line naming what is wrong, for a null codec, an
  // image that is not one, a missing section or a trie, array or table that
  // does not fit its section. A dictionary that failed answers nothing.
  bool Init(const dictionary::SystemDictionaryCodecInterface* codec, const char* image,
            int length);

  // Keys shortest first, each key's tokens in stored order.
  void LookupPrefix(absl::string_view text, Callback* callback) const;
  void LookupExact(absl::string_view key, Callback* callback) const;

  // The largest left or right POS id of the tokens, decoding every token
  // list once without restoring values; -1 when there is none.
  int MaxPosId() const;

 private:
  // Reports the tokens of a key id; false when the callback said stop.
  bool ReportTokens(absl::string_view key, int key_id, bool skip_on_any_but_continue,
                    Callback* callback) const;

  storage::louds::LoudsTrie key_trie_;
  storage::louds::LoudsTrie value_trie_;
  storage::louds::BitVectorBasedArray token_array_;
  const uint8_t* frequent_pos_ = nullptr;
  size_t frequent_pos_size_ = 0;
  const dictionary::SystemDictionaryCodecInterface* codec_ = nullptr;
  DictionaryFileCodec file_codec_;
  std::unique_ptr<dictionary::DictionaryFile> file_;
  bool initialized_ = false;
};

}  // namespace tokenizer
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_TOKENIZER_DICTIONARY_H_
