// TLVModelManager's translate extension: the packages present on the device
// are those the translate model loader finds, once the start-up migration
// of the legacy directory has moved what it holds.
#include <memory>
#include <vector>

#include "sdk/core/tlv_model_manager.h"
#include "sdk/core/tlv_translate_language.h"
#include "sdk/core/tlv_translate_remote_model.h"
#include "sdk/translators/tlv_translate_model_loader.h"

std::vector<std::shared_ptr<TLVTranslateRemoteModel>> TLVModelManager::downloadedTranslateModels() {
  std::vector<std::shared_ptr<TLVTranslateRemoteModel>> models;
  std::shared_ptr<TLVContext> context = context_.lock();
  TLVTranslateModelLoader::waitUntilLegacyMigrationsFinish();
  for (const TLVTranslateLanguage& language : TLVTranslateAllLanguages()) {
    if (TLVTranslateModelLoader::isLanguageModelAvailableForLanguage(language, context)) {
      models.push_back(TLVTranslateRemoteModel::translateRemoteModelWithLanguage(language));
    }
  }
  return models;
}
