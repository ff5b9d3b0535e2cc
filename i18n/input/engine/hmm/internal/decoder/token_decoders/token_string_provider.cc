/*
 * Turns a token edge into text by one of two routes: the dictionary's text when the first edge on
 * the token's path is a normalized token input, otherwise the texts of the path's edges joined
 * together. Without a path factory or a path, the result is empty.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_string_provider.h"

#include <string>

#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"

namespace i18n_input::engine::hmm {

std::string TokenStringProvider::GetTokenEdgeString(const TokenEdge& edge) const {
  std::string text;
  if (token_paths_ == nullptr) return text;
  TokenPathFactory::Iterator it = token_paths_->GetIterator(edge);
  if (it.Done()) return text;
  if (it.edge().input_type == NORMALIZED_TOKEN_INPUT &&
      GetTokenNormalizedString(edge.original_value, &text)) {
    return text;
  }
  // The path is walked from the token's end: each edge goes in front.
  for (; !it.Done(); it.Next()) text.insert(0, it.edge().text);
  return text;
}

bool TokenStringProvider::GetTokenNormalizedString(const TokenValue& value,
                                                   std::string* text) const {
  if (token_dictionary_ == nullptr || text == nullptr) return false;
  std::string token;
  // The lookup fills a local string, so a miss leaves *text untouched and the caller can build the
  // spelling from empty.
  if (!token_dictionary_->GetToken(value, &token)) return false;
  *text = token_dictionary_->IsTokenStringReversed() ? string_utils::ReverseUTF8String(token)
                                                     : token;
  return true;
}

}  // namespace i18n_input::engine::hmm
