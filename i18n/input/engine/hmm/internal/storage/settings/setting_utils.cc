/*
 * Reads the id list out of a serialized setting and adds dictionary items without duplicates;
 * neither helper keeps state between calls.
 */
#include "i18n/input/engine/hmm/internal/storage/settings/setting_utils.h"

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace i18n_input::engine::hmm::setting_utils {

bool ParseDataIds(absl::string_view serialized, std::vector<std::string>* ids) {
  // Cleared before any check, so both failing returns leave the list empty.
  ids->clear();
  proto::DataIdList list;
  // ParseFromArray takes its length as an int, which a larger size would not fit.
  if (serialized.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  if (!list.ParseFromArray(serialized.data(), static_cast<int>(serialized.size()))) return false;
  ids->assign(list.data_id().begin(), list.data_id().end());
  return true;
}

bool InsertDictionaryDataSettingItem(proto::DictionaryDataSetting_DictionaryType type,
                                     absl::string_view data_id,
                                     proto::DictionaryDataSetting* setting) {
  // Type and id must both match; the same id under another type is a new item.
  for (const proto::DictionaryDataSetting::Item& item : setting->item()) {
    if (item.dictionary_type() == type && item.data_id() == data_id) return false;
  }
  proto::DictionaryDataSetting::Item* item = setting->add_item();
  item->set_dictionary_type(type);
  item->set_data_id(std::string(data_id));
  return true;
}

}  // namespace i18n_input::engine::hmm::setting_utils
