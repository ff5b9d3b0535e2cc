// PolyphoneWordDictionaryInterface: a data model that scores one reading of a
// polyphone character (a character with several readings) from the ids of
// the characters around it.
//
//   std::unique_ptr<DataModelInterface> model(
//       DataModelFactory::CreateByTypeName("BasePolyphoneWordDictionary"));
//   auto* dict = PolyphoneWordDictionaryInterface::AsPolyphoneWordDictionary(model.get());
//   float score = 0;
//   if (dict != nullptr && dict->IsPolyphoneCharacter(0x884C) &&
//       dict->GetGenerationScore(0x884C, "hang", position, base, context, &score)) {
//     ...  // score is the reading's log share, or the fallback for a known context
//   }
//
// The context holds GetNgramOrder() ids; BeginOfSentence() stands for the
// start of a sentence.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_POLYPHONE_WORD_DICTIONARY_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_POLYPHONE_WORD_DICTIONARY_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

class PolyphoneWordDictionaryInterface : public DataModelInterface {
 public:
  // The dictionary view of a data model; null for null or another kind.
  static PolyphoneWordDictionaryInterface* AsPolyphoneWordDictionary(DataModelInterface* model) {
    return dynamic_cast<PolyphoneWordDictionaryInterface*>(model);
  }

  // The name written into a model container's name header.
  virtual std::string GetClassName() const = 0;
  virtual bool IsPolyphoneCharacter(int character) const = 0;
  // True with `*score` set when the dictionary scores `token` as the reading
  // of `character` in `context` (at least GetNgramOrder() ids): the log of
  // the stored share, or a fallback built on `base_score` when the context is
  // known but the reading is not. False, `*score` untouched, otherwise.
  // `position` is the caller's window position of the character; -1 is fatal.
  virtual bool GetGenerationScore(int character, const std::string& token, int position,
                                  float base_score, const std::vector<int>& context,
                                  float* score) const = 0;
  // The share a known context gives a reading it does not hold.
  virtual void SetFallbackFactor(float factor) = 0;
  virtual bool Persist(StoragePersisterInterface* persister) const = 0;
  // Exactly the bytes Persist writes.
  virtual uint64_t GetSerializedSizeInBytes() const = 0;
  // The number of context ids a look-up compares.
  virtual int GetNgramOrder() const = 0;
  // The context id that stands for the start of a sentence.
  virtual int BeginOfSentence() const = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_POLYPHONE_WORD_DICTIONARY_INTERFACE_H_
