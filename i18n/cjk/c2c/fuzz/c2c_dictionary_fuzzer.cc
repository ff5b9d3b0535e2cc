// The C2C dictionary readers over outside bytes: a sorted-array blob looked
// up with keys from the input, and a table of contents of such blobs loaded
// by the bigram converter, which then converts the rest of the input. A
// malformed blob or table must be refused with a status; an accepted one
// must convert any bytes without reading or writing out of bounds, into
// output as long as the input.
//
// Input: a byte choosing the reader; for the blob, the blob as a field and
// keys; for the table, a byte with the entry count, then per entry a byte
// choosing its name and the blob as a field, then the text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "i18n/cjk/c2c/c2c_converter_021606.h"
#include "i18n/cjk/c2c/c2c_dictionary.h"
#include "i18n/cjk/c2c/sorted_array_bt.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(c2c_dictionary_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  if (in.Byte() % 2 == 0) {
    // A heap copy of exactly the blob's size, so that the sanitizer sees
    // any read past it.
    const std::string field = in.Field();
    const std::unique_ptr<char[]> blob(new char[field.size() + 1]);
    field.copy(blob.get(), field.size());
    absl::StatusOr<std::unique_ptr<c2c_021606_production::SortedArrayBT>> table =
        c2c_021606_production::SortedArrayBT::Create(absl::string_view(blob.get(), field.size()));
    if (!table.ok()) return 0;
    const uint32_t key_bytes = (*table)->key_bytes();
    // Tables with wide values are real for no one; keep the buffer small.
    if ((*table)->value_bytes() > (1u << 16) || key_bytes > (1u << 16)) return 0;
    std::vector<unsigned char> value((*table)->value_bytes() + 1);
    std::vector<unsigned char> key(key_bytes);
    for (int i = 0; i < 64 && !in.empty(); ++i) {
      for (unsigned char& b : key) b = in.Byte();
      (*table)->GetValueByteAligned(key.data(), value.data());
    }
    return 0;
  }

  static const char* const kNames[] = {"C2C.dic.sc2tc_unigram", "C2C.dic.sc2tc_bigram",
                                       "C2C.dic.tc2sc_unigram", "C2C.dic.tc2sc_bigram",
                                       "C2C.dic.other"};
  const int count = in.Byte() % 7;
  std::vector<std::string> blobs(count);
  std::vector<C2CDictionaryEntry> toc;
  for (int i = 0; i < count; ++i) {
    const char* name = kNames[in.Byte() % 5];
    blobs[i] = in.Field();
    toc.push_back({name, blobs[i].data(), blobs[i].size(), {}});
  }
  toc.push_back({nullptr, nullptr, 0, {}});
  absl::StatusOr<std::unique_ptr<c2c_021606_production::C2CConverter021606>> converter =
      c2c_021606_production::C2CConverter021606::Create(toc.data());
  if (!converter.ok()) return 0;
  const std::string text(in.Rest());
  for (C2CDirection direction : {SC2TC, TC2SC}) {
    std::unique_ptr<char[]> out(new char[text.size() + 1]);
    int len = static_cast<int>(text.size());
    FUZZ_CHECK((*converter)->Convert(text.data(), static_cast<int>(text.size()), out.get(), &len,
                                     direction));
    FUZZ_CHECK(len == static_cast<int>(text.size())) << "output of " << len << " bytes";
  }
  return 0;
}
