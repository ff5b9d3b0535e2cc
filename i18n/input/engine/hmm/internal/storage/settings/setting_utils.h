// setting_utils: small helpers over the setting messages components read.
//
//   std::vector<std::string> ids;
//   if (setting_utils::ParseDataIds(*client.GetSetting(type), &ids)) ...
//
//   proto::DictionaryDataSetting setting;
//   setting_utils::InsertDictionaryDataSettingItem(
//       proto::DictionaryDataSetting::USER_DICTIONARY, "user_dict", &setting);  // true
//   setting_utils::InsertDictionaryDataSettingItem(
//       proto::DictionaryDataSetting::USER_DICTIONARY, "user_dict", &setting);  // false
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SETTING_UTILS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SETTING_UTILS_H_

#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm::setting_utils {

// The data ids of a serialized DataIdList, in order. False, with `ids`
// empty, when the bytes do not parse.
bool ParseDataIds(absl::string_view serialized, std::vector<std::string>* ids);

// Appends an item of this type and data id unless one is already there;
// true when it appended.
bool InsertDictionaryDataSettingItem(proto::DictionaryDataSetting_DictionaryType type,
                                     absl::string_view data_id,
                                     proto::DictionaryDataSetting* setting);

}  // namespace i18n_input::engine::hmm::setting_utils

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_SETTING_UTILS_H_
