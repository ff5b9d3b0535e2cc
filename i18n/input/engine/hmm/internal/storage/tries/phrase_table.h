// Phrase tables: records of one fixed byte size, appended and addressed by
// byte offset, stored as a named model so that a dictionary can hold one.
//
//   FixedPhraseTable table(12);
//   table.Initialize();
//   size_t offset;
//   table.AddPhrase(record, 12, &offset);  // 0, then 12, 24, ...
//   const void* data;
//   table.GetPhrase(offset, &data, nullptr);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_PHRASE_TABLE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_PHRASE_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

class PhraseTableInterface {
 public:
  virtual ~PhraseTableInterface() = default;
  virtual std::string GetClassName() const = 0;
  virtual bool Initialize() = 0;
  virtual size_t Load(const MemoryChunk& chunk) = 0;
  virtual bool Persist(StoragePersisterInterface* persister) const = 0;
  virtual size_t GetSerializedSizeInBytes() const = 0;
  virtual size_t Size() const = 0;
  virtual bool IsValid() const = 0;
  virtual bool GetPhrase(size_t offset, const void** data, size_t* size) const = 0;
  virtual bool GetMutablePhrase(size_t offset, void** data, size_t* size) = 0;
  virtual bool AddPhrase(const void* data, size_t size, size_t* offset) = 0;
};

// On disk: u32 phrase count, u32 phrase size, the phrases, zero padding to 8.
class FixedPhraseTable : public PhraseTableInterface {
 public:
  struct MetaData {
    uint32_t phrase_count = 0;
    uint32_t phrase_size = 0;
  };

  FixedPhraseTable() = default;
  explicit FixedPhraseTable(size_t phrase_size) : phrase_size_(phrase_size) {}

  std::string GetClassName() const override { return "FixedPhraseTable"; }
  bool Initialize() override;
  // Bytes consumed (8 + U + pad(U)), or 0 and nothing changed.
  size_t Load(const MemoryChunk& chunk) override;
  bool Persist(StoragePersisterInterface* persister) const override;
  size_t GetSerializedSizeInBytes() const override;
  size_t Size() const override { return valid_ ? phrase_count_ : 0; }
  bool IsValid() const override { return valid_; }
  bool GetPhrase(size_t offset, const void** data, size_t* size) const override;
  // Copies a mapped table into memory first.
  bool GetMutablePhrase(size_t offset, void** data, size_t* size) override;
  bool AddPhrase(const void* data, size_t size, size_t* offset) override;

 private:
  bool PhraseFits(size_t offset) const;

  bool valid_ = false;
  uint32_t phrase_count_ = 0;
  size_t phrase_size_ = 0;
  MemoryChunk data_;
  uint64_t used_ = 0;
};

struct PhraseTableFactory {
  // A new FixedPhraseTable for exactly "FixedPhraseTable", else null.
  static PhraseTableInterface* CreateByTypeName(const std::string& name);
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_PHRASE_TABLE_H_
