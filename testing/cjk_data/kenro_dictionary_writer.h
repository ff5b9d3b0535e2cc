// Writers of the Japanese tokenizer's dictionary images for tests, seeds and
// demo data: a LOUDS trie from sorted keys, a bit-vector based array from
// its elements, and a whole dictionary (key and value tries, token lists
// through the codec's EncodeTokens, frequent-POS table) in the sectioned
// container. The padding bytes come from a fixed seed: the same input gives
// the same bytes.
//
//   tolva_testing::KenroDictionaryWriter writer(&codec);
//   writer.Add(MakeToken("きょう", "今日", 3000, 10, 10));
//   std::string image = writer.Build();
#ifndef TESTING_KENRO_DICTIONARY_WRITER_H_
#define TESTING_KENRO_DICTIONARY_WRITER_H_

#include <string>
#include <utility>
#include <vector>

#include "i18n/cjk/ja/i18n_kenro/dictionary/dictionary_token.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/system_dictionary_codec_interface.h"

namespace tolva_testing {

// The trie image of `keys` (sorted byte strings, no repeats); `ids`, when
// given, receives the key id of each key.
std::string KenroLoudsTrieImage(const std::vector<std::string>& keys,
                                std::vector<int>* ids = nullptr);

// The array image of `elements`, each of base + step * k bytes.
std::string KenroBitVectorArrayImage(const std::vector<std::string>& elements, int base,
                                     int step);

// The container image of named sections, padding from `seed`.
std::string KenroSectionsImage(const std::vector<std::pair<std::string, std::string>>& sections,
                               unsigned seed = 20110701);

i18n_kenro::dictionary::Token MakeKenroToken(const std::string& key, const std::string& value,
                                             int cost, int lid, int rid);

class KenroDictionaryWriter {
 public:
  // `values_by_id` stores every value in the value trie (the reverse codec
  // stores nothing else); otherwise values equal to the key, to its
  // katakana form or to the previous token's use the shorter forms.
  explicit KenroDictionaryWriter(const i18n_kenro::dictionary::SystemDictionaryCodecInterface* codec,
                                 bool values_by_id = false);

  // `accent` 0 ... 7 attaches an accent number (reverse codec only).
  void Add(const i18n_kenro::dictionary::Token& token, int accent = -1);

  // The four sections (key trie, value trie, token array, frequent POS)
  // under the codec's names, in that order.
  std::vector<std::pair<std::string, std::string>> Sections() const;
  std::string Build(unsigned seed = 20110701) const;

 private:
  const i18n_kenro::dictionary::SystemDictionaryCodecInterface* codec_;
  bool values_by_id_;
  std::vector<std::pair<i18n_kenro::dictionary::Token, int>> tokens_;
};

}  // namespace tolva_testing

#endif  // TESTING_KENRO_DICTIONARY_WRITER_H_
