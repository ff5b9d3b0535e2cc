// MutableDictionaryInterface: the face the editable dictionaries share
// beyond DictionaryInterface: a load that honours the image's version
// header, the fixed key-value payload size, the number of partners of an
// entry's node, a pair's payload by its strings, and the payload codec that
// orders pairs by count.
//
//   MutableDictionaryInterface* dict = ...;
//   if (dict->Load(chunk, header) == 0) ...;
//   MemoryChunk payload;
//   dict->GetKeyValuePayloadByString("key", "value", &payload);
//
// Every key and value iterator of a mutable dictionary also derives from
// IteratorBase (reached by a dynamic cast): the position of the current pair
// within its node's list and that list's length.
#ifndef I18N_INPUT_ENGINE_HMM_PUBLIC_MUTABLE_DICTIONARY_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_PUBLIC_MUTABLE_DICTIONARY_INTERFACE_H_

#include <cstdint>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/lib/data_version_header.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

class PayloadEncoderInterface;

class MutableDictionaryInterface : public DictionaryInterface {
 public:
  class IteratorBase {
   public:
    virtual uint64_t GetCorrespondingIndex() const = 0;
    virtual uint64_t GetCorrespondingSize() const = 0;
    virtual ~IteratorBase() = default;
  };

  // Bytes consumed from the start of the chunk; 0 on failure.
  virtual uint64_t Load(const MemoryChunk& chunk, const DataVersionHeader& header) = 0;
  virtual int32_t GetBytesPerKeyValuePayload() const = 0;
  // The number of values of a key-side id's key, or of keys of a value-side
  // id's value; 0 when the node has none.
  virtual int32_t GetCorrespondingSize(uint64_t entry_id) const = 0;
  virtual bool GetKeyValuePayloadByString(absl::string_view key, absl::string_view value,
                                          MemoryChunk* payload) const = 0;
  // Borrowed; dictionaries that keep no order ignore it.
  virtual void SetPayloadEncoder(const PayloadEncoderInterface* encoder) {}
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_PUBLIC_MUTABLE_DICTIONARY_INTERFACE_H_
