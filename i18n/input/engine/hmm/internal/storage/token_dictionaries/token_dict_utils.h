// token_dict_utils: looking one token string up through a token-dictionary
// iterator, and the engine form of breadth-first iterator options.
//
//   scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
//   TokenValue value;
//   if (token_dict_utils::GetTokenValue(it.get(), "ka", dict->IsTokenStringReversed(),
//                                       kUnknownLanguage, /*is_source=*/true, &value)) ...
//
// Every look-up leaves the iterator reset, ready for the next one.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICT_UTILS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICT_UTILS_H_

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_value.h"

// Whether the overloads without a reversal argument reverse the token
// string (by UTF-8 characters) before looking it up.
ABSL_DECLARE_FLAG(bool, uses_reverse_token_dict);

namespace i18n_input::engine::hmm {

namespace proto {
class DictionaryIteratorOptions;
}  // namespace proto

// The two flags of the message, in field order.
DictionaryIteratorOptions GetDictionaryIteratorOptions(
    const proto::DictionaryIteratorOptions& options);

namespace token_dict_utils {

// Finds the token as a source (`is_source`) or a target string of any
// category in `language` (26: any); `reverse` reverses it first. Fills `out`
// (when not null) with the first match. False for a null iterator or a miss,
// which is logged.
bool GetTokenValue(TokenDictionaryIterator* it, absl::string_view token, bool reverse,
                   int language, bool is_source, TokenValue* out);
bool GetTokenValue(TokenDictionaryBFSIterator* it, absl::string_view token, bool reverse,
                   int language, bool is_source, TokenValue* out);
// The same, reversing as the flag uses_reverse_token_dict says.
bool GetTokenValue(TokenDictionaryIterator* it, absl::string_view token, int language,
                   bool is_source, TokenValue* out);
bool GetTokenValue(TokenDictionaryBFSIterator* it, absl::string_view token, int language,
                   bool is_source, TokenValue* out);

}  // namespace token_dict_utils
}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICT_UTILS_H_
