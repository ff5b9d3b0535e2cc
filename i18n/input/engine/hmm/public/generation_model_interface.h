// The engine's single view of its word dictionaries: one look-up over all of
// them yields one entry per distinct output word, with the scores every
// dictionary that holds the word gave it.
//
//   scoped_destroyable_ptr<GenerationModelInterface::TokenIterator> it(
//       model->GetTokenIterator(DictionaryInterface::kExactMatch));
//   if (it->PushTokenString(-1, encoded_tokens)) {
//     for (; !it->Done(); it->Next()) it->GetEntryData(&entry);
//   }
//
// Depth-first iterators take a key one segment at a time; breadth-first
// iterators take the edges of a token lattice and answer, per position, the
// words whose keys spell a path ending there. Every iterator is owned by the
// caller, released with Destroy(), and must not outlive the model or a
// reload of its dictionary list.
#ifndef I18N_INPUT_ENGINE_HMM_PUBLIC_GENERATION_MODEL_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_PUBLIC_GENERATION_MODEL_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"

namespace i18n_input::engine::hmm {

// Hands a breadth-first look-up one pruner per dictionary it searches.
class BFSPrunerFactoryInterface {
 public:
  virtual ~BFSPrunerFactoryInterface() = default;
  // Owned by the caller; null for no pruning.
  virtual BFSPrunerInterface* CreatePruner() = 0;
};

class GenerationModelInterface {
 public:
  // One entry as readers see it. Scores are natural-log values, larger is
  // better; kInvalidScore marks a score no dictionary gave.
  struct EntryData {
    static constexpr float kInvalidScore = -100.0f;
    static constexpr uint64_t kInvalidEntryId = ~uint64_t{0};

    uint64_t entry_id = kInvalidEntryId;
    uint64_t path_id = 0;
    uint32_t payload_id = 0;
    uint32_t payload_sub_id = 0;
    uint32_t source_mask = 0;
    float key_score = 0;
    float system_score = kInvalidScore;
    float user_score = kInvalidScore;
    float user_key_score = kInvalidScore;
    float optional_score = kInvalidScore;
    float optional_key_score = kInvalidScore;
    float word_score = kInvalidScore;
    float path_weight = 0;
    uint32_t property_bits = 0;
    int32_t user_dictionary_index = -1;
    bool single_source = true;
    bool key_exact_match = true;
    bool full_word = true;
    bool setting_flag = false;
  };

  // Depth-first look-up by token strings: each push extends the key by one
  // encoded token string; the entries are those of the whole key so far.
  class TokenIterator {
   public:
    // Category -1 reaches every dictionary. False when no dictionary took
    // the segment (nothing was pushed).
    virtual bool PushTokenString(int token_category, absl::string_view segment) = 0;
    // Done() stays true until the next push. False when nothing was pushed.
    virtual bool Pop() = 0;
    // Appends the token ids of the current entry's key.
    virtual bool GetTokenIds(std::vector<uint64_t>* token_ids) const = 0;
    // True without writing for a null word.
    virtual bool GetWord(std::string* word) const = 0;
    virtual bool GetEntryData(EntryData* entry) const = 0;
    virtual bool Done() const = 0;
    virtual void Next() = 0;
    virtual void Reset() = 0;
    virtual void Destroy() { delete this; }
    virtual ~TokenIterator() = default;
  };

  // Depth-first look-up by typed words.
  class WordIterator {
   public:
    virtual bool PushWord(absl::string_view word) = 0;
    virtual bool Pop() = 0;
    // Words carry no token ids: always false.
    virtual bool GetTokenIds(std::vector<uint64_t>* token_ids) const = 0;
    virtual bool GetWord(std::string* word) const = 0;
    virtual bool GetEntryData(EntryData* entry) const = 0;
    virtual bool Done() const = 0;
    virtual void Next() = 0;
    virtual void Reset() = 0;
    virtual void Destroy() { delete this; }
    virtual ~WordIterator() = default;
  };

  // The dictionaries' breadth-first options, then a bound on the entries
  // prepared per position (below 1: no bound).
  struct BFSIteratorOptions : DictionaryInterface::BFSIteratorOptions {
    int32_t max_entry_count = 0;
  };

  // Breadth-first look-up over a token lattice.
  class BFSIterator {
   public:
    // Category -1 reaches every dictionary.
    virtual void Add(int token_category, const BFSIteratorInput& input) = 0;
    // Collects the entries whose paths end at `position`; the cursor is on
    // the first.
    virtual void PrepareEntries(int position) = 0;
    virtual void ResetFrom(int position) = 0;
    // The lattice edges of an entry's path_id, the last edge first.
    virtual bool GetReversedLatticeEdgePath(uint64_t path_id,
                                            std::vector<lib::lattice::EdgeStub>* path) const = 0;
    virtual bool GetPathWeight(uint64_t path_id, float* weight) const = 0;
    // True without writing for a null word.
    virtual bool GetWord(std::string* word) const = 0;
    virtual bool GetEntryData(EntryData* entry) const = 0;
    virtual bool Done() const = 0;
    virtual void Next() = 0;
    // The factory is borrowed; the pruners it makes are the iterator's.
    virtual void SetPrunerFactory(BFSPrunerFactoryInterface* factory) = 0;
    virtual void Destroy() { delete this; }
    virtual ~BFSIterator() = default;
  };

  virtual ~GenerationModelInterface() = default;

  virtual TokenIterator* GetTokenIterator(DictionaryInterface::LookupType lookup) const = 0;
  virtual WordIterator* GetWordIterator(DictionaryInterface::LookupType lookup) const = 0;
  virtual BFSIterator* GetBFSTokenIterator(const BFSIteratorOptions& options) const = 0;
  virtual BFSIterator* GetBFSWordIterator(const BFSIteratorOptions& options) const = 0;
  virtual bool GetWord(uint64_t entry_id, std::string* word) const = 0;
  virtual bool GetWordFingerprint(uint64_t entry_id, uint16_t* fingerprint) const = 0;
  virtual int GetDictionaryNumber() const = 0;
  // False for an index outside [0, GetDictionaryNumber()).
  virtual bool GetDictionaryDataId(int index, std::string* data_id) const = 0;
  // -1 for an unknown data id.
  virtual int GetDictionaryIndex(const std::string& data_id) const = 0;
  // The index of the dictionary that an entry id names.
  virtual int GetPrimarySourceIndex(uint64_t entry_id) const = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_PUBLIC_GENERATION_MODEL_INTERFACE_H_
