/*
 * Keeps one counted holder per watched setting type and compares old bytes with new to decide what
 * to report. RefreshSetting and ResetUserId both run Refresh, which fetches holders from the
 * manager, swaps them into the entries and calls the delegate. The getters only search those
 * entries and never ask the manager, so they return null until a refresh has found a value.
 */
#include "i18n/input/engine/hmm/internal/storage/settings/setting_client.h"

#include <string>
#include <utility>

namespace i18n_input::engine::hmm {
namespace {

// A missing holder, or one without a string, reads as the empty string.
const std::string& ValueOf(const TaggedRefcountedPtr<std::string>* holder) {
  // Allocated once and never freed, so the returned reference stays valid until the process ends.
  static const std::string* const kEmpty = new std::string();
  if (holder == nullptr || holder->get() == nullptr) return *kEmpty;
  return *holder->get();
}

}  // namespace

SettingClient::SettingClient(SettingManagerInterface* manager, const std::string& engine_id,
                             const std::string& user_id, const std::string& version,
                             const proto::SettingType* types, int count,
                             SettingDelegate* delegate)
    : setting_manager_(manager),
      engine_id_(SettingManagerInterface::GetVersionedEngineID(engine_id, version)),
      user_id_(user_id),
      delegate_(delegate) {
  // A negative count would turn into a huge size in reserve; here it gives an empty list, as the
  // loop does not run either.
  settings_.reserve(count > 0 ? count : 0);
  for (int i = 0; i < count; ++i) settings_.push_back(Entry{types[i], nullptr});
}

SettingClient::SettingClient(SettingManagerInterface* manager, const std::string& engine_id,
                             const std::string& user_id, const proto::SettingType* types,
                             int count, SettingDelegate* delegate)
    : SettingClient(manager, engine_id, user_id, /*version=*/"", types, count, delegate) {}

SettingClient::~SettingClient() = default;

// The refresh must be forced: a tag of 0 only says that the previous user's value was not
// replaced, not that it suits the new user.
bool SettingClient::ResetUserId(const std::string& user_id) {
  user_id_ = user_id;
  return Refresh(/*forced=*/true);
}

bool SettingClient::RefreshSetting() { return Refresh(/*forced=*/false); }

bool SettingClient::Refresh(bool forced) {
  bool changed = false;
  for (Entry& entry : settings_) {
    // An entry without a holder is not skipped, so a missing value is looked up at every refresh.
    if (!forced && entry.setting && entry.setting->tag() != Holder::kOutdatedTag) continue;
    // Takes over the reference that RefAndGetSetting already counted for the caller.
    refcount::reffed_ptr<Holder> fresh(
        setting_manager_->RefAndGetSetting(engine_id_, user_id_, entry.type));
    const bool differs = ValueOf(fresh.get()) != ValueOf(entry.setting.get());
    // The old holder goes only now: the comparison above still read it.
    entry.setting = std::move(fresh);
    if (!differs) continue;
    changed = true;
    if (delegate_ != nullptr) {
      // Called inside the loop, so types later in the list still show their old values;
      // AfterSettingsChanged is the point where all entries are up to date.
      delegate_->OnSettingChanged(entry.type, ValueOf(entry.setting.get()));
    }
  }
  if (changed && delegate_ != nullptr) delegate_->AfterSettingsChanged();
  return changed;
}

const SettingClient::Entry* SettingClient::FindEntry(proto::SettingType type) const {
  for (const Entry& entry : settings_) {
    if (entry.type == type) return &entry;
  }
  return nullptr;
}

const std::string* SettingClient::GetSetting(proto::SettingType type) const {
  const Entry* entry = FindEntry(type);
  if (entry == nullptr || !entry->setting) return nullptr;
  return entry->setting->get();
}

TaggedRefcountedPtr<std::string>* SettingClient::FindSettingPtr(proto::SettingType type) const {
  const Entry* entry = FindEntry(type);
  return entry == nullptr ? nullptr : entry->setting.get();
}

}  // namespace i18n_input::engine::hmm
