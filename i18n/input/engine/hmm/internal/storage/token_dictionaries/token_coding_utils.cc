/*
 * Both kinds of look-up, source tokens and target text, end in one template that resets an
 * iterator and fills the value list from the back of the input. The dictionary overloads first
 * obtain an iterator and own it for the call, while the iterator overloads work on the caller's.
 * Encoding and decoding need no iterator: one joins the strings the values already carry, the
 * other lets the dictionary split a key and then puts strings and lists in order.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_coding_utils.h"

#include <algorithm>
#include <string>
#include <vector>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dict_utils.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"

namespace i18n_input::engine::hmm::token_coding_utils {
namespace {

// Overloads give both iterator kinds one spelling, so the look-up template need not know which it
// has.
void ResetIterator(TokenDictionaryIterator* it) { it->Reset(); }
void ResetIterator(TokenDictionaryBFSIterator* it) { it->ResetFrom(0); }

// Looks `items` up from the last to the first; item i's value goes to
// element n - 1 - i.
template <typename Iterator, typename Language>
bool LookUpReversed(Iterator* it, absl::Span<const absl::string_view> items, bool reverse,
                    Language language_of, bool is_source, std::vector<TokenValue>* values) {
  if (it == nullptr || values == nullptr) return false;
  // A caller's iterator may still hold input from earlier use, which would otherwise become part
  // of the first look-up.
  ResetIterator(it);
  const size_t n = items.size();
  // Elements already in the list are kept by resize, so after a failed look-up the positions not
  // yet reached hold old or default values.
  values->resize(n);
  // The test comes before the decrement, so the unsigned index stops at 0. With n = 2, item 1 goes
  // to element 0 and item 0 to element 1; with n = 0 the result is true and an empty list.
  for (size_t i = n; i-- > 0;) {
    if (!token_dict_utils::GetTokenValue(it, items[i], reverse, language_of(i), is_source,
                                         &(*values)[n - 1 - i])) {
      return false;
    }
  }
  return true;
}

template <typename Iterator>
bool FromSourceTokens(Iterator* it, bool reverse, absl::Span<const std::string> tokens,
                      absl::Span<const int> languages, std::vector<TokenValue>* values) {
  // One language per token: a shorter list would be read past its end.
  if (tokens.size() != languages.size()) return false;
  // The views borrow the caller's strings, which outlive this call.
  std::vector<absl::string_view> items(tokens.begin(), tokens.end());
  return LookUpReversed(
      it, items, reverse, [languages](size_t i) { return languages[i]; }, /*is_source=*/true,
      values);
}

template <typename Iterator>
bool FromTargetString(Iterator* it, absl::string_view target, std::vector<TokenValue>* values) {
  std::vector<absl::string_view> chars;
  string_utils::SplitToUTF8Chars(target, &chars);
  // A target has no language of its own, so each character is asked for with kUnknownLanguage. The
  // characters are never reversed.
  return LookUpReversed(
      it, chars, /*reverse=*/false, [](size_t) { return int{kUnknownLanguage}; },
      /*is_source=*/false, values);
}

// Runs `use` over the dictionary's depth-first iterator, else its
// breadth-first one; false when it has neither.
template <typename Use>
bool WithIterator(const TokenDictionaryInterface* dict, bool warn_without, Use use) {
  if (dict == nullptr) return false;
  // The iterator is released when `use` returns, so `use` must not keep the pointer. Its argument
  // type differs between the two branches, which is why callers pass generic lambdas.
  if (scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator()); it != nullptr) {
    return use(it.get());
  }
  if (scoped_destroyable_ptr<TokenDictionaryBFSIterator> it(dict->GetBFSIterator());
      it != nullptr) {
    return use(it.get());
  }
  if (warn_without) LOG(WARNING) << " Both DFS and BFS iterator are NULL.";
  return false;
}

}  // namespace

// The strings are joined without separators or look-ups, so each value must already carry its
// encoded string. `key` must not be null.
void EncodeReversedTokenValuesToKeyString(absl::Span<const TokenValue> values,
                                          bool reversed_order, std::string* key) {
  key->clear();
  if (reversed_order) {
    for (const TokenValue& value : values) key->append(value.string());
    return;
  }
  for (auto it = values.rbegin(); it != values.rend(); ++it) key->append(it->string());
}

bool DecodeTokensFromKeyString(const TokenDictionaryInterface* dict, const std::string& key,
                               bool reversed_order, std::vector<std::string>* tokens,
                               std::vector<int>* languages) {
  if (dict == nullptr || tokens == nullptr || languages == nullptr) return false;
  // Only this key's tokens: the reversals below must not touch older ones.
  tokens->clear();
  languages->clear();
  // Decoding starts at the first byte of the key.
  int position = 0;
  if (!dict->GetTokenStringsFromEncodedString(dict->GetCategory(), key, &position, tokens,
                                              languages)) {
    return false;
  }
  // This turns the letters within each token, for example a stored "cba" into "abc"; the order of
  // the list is a separate matter, handled below.
  if (dict->IsTokenStringReversed()) {
    for (std::string& token : *tokens) token = string_utils::ReverseUTF8String(token);
  }
  // Both lists are turned together so that languages[i] still belongs to tokens[i].
  if (reversed_order) {
    std::reverse(tokens->begin(), tokens->end());
    std::reverse(languages->begin(), languages->end());
  }
  return true;
}

bool GetReversedTokenValuesFromSourceTokens(const TokenDictionaryInterface* dict, bool reverse,
                                            absl::Span<const std::string> tokens,
                                            absl::Span<const int> languages,
                                            std::vector<TokenValue>* values) {
  // The lambda is instantiated once for each iterator type.
  return WithIterator(dict, /*warn_without=*/true, [&](auto* it) {
    return FromSourceTokens(it, reverse, tokens, languages, values);
  });
}

// The caller keeps ownership of the iterator; it is reset on entry, so input pushed before the
// call is lost.
bool GetReversedTokenValuesFromSourceTokens(TokenDictionaryIterator* it, bool reverse,
                                            absl::Span<const std::string> tokens,
                                            absl::Span<const int> languages,
                                            std::vector<TokenValue>* values) {
  return FromSourceTokens(it, reverse, tokens, languages, values);
}

bool GetReversedTokenValuesFromSourceTokens(TokenDictionaryBFSIterator* it, bool reverse,
                                            absl::Span<const std::string> tokens,
                                            absl::Span<const int> languages,
                                            std::vector<TokenValue>* values) {
  return FromSourceTokens(it, reverse, tokens, languages, values);
}

bool GetReversedTokenValuesFromTargetString(const TokenDictionaryInterface* dict,
                                            absl::string_view target,
                                            std::vector<TokenValue>* values) {
  // A dictionary with no iterator gives a plain false here, without the warning logged for source
  // tokens.
  return WithIterator(dict, /*warn_without=*/false,
                      [&](auto* it) { return FromTargetString(it, target, values); });
}

bool GetReversedTokenValuesFromTargetString(TokenDictionaryIterator* it,
                                            absl::string_view target,
                                            std::vector<TokenValue>* values) {
  return FromTargetString(it, target, values);
}

bool GetReversedTokenValuesFromTargetString(TokenDictionaryBFSIterator* it,
                                            absl::string_view target,
                                            std::vector<TokenValue>* values) {
  return FromTargetString(it, target, values);
}

// Unlike the look-ups above, this does not check for null.
void ResetTokenDictIterator(TokenDictionaryBFSIterator* it) { it->ResetFrom(0); }

}  // namespace i18n_input::engine::hmm::token_coding_utils
