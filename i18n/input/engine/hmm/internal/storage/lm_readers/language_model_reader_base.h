// LanguageModelReaderBase: a language model the engine loads as a data model.
// The registry hands readers out as DataModelInterface*; AsLanguageModel
// gives their language-model view.
//
//   std::unique_ptr<DataModelInterface> model(DataModelFactory::CreateByTypeName(name));
//   LanguageModelReaderBase* lm = LanguageModelReaderBase::AsLanguageModel(model.get());
//   if (lm != nullptr && lm->IsHistorySupported()) { ... lm->Lookup(history, id, &next, &order) }
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LANGUAGE_MODEL_READER_BASE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LANGUAGE_MODEL_READER_BASE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "i18n/input/engine/lm/lm_base.h"

namespace i18n_input::engine::hmm {

class LanguageModelReaderBase : public LMBase, public DataModelInterface {
 public:
  // The language-model view of a data model; null for null or another kind.
  static LanguageModelReaderBase* AsLanguageModel(DataModelInterface* model) {
    return dynamic_cast<LanguageModelReaderBase*>(model);
  }

  uint32_t String2WordID(const std::string& word) const override {
    return StringPiece2WordID(word);
  }

  // Whether Lookup by history works; otherwise score explicit ids with
  // LookupNGram.
  virtual bool IsHistorySupported() const { return false; }
  virtual bool IsValidWordId(uint32_t) const { return true; }
  virtual uint32_t StringPiece2WordID(absl::string_view word) const = 0;
  // Nothing when `ids` is null; otherwise one id per word.
  virtual void StringPieces2WordIDs(const std::vector<absl::string_view>& words,
                                    std::vector<uint32_t>* ids) const;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LANGUAGE_MODEL_READER_BASE_H_
