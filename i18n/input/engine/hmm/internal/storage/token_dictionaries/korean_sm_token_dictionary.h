// KoreanSMTokenDictionary: the Korean token dictionary that computes its
// tokens instead of listing them. Its breadth-first iterator runs the
// syllable state machine (KoreanTokenData) over the typed letters and
// offers, at every input position, the syllable built so far, plus any
// one-character target tokens the input carries. It stores only the three
// jamo combiners and its metadata.
//
//   KoreanSMTokenDictionary dict(/*category=*/0, /*language=*/26,
//                                proto::KoreanSMTokenDictionaryMetaData::GENERAL, rules);
//   scoped_destroyable_ptr<TokenDictionaryBFSIterator> it(dict.GetBFSIterator());
//   it->Add(input);            // the letter U+3131 from vertex 0 to 1
//   it->PrepareEntries(1);     // one entry: the lone lead " " U+1100
//
// Body: the lead, vowel and tail combiners (each padded to 8), then the
// serialized TokenDictionaryMetaData as a 4-byte length and its bytes,
// padded to 8. A block that does not load fails the whole load.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_SM_TOKEN_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_SM_TOKEN_DICTIONARY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_jamo_combiner.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_value.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"

namespace i18n_input::engine::hmm {

class KoreanSMTokenDictionary : public TokenDictionaryInterface {
 public:
  class BFSIterator;
  using InputMode = proto::KoreanSMTokenDictionaryMetaData_KoreanInputMode;

  // Empty combiners, to be loaded.
  KoreanSMTokenDictionary();
  // Each combiner takes the rules of its own kind.
  KoreanSMTokenDictionary(int category, int language, InputMode input_mode,
                          const KoreanJamoCombiner::Rules& rules);
  ~KoreanSMTokenDictionary() override;

  // Errors are internal, led by "[KoreanSMTokenDictionary] "; a failed load
  // leaves the dictionary unusable (category -2, no iterator).
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  std::string GetClassName() const override { return "KoreanSMTokenDictionary"; }
  bool Persist(StoragePersisterInterface* persister) const override;
  uint64_t GetSerializedSizeInBytes() const override;
  int GetCategory() const override;
  int GetLanguage() const override;
  // There is no depth-first look-up.
  TokenDictionaryIterator* GetIterator() const override { return nullptr; }
  TokenDictionaryBFSIterator* GetBFSIterator() const override;
  using TokenDictionaryInterface::GetBFSIterator;
  bool UpdateEncodedString(TokenValue* value) const override;
  // The display string: a precomposed syllable where there is one.
  bool GetToken(const TokenValue& value, std::string* token) const override;
  // One token per character from `*position` on (the category is not used).
  bool GetTokenStringsFromEncodedString(int category, const std::string& encoded, int* position,
                                        std::vector<std::string>* tokens,
                                        std::vector<int>* languages) const override;
  bool IsTokenStringReversed() const override { return false; }
  const proto::TokenDictionaryMetaData* GetTokenDictionaryMetaData() const override {
    return &meta_data_;
  }

  InputMode input_mode() const { return meta_data_.korean_sm_metadata().input_mode(); }
  // Leads, vowels, tails.
  const std::vector<KoreanJamoCombiner>& combiners() const { return combiners_; }

 private:
  proto::TokenDictionaryMetaData meta_data_;
  bool valid_ = true;
  std::vector<KoreanJamoCombiner> combiners_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_SM_TOKEN_DICTIONARY_H_
