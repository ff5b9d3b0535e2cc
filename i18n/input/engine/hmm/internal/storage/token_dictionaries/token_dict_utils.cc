/*
 * Looks up one token by driving a dictionary iterator through a complete query and taking its
 * first result. The token, reversed if asked, goes in as one key plus a separator for a
 * depth-first iterator, or as one edge per character for a breadth-first one. Both paths then undo
 * their input, so the same iterator can serve the next look-up. The overloads without a reversal
 * argument read the flag on each call and forward to the others.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dict_utils.h"

#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

ABSL_FLAG(bool, uses_reverse_token_dict, true,
          "Whether token strings are reversed before they are looked up in token dictionaries.");

namespace i18n_input::engine::hmm {

DictionaryIteratorOptions GetDictionaryIteratorOptions(
    const proto::DictionaryIteratorOptions& options) {
  DictionaryIteratorOptions result;
  result.accept_epsilon = options.accept_epsilon();
  result.accept_duplicate = options.accept_duplicate();
  return result;
}

namespace token_dict_utils {
namespace {

std::string Query(absl::string_view token, bool reverse) {
  return reverse ? string_utils::ReverseUTF8String(token) : std::string(token);
}

// The token is typed text: it goes to the verbose log only.
void LogMiss(absl::string_view token, int language, bool is_source) {
  LOG(WARNING) << "Failed to look up a token, language: " << language
               << ", is_source: " << is_source;
  VLOG(1) << "Failed to look up token: " << token << ", language: " << language
          << ", is_source: " << is_source;
}

}  // namespace

// The iterator should come in with nothing pushed: the query goes on top of whatever is already
// there, and a miss drops every level through Reset while a hit takes back just one.
bool GetTokenValue(TokenDictionaryIterator* it, absl::string_view token, bool reverse,
                   int language, bool is_source, TokenValue* out) {
  if (it == nullptr) return false;
  const std::string query = Query(token, reverse);
  // A push that fails leaves the iterator done; the check below covers it.
  if (is_source) {
    it->PushSource(kAnyCategory, language, query);
  } else {
    it->PushTarget(kAnyCategory, language, query);
  }
  it->PushSeparator();
  if (it->Done()) {
    LogMiss(token, language, is_source);
    it->Reset();
    return false;
  }
  // The value is read before Pop, which moves the iterator off the entry.
  if (out != nullptr) it->GetTokenValue(out);
  const bool popped = it->Pop();
  CHECK(popped) << "token_iter->Pop()";
  return true;
}

bool GetTokenValue(TokenDictionaryBFSIterator* it, absl::string_view token, bool reverse,
                   int language, bool is_source, TokenValue* out) {
  if (it == nullptr) return false;
  // The inputs view the query's characters until the reset below.
  const std::string query = Query(token, reverse);
  std::vector<absl::string_view> chars;
  string_utils::SplitToUTF8Chars(query, &chars);
  // Character i becomes the edge from i to i + 1, so "ka" gives 0-1 and 1-2, and the entries are
  // prepared at 2, the end of the whole token. Only the first edge has can_start set.
  for (size_t i = 0; i < chars.size(); ++i) {
    TokenDictionaryBFSIterator::TokenDictBFSIteratorInput input;
    input.from = static_cast<uint32_t>(i);
    input.to = static_cast<int32_t>(i + 1);
    input.weight = 0;
    input.text = chars[i];
    input.input_units = 1;
    input.edge_id = 0;
    input.can_start = i == 0;
    input.can_continue = true;
    input.extensible = true;
    input.property_bits = 0;
    input.input_type = is_source ? 0 : TokenDictionaryBFSIterator::kTargetInput;
    input.category = kAnyCategory;
    input.language = language;
    it->Add(input);
  }
  it->PrepareEntries(static_cast<int>(chars.size()));
  // The result is saved before ResetFrom(0), because the merged iterator reports done after that
  // reset and a later check would turn each hit into a miss.
  const bool found = !it->Done();
  if (!found) {
    LogMiss(token, language, is_source);
  } else if (out != nullptr) {
    it->GetTokenValue(out);
  }
  it->ResetFrom(0);
  return found;
}

bool GetTokenValue(TokenDictionaryIterator* it, absl::string_view token, int language,
                   bool is_source, TokenValue* out) {
  return GetTokenValue(it, token, absl::GetFlag(FLAGS_uses_reverse_token_dict), language,
                       is_source, out);
}

bool GetTokenValue(TokenDictionaryBFSIterator* it, absl::string_view token, int language,
                   bool is_source, TokenValue* out) {
  return GetTokenValue(it, token, absl::GetFlag(FLAGS_uses_reverse_token_dict), language,
                       is_source, out);
}

}  // namespace token_dict_utils
}  // namespace i18n_input::engine::hmm
