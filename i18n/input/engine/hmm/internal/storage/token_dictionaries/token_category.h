// token_category: the token category of an enrolled data set, read from its
// model: a dictionary's supported category or a token dictionary's own.
//
//   int category = token_category::GetTokenCategory("user_dict", &data_manager);
//   if (category == kUnloadedCategory) ...  // unknown id, other data, no model
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_CATEGORY_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_CATEGORY_H_

#include <string>

#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"

namespace i18n_input::engine::hmm::token_category {

// -2 for an unknown id, data that is neither a dictionary nor a token
// dictionary, or data whose model cannot be made.
int GetTokenCategory(const std::string& data_id, DataManagerInterface* data_manager);

}  // namespace i18n_input::engine::hmm::token_category

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_CATEGORY_H_
