// Seed inputs of c2c_dictionary_fuzzer.
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/cjk_data/sorted_array_writer.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(C2CDictionarySeeds) {
  // Blobs of the test dictionaries' shape: characters and pairs of them.
  const tolva_testing::C2CTestDictionaries dicts(
      {{"\u5934", "\u982D"}, {"\u53D1", "\u767C"}, {"\u5E72", "\u5E79"}},
      {{"\u5934\u53D1", "\u982D\u9AEE"}, {"\u5E72\u51C0", "\u4E7E\u6DE8"},
       {"\u8BA1\u5212", "\u8A08\u5283"}},
      {{"\u982D", "\u5934"}, {"\u9AEE", "\u53D1"}, {"\u767C", "\u53D1"}},
      {{"\u982D\u9AEE", "\u5934\u53D1"}, {"\u8A08\u756B", "\u8BA1\u5212"},
       {"\u4E7E\u6DE8", "\u5E72\u51C0"}});
  const C2CDictionaryEntry* toc = dicts.table_of_contents();
  auto blob = [toc](int i) { return std::string(toc[i].data, toc[i].size); };
  auto dictionary = [](const std::string& name, const std::string& bytes) {
    Seed("i18n/cjk/c2c", "c2c_dictionary_fuzzer", name, bytes);
  };
  // The leading zero byte is even and selects the fuzzer's blob reader. The nine bytes after the
  // field make three 3-byte keys: two from the first list above and one that is in no list.
  dictionary("blob", std::string(1, '\0') + EncodeField(blob(0)) +
                         "\xE5\xA4\xB4\xE5\x8F\x91\xE4\xB8\x80");
  // Here the keys are six bytes long, so the twelve bytes look up the same pair twice.
  dictionary("bigram_blob", std::string(1, '\0') + EncodeField(blob(1)) +
                                "\xE5\xA4\xB4\xE5\x8F\x91\xE5\xA4\xB4\xE5\x8F\x91");
  // An odd first byte selects the table reader; the second is the entry count.
  std::string all = "\x01\x04";
  for (int i = 0; i < 4; ++i) all += std::string(1, static_cast<char>(i)) + EncodeField(blob(i));
  // The text ends with a byte that is invalid in UTF-8 and a four-byte character, neither of which
  // fits the three-byte keys.
  dictionary("table", all + "\u5934\u53D1 \u5E72\u51C0\u7684\u8A08\u756B\xFF\U00020000");
  std::string unknown = "\x01\x05";
  for (int i = 0; i < 4; ++i) unknown += std::string(1, static_cast<char>(i)) + EncodeField(blob(i));
  // Name byte 4 picks "C2C.dic.other" for the fifth entry.
  dictionary("unknown_name", unknown + "\x04" + EncodeField(blob(0)) + "x");
}
