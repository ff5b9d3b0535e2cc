// KeyGenerator: the scored keys under which the user dictionary stores a
// committed word. The word is split into target tokens, each token is
// mapped back to candidate source tokens by the RECONVERSION expanders,
// optionally aligned with the source tokens the user typed, and the best
// combinations of candidates and of their REVERSE_INITIAL alternatives
// become the keys (CombinationGenerator, combination_generator.h).
//
//   KeyGenerator generator(&token_dictionary_manager, &expander_manager, " '");
//   for (const KeyGenerator::ScoredKey& key :
//        generator.GenerateForInitialKey(source_tokens, language_ids, "word", true)) {
//     std::string key_string;
//     token_coding_utils::EncodeReversedTokenValuesToKeyString(key.tokens, false, &key_string);
//   }
//
// Token sequences run last token first (element 0 is the word's last
// token), as the token-coding utilities build them. Failures give no keys
// after an ERROR line where the cause is the caller's. A generator and its
// expander iterators are used by one thread at a time; the dictionary and
// the expander manager are borrowed and must outlive it (and the manager
// must not reload without a RefreshData here).
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KEY_GENERATOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KEY_GENERATOR_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "i18n/input/engine/hmm/internal/storage/token_expanders/token_expander_manager.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_value.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"

// When set, GenerateForInitialKey gives no keys where it would otherwise
// fall back to the typed source tokens.
ABSL_DECLARE_FLAG(bool, returns_empty_set_on_error);

namespace i18n_input::engine::hmm {

class KeyGenerator {
 public:
  // One candidate token at one position.
  struct ExpandedValue {
    TokenValue token;
    float score = 0;  // natural log
    // A first-stage expansion of the word (or a typed source token), not a
    // second-stage alternative.
    bool direct = false;
  };
  using ExpandedValueList = std::vector<ExpandedValue>;
  // One candidate list per position.
  using ExpandedValueTable = std::vector<ExpandedValueList>;

  struct ScoredKey {
    ScoredKey() = default;
    ScoredKey(std::vector<TokenValue> tokens, std::vector<bool> direct_flags, float score,
              bool direct, int expansion_type);

    std::vector<TokenValue> tokens;  // last token first
    std::vector<bool> direct_flags;  // per token, same order
    float score = 0;                 // a probability: exp of the path score
    bool direct = false;             // every flag set
    // As the user dictionary stores it: 0 the typed source tokens, 1 they
    // begin the key and direct expansions follow, 2 an alternative key.
    int32_t expansion_type = 0;
  };

  // Fewer tokens first, then the token ids (unsigned) position by
  // position; language and flag are not compared. An id of 0 is logged.
  struct ScoredKeyComparator {
    bool operator()(const ScoredKey& a, const ScoredKey& b) const;
  };

  // Takes the expander iterators from `expander_manager` at once.
  KeyGenerator(const TokenDictionaryInterface* token_dictionary,
               const TokenExpanderManager* expander_manager,
               const std::string& negligible_target_chars);
  KeyGenerator(const KeyGenerator&) = delete;
  KeyGenerator& operator=(const KeyGenerator&) = delete;
  ~KeyGenerator();

  // A non-null dictionary replaces the held one; a non-null manager
  // replaces the held one and the expander iterators are fetched anew.
  void RefreshData(const TokenDictionaryInterface* token_dictionary,
                   const TokenExpanderManager* expander_manager);
  // Characters (whole UTF-8 characters) removed from a target word before
  // it is split into tokens.
  void SetNegligibleTargetChars(absl::string_view chars);
  // Without the second stage no REVERSE_INITIAL alternatives are made.
  void set_skip_second_stage(bool skip) { skip_second_stage_ = skip; }
  bool skip_second_stage() const { return skip_second_stage_; }

  // Keys for a word alone: type 0 when direct, else 2.
  std::vector<ScoredKey> GenerateForValue(absl::string_view target);
  // Keys for a word and the source tokens (in reading order, one language
  // each) the user typed for it; `source_is_complete` says they cover the
  // whole word.
  std::vector<ScoredKey> GenerateForInitialKey(absl::Span<const std::string> source_tokens,
                                               absl::Span<const int> language_ids,
                                               absl::string_view target, bool source_is_complete);
  // The source tokens themselves as one key of score 1 and type 0, or none.
  std::vector<ScoredKey> GenerateWithoutExpansion(absl::Span<const std::string> source_tokens,
                                                  absl::Span<const int> language_ids);

  // The target's tokens, last first, after removing the negligible
  // characters when `strip`; false when a character has no token.
  bool StripAndConvertToReversedTokens(absl::string_view target, bool strip,
                                       std::vector<TokenValue>* out) const;
  // False, with an ERROR line, for lists of different lengths, or for a
  // language id 26 when the dictionary merges several languages.
  bool IsValid(absl::Span<const std::string> source_tokens,
               absl::Span<const int> language_ids) const;

 private:
  using ExpanderIterator = scoped_destroyable_ptr<TokenExpanderManager::ManagerIterator>;

  // Appends the expansions of `token` (scores offset by `score_offset`) to
  // `out`; false when `out` ends up empty, or holds only one candidate equal
  // to `token` unless `accept_identity`.
  bool ExpandTokenValue(TokenExpanderManager::ManagerIterator* it, const TokenValue& token,
                        float score_offset, bool direct, ExpandedValueList* out,
                        bool accept_identity) const;
  // The second stage and the best combinations of `first_stage`.
  void GenerateForNormalizedKey(const ExpandedValueTable& first_stage,
                                std::vector<ScoredKey>* out) const;
  // The aligned first-stage table; false where the fallback takes over.
  bool AlignWithSourceTokens(const std::vector<TokenValue>& source,
                             const std::vector<TokenValue>& target,
                             ExpandedValueTable* first_stage) const;
  bool ConvertSourceTokens(absl::Span<const std::string> source_tokens,
                           absl::Span<const int> language_ids, std::vector<TokenValue>* out) const;

  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  const TokenExpanderManager* expander_manager_ = nullptr;
  ExpanderIterator reconversion_it_;
  ExpanderIterator reverse_initial_it_;
  // Held for the engine's initial expansions; key generation does not use it.
  ExpanderIterator initial_it_;
  std::string negligible_target_chars_;
  bool skip_second_stage_ = false;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KEY_GENERATOR_H_
