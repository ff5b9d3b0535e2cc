// Test writer of polyphone word dictionary files, as the input-method
// engine's BasePolyphoneWordDictionary loads them: the metadata behind a
// 32-bit length, then the characters (12-byte records), words (20-byte
// records) and tokens (8-byte NUL-padded slots) tables behind 64-bit lengths,
// every part padded to 8. Each character's readings get a token block of
// their own, in order of first use.
//
//   std::string file = tolva_testing::MakePolyphoneWordDictionary(
//       {{0x884C, {{"hang", {1, 7, 8}, 5000}, {"xing", {1, 9, 8}, 10000}}}});
//
// Tests that need a broken file edit the tables before writing them:
//
//   tolva_testing::PolyphoneTables tables = tolva_testing::PolyphoneTablesOf(characters);
//   tables.num_words += 1;
//   std::string file = tolva_testing::PolyphoneDictionaryImage(tables);
#ifndef TESTING_POLYPHONE_WORD_DICTIONARY_WRITER_H_
#define TESTING_POLYPHONE_WORD_DICTIONARY_WRITER_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/schemas/engine_hmm_polyphone.pb.h"

namespace tolva_testing {

struct PolyphoneWord {
  std::string token;  // at most 8 bytes
  std::array<int32_t, 3> context;
  uint32_t count;  // out of 10000
};

struct PolyphoneCharacter {
  int32_t character;
  std::vector<PolyphoneWord> words;
};

// The metadata counts and the three tables' bytes, unpadded.
struct PolyphoneTables {
  int32_t num_characters = 0;
  int32_t num_words = 0;
  std::string characters;
  std::string words;
  std::string tokens;

  ::i18n::input::engine::hmm::proto::PolyphoneWordDictionaryMetaData MetaData() const;
};

std::string PolyphoneCharacterRecord(int32_t character, int32_t first_word,
                                     uint32_t token_offset);
std::string PolyphoneWordRecord(int32_t token_index, const std::array<int32_t, 3>& context,
                                uint32_t count);
// Stops the process for a token longer than 8 bytes.
PolyphoneTables PolyphoneTablesOf(const std::vector<PolyphoneCharacter>& characters);
// The file of `tables` as they are (counts and tables unchecked).
std::string PolyphoneDictionaryImage(const PolyphoneTables& tables);
std::string MakePolyphoneWordDictionary(const std::vector<PolyphoneCharacter>& characters);

}  // namespace tolva_testing

#endif  // TESTING_POLYPHONE_WORD_DICTIONARY_WRITER_H_
