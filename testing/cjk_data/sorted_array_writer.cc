/*
 * Writes sorted-array blobs: seven little-endian header words, a bit-packed directory, then
 * records of key suffix and value. The leading ka_bits of a key pick its bucket and are left out
 * of the record; directory number p counts the entries in buckets below p, so numbers p and p + 1
 * bound bucket p. The Set helpers overwrite one field in place without adjusting the rest. The
 * dictionary class fills up its four maps, builds a blob from each and lists them in a table that
 * points into those blobs.
 */
#include "testing/cjk_data/sorted_array_writer.h"

#include <cstdlib>
#include <cstring>

#include "absl/log/check.h"

namespace tolva_testing {
namespace {

void AppendWord(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t CeilLog2(uint64_t n) {
  uint32_t c = 0;
  while ((uint64_t{1} << c) < n) ++c;
  return c;
}

bool IsPowerOfTwo(size_t n) { return (n & (n - 1)) == 0; }

// Adds identity entries until the size fits: an empty map gets three, a map of four gets one.
// Fillers have keys and values of 3 bytes, or 6 for pairs, so the real entries must have those
// lengths too.
std::map<std::string, std::string> WithFiller(std::map<std::string, std::string> entries,
                                              bool pairs) {
  // The format holds neither fewer than three keys nor a power of two.
  for (int i = 0; entries.size() < 3 || IsPowerOfTwo(entries.size()); ++i) {
    std::string key = "\xEE\x80";
    key.push_back(static_cast<char>(0x80 + i));
    entries.insert({pairs ? key + key : key, pairs ? key + key : key});
  }
  return entries;
}

}  // namespace

std::string MakeSortedArrayBlob(const std::map<std::string, std::string>& entries, int ka_bits) {
  // The last directory number, num_keys, must fit the field width, which
  // is the smallest that counts the keys.
  CHECK(entries.size() >= 3 && !IsPowerOfTwo(entries.size()));
  CHECK(ka_bits % 8 == 0 && ka_bits < 24);
  const size_t ka_bytes = ka_bits / 8;
  const size_t key_len = entries.begin()->first.size();
  const size_t value_len = entries.begin()->second.size();
  const uint64_t n = entries.size();
  const uint32_t w = CeilLog2(n);
  const uint64_t range = uint64_t{1} << ka_bits;

  // Entries in bucket order: by prefix (little-endian), then by suffix.
  std::map<std::pair<uint32_t, std::string>, std::string> ordered;
  for (const auto& [key, value] : entries) {
    CHECK_EQ(key.size(), key_len);
    CHECK_EQ(value.size(), value_len);
    CHECK_GE(key.size(), ka_bytes);
    uint32_t prefix = 0;
    // The first byte is the lowest: the bytes 01 02 give 513, so buckets need not follow the map's
    // string order.
    for (size_t i = 0; i < ka_bytes; ++i) prefix |= uint32_t{static_cast<unsigned char>(key[i])} << (8 * i);
    ordered[{prefix, key.substr(ka_bytes)}] = value;
  }
  std::vector<uint32_t> directory;
  std::string table_b;
  auto it = ordered.begin();
  uint32_t index = 0;
  // Runs one past the last prefix so that the final number is n. With three keys whose first bytes
  // are E4, E5 and E5, the numbers up to 0xE4 are 0, number 0xE5 is 1 and the rest are 3.
  for (uint64_t prefix = 0; prefix <= range; ++prefix) {
    while (it != ordered.end() && it->first.first < prefix) {
      table_b += it->first.second + it->second;
      ++it;
      ++index;
    }
    directory.push_back(index);
  }
  const size_t bit_bytes = ((range + 1) * w + 7) / 8;
  // Three entries with 8 prefix bits need 257 numbers of 2 bits, which is 65 bytes; the size in
  // the header also counts the 4 zero bytes added here.
  std::string table_a(bit_bytes + 4, '\0');
  for (uint64_t i = 0; i < directory.size(); ++i) {
    for (uint32_t b = 0; b < w; ++b) {
      if ((directory[i] >> b) & 1) {
        const uint64_t bit = i * w + b;
        table_a[bit / 8] = static_cast<char>(table_a[bit / 8] | (1 << (bit % 8)));
      }
    }
  }
  std::string blob;
  AppendWord(&blob, static_cast<uint32_t>(n));
  AppendWord(&blob, w);
  AppendWord(&blob, ka_bits);
  AppendWord(&blob, static_cast<uint32_t>((key_len - ka_bytes) * 8));
  AppendWord(&blob, static_cast<uint32_t>(value_len * 8));
  AppendWord(&blob, static_cast<uint32_t>(table_a.size()));
  AppendWord(&blob, static_cast<uint32_t>(table_b.size()));
  return blob + table_a + table_b;
}

uint32_t GetSortedArrayWord(const std::string& blob, int index) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(blob[4 * index + i])} << (8 * i);
  return v;
}

void SetSortedArrayWord(std::string* blob, int index, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*blob)[4 * index + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The directory starts at byte 28, after the header. With a width of 2, number 5 takes bits 10 and
// 11, which lie in byte 29. Bits of value above the width are dropped.
void SetSortedArrayDirectory(std::string* blob, uint32_t i, uint32_t value) {
  const uint32_t w = GetSortedArrayWord(*blob, kSortedArrayCeilLog2NumKeys);
  for (uint32_t b = 0; b < w; ++b) {
    const uint64_t bit = uint64_t{i} * w + b;
    char& byte = (*blob)[28 + bit / 8];
    if ((value >> b) & 1) {
      byte = static_cast<char>(byte | (1 << (bit % 8)));
    } else {
      byte = static_cast<char>(byte & ~(1 << (bit % 8)));
    }
  }
}

C2CTestDictionaries::C2CTestDictionaries(const std::map<std::string, std::string>& sc2tc_unigram,
                                         const std::map<std::string, std::string>& sc2tc_bigram,
                                         const std::map<std::string, std::string>& tc2sc_unigram,
                                         const std::map<std::string, std::string>& tc2sc_bigram) {
  blobs_[0] = MakeSortedArrayBlob(WithFiller(sc2tc_unigram, false));
  blobs_[1] = MakeSortedArrayBlob(WithFiller(sc2tc_bigram, true));
  blobs_[2] = MakeSortedArrayBlob(WithFiller(tc2sc_unigram, false));
  blobs_[3] = MakeSortedArrayBlob(WithFiller(tc2sc_bigram, true));
  const char* names[4] = {"C2C.dic.sc2tc_unigram", "C2C.dic.sc2tc_bigram",
                          "C2C.dic.tc2sc_unigram", "C2C.dic.tc2sc_bigram"};
  // An entry holds a pointer into its blob and the size at this moment, so a blob resized later
  // needs its entry set again.
  for (int i = 0; i < 4; ++i) toc_.push_back({names[i], blobs_[i].data(), blobs_[i].size(), {}});
  toc_.push_back({nullptr, nullptr, 0, {}});
}

}  // namespace tolva_testing
