// token_coding_utils: token strings to token values, token values to the key
// strings that dictionaries store, and key strings back to token strings.
// Value lists run last token first ("reversed"), the order in which keys are
// built.
//
//   std::vector<TokenValue> values;                       // "c", "b", "a"
//   token_coding_utils::GetReversedTokenValuesFromSourceTokens(
//       dict, dict->IsTokenStringReversed(), {"a", "b", "c"}, {26, 26, 26}, &values);
//   std::string key;                                      // codes of a, b, c
//   token_coding_utils::EncodeReversedTokenValuesToKeyString(values, false, &key);
//   std::vector<std::string> tokens;                      // "a", "b", "c"
//   std::vector<int> languages;
//   token_coding_utils::DecodeTokensFromKeyString(dict, key, false, &tokens, &languages);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_CODING_UTILS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_CODING_UTILS_H_

#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_value.h"

namespace i18n_input::engine::hmm::token_coding_utils {

// The encoded strings of `values` (last token first): as listed when
// `reversed_order`, else from the last value to the first, i.e. in reading
// order.
void EncodeReversedTokenValuesToKeyString(absl::Span<const TokenValue> values,
                                          bool reversed_order, std::string* key);

// Replaces the lists with the token strings and languages of a key string
// in reading order (list
// order reversed when `reversed_order`), each string in reading direction.
// False for a null argument or a key the dictionary cannot decode whole.
bool DecodeTokensFromKeyString(const TokenDictionaryInterface* dict, const std::string& key,
                               bool reversed_order, std::vector<std::string>* tokens,
                               std::vector<int>* languages);

// Looks every source token up in its language (`reverse`: token strings
// are reversed first) and lists the values last token first. False when a
// token is missing (the values of later tokens are filled by then), when
// the lists differ in length, or without an iterator. The dictionary form
// uses its depth-first iterator, else its breadth-first one.
bool GetReversedTokenValuesFromSourceTokens(const TokenDictionaryInterface* dict, bool reverse,
                                            absl::Span<const std::string> tokens,
                                            absl::Span<const int> languages,
                                            std::vector<TokenValue>* values);
bool GetReversedTokenValuesFromSourceTokens(TokenDictionaryIterator* it, bool reverse,
                                            absl::Span<const std::string> tokens,
                                            absl::Span<const int> languages,
                                            std::vector<TokenValue>* values);
bool GetReversedTokenValuesFromSourceTokens(TokenDictionaryBFSIterator* it, bool reverse,
                                            absl::Span<const std::string> tokens,
                                            absl::Span<const int> languages,
                                            std::vector<TokenValue>* values);

// The values of the target text's characters, each looked up as a target
// in any language, last character first.
bool GetReversedTokenValuesFromTargetString(const TokenDictionaryInterface* dict,
                                            absl::string_view target,
                                            std::vector<TokenValue>* values);
bool GetReversedTokenValuesFromTargetString(TokenDictionaryIterator* it,
                                            absl::string_view target,
                                            std::vector<TokenValue>* values);
bool GetReversedTokenValuesFromTargetString(TokenDictionaryBFSIterator* it,
                                            absl::string_view target,
                                            std::vector<TokenValue>* values);

// ResetFrom(0).
void ResetTokenDictIterator(TokenDictionaryBFSIterator* it);

}  // namespace i18n_input::engine::hmm::token_coding_utils

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_CODING_UTILS_H_
