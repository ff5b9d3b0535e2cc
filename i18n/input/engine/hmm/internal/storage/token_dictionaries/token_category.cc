/*
 * Finds the category in stages: the data set's registered type is checked first, its model is
 * fetched only when that type can have a category, and a cast to the matching interface then reads
 * the value. Whatever stops a stage gives kUnloadedCategory, so callers test for one value.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_category.h"

#include <string>

#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm::token_category {
namespace {

// These types are read through DictionaryInterface; TOKEN_DICTIONARY_DATA is left out because it
// takes the other cast.
bool IsDictionaryType(int32_t data_type) {
  switch (data_type) {
    case proto::STATIC_DICTIONARY_DATA:
    case proto::USER_DICTIONARY_DATA:
    case proto::OPTIONAL_DICTIONARY_DATA:
    case proto::SINGLE_TRIE_STATIC_DICTIONARY_DATA:
    case proto::SINGLE_TRIE_USER_DICTIONARY_DATA:
    case proto::SINGLE_TRIE_OPTIONAL_DICTIONARY_DATA:
      return true;
    default:
      return false;
  }
}

}  // namespace

int GetTokenCategory(const std::string& data_id, DataManagerInterface* data_manager) {
  if (data_manager == nullptr) return kUnloadedCategory;
  const DataInfo* info = data_manager->GetDataInfo(data_id);
  if (info == nullptr) return kUnloadedCategory;
  const int32_t data_type = info->data_type;
  const bool dictionary = IsDictionaryType(data_type);
  // Returning here keeps models of other types from being requested at all.
  if (!dictionary && data_type != proto::TOKEN_DICTIONARY_DATA) return kUnloadedCategory;
  // Holds the model until return; the cast pointers below are borrowed from it.
  refcount::reffed_ptr<TaggedRefcountedPtr<DataModelInterface>> model(
      data_manager->RefAndGetDataModel(data_id));
  if (!model || model->get() == nullptr) return kUnloadedCategory;
  // A registered class of another kind under these types has no category.
  if (dictionary) {
    const auto* dict = dynamic_cast<const DictionaryInterface*>(model->get());
    return dict == nullptr ? kUnloadedCategory : dict->GetSupportedTokenCategory();
  }
  const auto* token_dict = dynamic_cast<const TokenDictionaryInterface*>(model->get());
  return token_dict == nullptr ? kUnloadedCategory : token_dict->GetCategory();
}

}  // namespace i18n_input::engine::hmm::token_category
