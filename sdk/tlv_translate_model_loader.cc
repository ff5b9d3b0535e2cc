/*
 * Builds the on-disk locations of a language's package, each path extending the one before:
 * application support, translate root, pair directory, dictionary directory. The pair directory
 * carries the context's name, so contexts with different names keep separate packages of one
 * language.
 */
#include "sdk/tlv_translate_model_loader.h"

#include "absl/strings/str_cat.h"
#include "sdk/tlv_file_manager.h"
#include "sdk/tlv_translate_remote_model.h"

using platform::foundation::Url;

Url TLVTranslateModelLoader::translateRootDirectoryURL() {
  return Url::FileUrl(absl::StrCat(TLVFileManager::applicationSupportDirectoryURL().path(), "/",
                                   TLVTranslateRootDirectoryName));
}

std::string TLVTranslateModelLoader::modelDirectoryNameForLanguage(
    absl::string_view language, const std::shared_ptr<TLVContext>& context) {
  // The context is dereferenced here, so it must not be null.
  return absl::StrCat(TLVTranslateRemoteModel::translateModelNameForLanguage(language), "_",
                      context->name());
}

Url TLVTranslateModelLoader::modelDirectoryURLForLanguage(
    absl::string_view language, const std::shared_ptr<TLVContext>& context) {
  return Url::FileUrl(absl::StrCat(translateRootDirectoryURL().path(), "/",
                                   modelDirectoryNameForLanguage(language, context)));
}

Url TLVTranslateModelLoader::modelDictionaryURLForLanguage(
    absl::string_view language, const std::shared_ptr<TLVContext>& context) {
  // The pair name occurs twice in this path, so a change to translateModelNameForLanguage moves
  // both directories.
  return Url::FileUrl(absl::StrCat(modelDirectoryURLForLanguage(language, context).path(), "/dict.",
                                   TLVTranslateRemoteModel::translateModelNameForLanguage(language),
                                   "_", TLVTranslateDictionaryFormat));
}
