// C2CConverter021606: converts runs of Chinese letters between simplified
// and traditional characters with four dictionaries (characters and pairs
// of characters, each way). Registered as "C2CConverter021606".
//
//   c2c_021606_production::C2CConverter021606 impl;   // compiled-in tables
//   int len = sizeof(out);
//   impl.Convert(run, run_len, out, &len, SC2TC);
//
// At each three-byte character the pair it starts is looked up before the
// character alone, and a matched pair is consumed whole: matching is greedy
// from the left with a window of two characters. Characters of other byte
// lengths are copied.
#ifndef TOLVA_I18N_CJK_C2C_C2C_CONVERTER_021606_H_
#define TOLVA_I18N_CJK_C2C_C2C_CONVERTER_021606_H_

#include <memory>

#include "absl/status/statusor.h"
#include "i18n/cjk/c2c/c2c_converter_interface.h"
#include "i18n/cjk/c2c/c2c_dictionary.h"
#include "i18n/cjk/c2c/sorted_array_bt.h"

namespace c2c_021606_production {

class C2CConverter021606 : public C2CConverterInterface {
 public:
  // Over the compiled-in dictionaries (c2c_dictionary_create()). Those are
  // checked by the tests; should they ever be broken, the process ends.
  C2CConverter021606();
  ~C2CConverter021606() override;

  // Over the dictionaries of a table of contents (ended by a null name);
  // InvalidArgument when a name is unknown, a dictionary is missing or
  // malformed, or its key and value widths do not fit its role. The blobs
  // must outlive the converter.
  static absl::StatusOr<std::unique_ptr<C2CConverter021606>> Create(
      const C2CDictionaryEntry* table_of_contents);

  using C2CConverterInterface::Convert;
  bool Convert(const char* src, int src_len, char* dst, int* dst_len,
               C2CDirection direction) const override;

 private:
  struct Tables {
    std::unique_ptr<SortedArrayBT> sc2tc_unigram;
    std::unique_ptr<SortedArrayBT> sc2tc_bigram;
    std::unique_ptr<SortedArrayBT> tc2sc_unigram;
    std::unique_ptr<SortedArrayBT> tc2sc_bigram;
  };
  static absl::Status Load(const C2CDictionaryEntry* table_of_contents, Tables* tables);
  explicit C2CConverter021606(Tables tables);

  Tables tables_;
};

}  // namespace c2c_021606_production

#endif  // TOLVA_I18N_CJK_C2C_C2C_CONVERTER_021606_H_
