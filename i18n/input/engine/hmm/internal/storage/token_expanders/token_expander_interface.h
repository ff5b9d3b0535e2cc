// TokenExpanderInterface: a data model that maps one token value to related
// token values with scores (a syllable to its initials, a token to fuzzy
// variants), and the parts its two implementations share.
//
//   scoped_destroyable_ptr<TokenExpanderInterface::Iterator> it(expander->GetIterator());
//   if (it != nullptr && it->Reset(value)) {
//     for (TokenValue v = value; !it->Done(); it->Next()) it->Get(&v, &score);
//   }
//
// An expander's metadata (proto::TokenExpanderMetaData) filters the values
// it handles by category and language; with pass-through a handled value
// without an entry comes back unchanged with score 0. Iterators are owned by
// the caller, released with Destroy() and must not outlive their expander.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_EXPANDER_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_EXPANDER_INTERFACE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "i18n/input/engine/hmm/public/token_value.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"

namespace i18n_input::engine::hmm {

class TokenExpanderInterface : public DataModelInterface {
 public:
  class Iterator {
   public:
    // True when the expander handles the value (possibly with no
    // expansions); false leaves the value to others.
    virtual bool Reset(const TokenValue& value) = 0;
    // False when done. Fields of `value` the expander does not set are kept.
    virtual bool Get(TokenValue* value, float* score) const = 0;
    virtual void Next() = 0;
    virtual bool Done() const = 0;
    virtual void Destroy() { delete this; }
    virtual ~Iterator() = default;
  };

  // The name written into a model container's name header.
  virtual std::string GetClassName() const = 0;
  virtual bool Persist(StoragePersisterInterface* persister) const = 0;
  // Exactly the bytes Persist writes.
  virtual uint64_t GetSerializedSizeInBytes() const = 0;
  virtual proto::TokenExpansionType GetExpansionType() const = 0;
  // A new iterator owned by the caller, or null.
  virtual Iterator* GetIterator() const = 0;
};

class TokenExpanderBuilderInterface {
 public:
  // One source token with its expansions, one score per target.
  struct Entry {
    uint64_t source_token_id = 0;
    std::vector<uint64_t> target_token_ids;
    std::vector<float> scores;
  };

  virtual ~TokenExpanderBuilderInterface() = default;
};

namespace token_expander_parts {

proto::TokenExpanderMetaData MakeMetaData(proto::TokenExpansionType type, int language,
                                          int category, bool pass_through);
// Whether the expander's category and language filters let the value in.
bool PassesFilters(const proto::TokenExpanderMetaData& meta, const TokenValue& value);
// The metadata block: a 32-bit length, the serialized message, padding to 8.
// False, `*offset` and `meta` unchanged, when it is missing or unparseable.
bool LoadMetaData(const MemoryChunk& chunk, size_t* offset, proto::TokenExpanderMetaData* meta);
bool PersistMetaData(const proto::TokenExpanderMetaData& meta,
                     StoragePersisterInterface* persister);
uint64_t MetaDataSize(const proto::TokenExpanderMetaData& meta);
// A table of more entries than its model has bytes can only repeat its
// keys; refusing it bounds the work a load does by the bytes it reads.
inline bool KeyCountFits(size_t keys, const MemoryChunk& chunk) {
  return keys <= chunk.GetSize();
}

}  // namespace token_expander_parts

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_EXPANDER_INTERFACE_H_
