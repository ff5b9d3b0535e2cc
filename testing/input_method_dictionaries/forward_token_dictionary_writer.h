// Test writer of forward token dictionaries: a marisa trie of keys, each
// valued with a packed run of positions (or, without values, standing for
// its node id), and per position a token whose full source string fills the
// node-id and length tables.
//
//   tolva_testing::ForwardTokenSpec spec;
//   spec.keys = {{"ab", tolva_testing::PositionRange(0, 2)}};
//   spec.tokens = {{id1, "ab"}, {id2, "abc", /*score=*/4}};
//   std::unique_ptr<ForwardTokenDictionary> dict = tolva_testing::BuildForwardTokenDictionary(spec);
#ifndef TESTING_FORWARD_TOKEN_DICTIONARY_WRITER_H_
#define TESTING_FORWARD_TOKEN_DICTIONARY_WRITER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/public/token_encoding_interface.h"
#include "i18n/input/engine/hmm/storage.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"

namespace tolva_testing {

// A key's value: positions [begin, end).
inline uint32_t PositionRange(uint32_t begin, uint32_t end) { return begin | end << 16; }

struct ForwardToken {
  uint64_t id;
  // The full source string: its node id (0 when not a key) and length fill
  // the tables.
  std::string source;
  uint32_t score = 0;
  // The stored length when not the source's (-1).
  int length = -1;
};

struct ForwardTokenSpec {
  i18n_input::engine::hmm::proto::ForwardTokenDictionaryMetaData meta;
  std::vector<std::pair<std::string, uint32_t>> keys;
  // False: the keys carry no values and stand for their node ids.
  bool values = true;
  // Their codes (index bits) must ascend.
  std::vector<ForwardToken> tokens;
  std::string prefix_scores;
  // Handed to the dictionary.
  i18n_input::engine::hmm::TokenEncodingInterface* encoding = nullptr;
};

// One key per (text, id), in the given order, each standing for its own
// position: the ids' index bits must ascend.
ForwardTokenSpec ForwardTokenSpecOf(int category, int language,
                                    const std::vector<std::pair<std::string, uint64_t>>& tokens);

// Aborts when the trie cannot be built.
std::unique_ptr<i18n_input::engine::hmm::ForwardTokenDictionary> BuildForwardTokenDictionary(
    const ForwardTokenSpec& spec);

}  // namespace tolva_testing

#endif  // TESTING_FORWARD_TOKEN_DICTIONARY_WRITER_H_
