// Writers of sorted-array blobs (i18n/cjk/c2c/sorted_array_bt.h) and of C2C
// dictionary tables of contents for tests: well-formed from a key/value
// map, with helpers that damage single fields.
//
//   std::string blob = MakeSortedArrayBlob({{"\xE5\xA4\xB4", "\xE9\xA0\xAD"}, ...});
//   SetSortedArrayWord(&blob, kSortedArrayNumKeys, 7);   // a wrong key count
//
//   C2CTestDictionaries dicts({{"头", "頭"}}, {{"头发", "頭髮"}}, {}, {});
//   auto impl = C2CConverter021606::Create(dicts.table_of_contents());
#ifndef TESTING_SORTED_ARRAY_WRITER_H_
#define TESTING_SORTED_ARRAY_WRITER_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "i18n/cjk/c2c/c2c_dictionary.h"

namespace tolva_testing {

// Indices of the seven header words.
enum SortedArrayWord {
  kSortedArrayNumKeys = 0,
  kSortedArrayCeilLog2NumKeys = 1,
  kSortedArrayKaBits = 2,
  kSortedArrayKbBits = 3,
  kSortedArrayValueBits = 4,
  kSortedArrayASize = 5,
  kSortedArrayBSize = 6,
};

// A blob of the entries (keys all of one length of at least `ka_bits`/8
// bytes, values all of one length; at least three entries and not a power
// of two, which the format cannot hold). `ka_bits` is a multiple of 8
// below 24.
std::string MakeSortedArrayBlob(const std::map<std::string, std::string>& entries,
                                int ka_bits = 8);

uint32_t GetSortedArrayWord(const std::string& blob, int index);
void SetSortedArrayWord(std::string* blob, int index, uint32_t value);
// Overwrites directory number i, in the blob's own field width.
void SetSortedArrayDirectory(std::string* blob, uint32_t i, uint32_t value);

// Four dictionaries built from maps of UTF-8 characters (or pairs of them)
// and their table of contents, in the order of the compiled-in one. Maps
// the format cannot hold get fillers that map private-use characters
// (U+E000 to U+E03F) to themselves.
class C2CTestDictionaries {
 public:
  C2CTestDictionaries(const std::map<std::string, std::string>& sc2tc_unigram,
                      const std::map<std::string, std::string>& sc2tc_bigram,
                      const std::map<std::string, std::string>& tc2sc_unigram,
                      const std::map<std::string, std::string>& tc2sc_bigram);
  C2CTestDictionaries(const C2CTestDictionaries&) = delete;
  C2CTestDictionaries& operator=(const C2CTestDictionaries&) = delete;

  const C2CDictionaryEntry* table_of_contents() const { return toc_.data(); }
  // Entries may be changed or removed; the last entry ends the table.
  std::vector<C2CDictionaryEntry>& mutable_entries() { return toc_; }
  std::string& blob(int i) { return blobs_[i]; }

 private:
  std::string blobs_[4];
  std::vector<C2CDictionaryEntry> toc_;
};

}  // namespace tolva_testing

#endif  // TESTING_SORTED_ARRAY_WRITER_H_
