// Test writer of token-dictionary data as the data manager reads it: the
// class-name header, then the dictionary's body, for small trie, direct and
// forward token dictionaries.
//
//   std::string trie = tolva_testing::TrieTokenDictionaryImage(1, 5, {{"ba", id}});
//   std::string chars = tolva_testing::DirectTokenDictionaryImage(2, 9, {{0x61, 26}});
//   data_manager.EnrollData(
//       "tokens", DataInfo(proto::TOKEN_DICTIONARY_DATA, scratch.Write("tokens.bin", trie)));
#ifndef TESTING_TOKEN_DICTIONARY_IMAGES_H_
#define TESTING_TOKEN_DICTIONARY_IMAGES_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testing/input_method_dictionaries/forward_token_dictionary_writer.h"

namespace tolva_testing {

// Keys as stored (the dictionary's lookups reverse their queries first)
// with their token ids; aborts when the image cannot be written.
std::string TrieTokenDictionaryImage(int category, int language,
                                     const std::vector<std::pair<std::string, uint64_t>>& tokens);

// Code-point ranges as (start, length); aborts when the image cannot be
// written.
std::string DirectTokenDictionaryImage(int category, int language,
                                       const std::vector<std::pair<uint32_t, uint32_t>>& ranges,
                                       bool token_string_reversed = false);

// The forward token dictionary BuildForwardTokenDictionary makes of the spec.
std::string ForwardTokenDictionaryImage(const ForwardTokenSpec& spec);

}  // namespace tolva_testing

#endif  // TESTING_TOKEN_DICTIONARY_IMAGES_H_
