// BasePolyphoneWordDictionary: readings of polyphone characters scored by
// the ids of their neighbours. Each character holds word records (three
// context ids, a reading token, a count out of 10000); a look-up whose
// context equals a record's scores ln(count / 10000) for the record's
// reading, ln(fallback factor) + the caller's base score when the context is
// known but the reading is not, and nothing otherwise.
//
//   BasePolyphoneWordDictionary dict;
//   if (dict.LoadFromMemoryChunk(chunk, "").ok()) {
//     float score;
//     if (dict.GetGenerationScore(0x884C, "hang", 2, -3.0f, {1, 7, 8}, &score)) ...
//   }
//
// File (little-endian, every part padded to 8): the metadata
// (proto::PolyphoneWordDictionaryMetaData) behind a 32-bit length, then the
// characters table (12-byte records: character, first word index, byte
// offset of its token block), the words table (20-byte records: token index
// in the character's block, three context ids, count) and the tokens (8
// bytes each, NUL-padded), each behind a 64-bit length. A character's words
// run to the next character's first word index, the last's to num_words.
// Registered as "BasePolyphoneWordDictionary" (alias the same name).
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_BASE_POLYPHONE_WORD_DICTIONARY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_BASE_POLYPHONE_WORD_DICTIONARY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/polyphone_word_dictionary_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/schemas/engine_hmm_polyphone.pb.h"

namespace i18n_input::engine::hmm {

class BasePolyphoneWordDictionary : public PolyphoneWordDictionaryInterface {
 public:
  using MetaData = ::i18n::input::engine::hmm::proto::PolyphoneWordDictionaryMetaData;

  static constexpr int kSentenceBeginID = 1;
  static constexpr int kNgramOrder = 3;
  static constexpr int kNormalizedMaxCounts = 10000;
  static constexpr int kMaxTokenSize = 8;
  static constexpr size_t kCharacterRecordSize = 12;
  static constexpr size_t kWordRecordSize = 20;
  static constexpr float kDefaultFallbackFactor = 0.3f;

  BasePolyphoneWordDictionary();
  // Shares the three tables; counts beyond what a table holds are cut to it.
  BasePolyphoneWordDictionary(const MetaData& metadata, const MemoryChunk& characters,
                              const MemoryChunk& words, const MemoryChunk& tokens);
  ~BasePolyphoneWordDictionary() override;

  // A failed load leaves an empty dictionary.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  std::string GetClassName() const override { return "BasePolyphoneWordDictionary"; }
  bool IsPolyphoneCharacter(int character) const override {
    return GetPolyphoneCharacterIndex(character) != -1;
  }
  // The position of the character's record, or -1.
  int GetPolyphoneCharacterIndex(int character) const;
  // A context of fewer than GetNgramOrder() ids matches no record.
  bool GetGenerationScore(int character, const std::string& token, int index, float base_score,
                          const std::vector<int>& context, float* score) const override;
  void SetFallbackFactor(float factor) override { fallback_factor_ = factor; }
  bool Persist(StoragePersisterInterface* persister) const override;
  uint64_t GetSerializedSizeInBytes() const override;
  int GetNgramOrder() const override { return kNgramOrder; }
  int BeginOfSentence() const override { return kSentenceBeginID; }
  int GetSentenceBegineID() const { return kSentenceBeginID; }

 private:
  struct CharacterRecord {
    int32_t character;
    int32_t first_word;
    uint32_t token_offset;
  };
  struct WordRecord {
    int32_t token_index;
    int32_t context[3];
    uint32_t count;
  };

  CharacterRecord Character(int i) const;
  WordRecord Word(int i) const;
  // Character i's first word index and the end of its range, both as
  // stored (the range may lie outside [0, num_words]).
  int64_t WordRangeBegin(int i) const { return Character(i).first_word; }
  int64_t WordRangeEnd(int i) const;
  // Whether every character's word range lies in [0, num_words].
  bool WordRangesFit() const;
  // Whether every word's token slot lies inside the tokens table.
  bool TokenSlotsFit() const;
  void Clear();

  MetaData metadata_;
  // Record counts, copied from the metadata once they are known to fit.
  int num_characters_ = 0;
  int num_words_ = 0;
  MemoryChunk characters_chunk_;
  const uint8_t* characters_ = nullptr;
  MemoryChunk words_chunk_;
  const uint8_t* words_ = nullptr;
  MemoryChunk src_tokens_chunk_;
  float fallback_factor_ = kDefaultFallbackFactor;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_BASE_POLYPHONE_WORD_DICTIONARY_H_
