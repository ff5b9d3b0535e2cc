// Test writer of word dictionaries as the generation model reads them: a
// static dictionary of (key, value) pairs with a one-byte key cost and an
// 8-byte value payload, persisted as the data manager loads it.
//
//   std::string sys = tolva_testing::StaticWordDictionaryImage({{"ab", "word", 1, 2}});
//   data_manager.EnrollData("sys", DataInfo(proto::STATIC_DICTIONARY_DATA, ChunkOf(sys)));
#ifndef TESTING_WORD_DICTIONARY_IMAGES_H_
#define TESTING_WORD_DICTIONARY_IMAGES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tolva_testing {

struct StaticWord {
  std::string key;
  std::string value;
  uint8_t key_cost = 0;
  uint8_t value_cost = 0;
  uint32_t payload_id = 0;  // 24 bits
  uint8_t property_bits = 0;
  uint32_t payload_sub_id = 0;  // 24 bits
};

// Little-endian: the value cost, the payload id, the property bits, the
// payload sub-id.
std::string StaticWordValuePayload(const StaticWord& word);

// Marisa tries on both sides, every token category; aborts when the
// dictionary cannot be built.
std::string StaticWordDictionaryImage(const std::vector<StaticWord>& words,
                                      bool values_are_full_words = true);

}  // namespace tolva_testing

#endif  // TESTING_WORD_DICTIONARY_IMAGES_H_
