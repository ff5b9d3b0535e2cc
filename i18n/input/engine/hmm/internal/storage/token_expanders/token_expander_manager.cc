/*
 * Loads the expanders that a setting lists by data id, keeps them grouped by expansion type, and
 * chains their iterators to expand a token value. A changed setting arrives through
 * OnSettingChanged and outdated data through a tag check; both end in ReloadFromSetting, which
 * rebuilds expanders_ from nothing. GetIterator collects the member iterators of the requested
 * types. ManagerIterator::Reset then does the whole expansion at once, and Get, Next and Done just
 * walk the finished map.
 */
#include "i18n/input/engine/hmm/internal/storage/token_expanders/token_expander_manager.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_utils.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr proto::SettingType kExpanderSettingTypes[] = {proto::TOKEN_EXPANDER_DATA_SETTING};

}  // namespace

TokenExpanderManager::ManagerIterator::ManagerIterator(
    std::vector<TokenExpanderInterface::Iterator*> members) {
  members_.reserve(members.size());
  for (TokenExpanderInterface::Iterator* member : members) members_.emplace_back(member);
  // With the cursor at the end, Done is true and Get returns false until the first Reset.
  cursor_ = results_.end();
}

TokenExpanderManager::ManagerIterator::~ManagerIterator() = default;

// Starts from the value alone with score 0 and rebuilds results_ once per member, so a member sees
// what the one before it left. Results come out in the map's key order, not by score.
bool TokenExpanderManager::ManagerIterator::Reset(const TokenValue& value) {
  results_.clear();
  results_.emplace(value, 0.0f);
  for (const auto& member : members_) {
    ResultMap previous;
    previous.swap(results_);
    for (const auto& [v, s] : previous) {
      if (!member->Reset(v)) {
        results_.emplace(v, s);
        continue;
      }
      // A member that accepts the value but is done at once drops it, since only its expansions go
      // into results_.
      for (; !member->Done(); member->Next()) {
        // Fields the expander does not set come from the value it expands.
        TokenValue e = v;
        float t = 0;
        if (!member->Get(&e, &t)) break;
        auto [it, inserted] = results_.emplace(e, s + t);
        // Expansions of two values can meet at one target: sums of -4 and -2 leave -2.
        if (!inserted) it->second = std::max(it->second, s + t);
      }
    }
  }
  cursor_ = results_.begin();
  return true;
}

bool TokenExpanderManager::ManagerIterator::Get(TokenValue* value, float* score) const {
  if (Done()) return false;
  if (value != nullptr) *value = cursor_->first;
  if (score != nullptr) *score = cursor_->second;
  return true;
}

void TokenExpanderManager::ManagerIterator::Next() {
  if (!Done()) ++cursor_;
}

bool TokenExpanderManager::ManagerIterator::Done() const { return cursor_ == results_.end(); }

TokenExpanderManager::TokenExpanderManager(DataManagerInterface* data_manager,
                                           SettingManagerInterface* setting_manager,
                                           const std::string& engine_id,
                                           const std::string& user_id)
    : data_manager_(data_manager),
      setting_client_(setting_manager, engine_id, user_id, kExpanderSettingTypes,
                      static_cast<int>(std::size(kExpanderSettingTypes)), this),
      engine_id_(engine_id),
      user_id_(user_id) {}

TokenExpanderManager::~TokenExpanderManager() = default;

void TokenExpanderManager::RefreshData() {
  // The setting goes first, so the tag check below looks at the expanders of the current setting
  // and not at ones about to be replaced.
  setting_client_.RefreshSetting();
  RefreshTokenExpansionDataIfObsoleted();
}

void TokenExpanderManager::ResetUserId(const std::string& user_id) {
  user_id_ = user_id;
  setting_client_.ResetUserId(user_id);
  RefreshTokenExpansionDataIfObsoleted();
}

void TokenExpanderManager::RefreshTokenExpansionDataIfObsoleted() {
  bool obsolete = false;
  for (const auto& [type, held] : expanders_) {
    for (const HeldExpander& h : held) {
      obsolete = obsolete || h.holder->tag() == Holder::kOutdatedTag;
    }
  }
  if (!obsolete) return;
  const std::string* value = setting_client_.GetSetting(proto::TOKEN_EXPANDER_DATA_SETTING);
  if (value != nullptr) ReloadFromSetting(*value);
}

void TokenExpanderManager::OnSettingChanged(proto::SettingType, const std::string& value) {
  ReloadFromSetting(value);
}

void TokenExpanderManager::Reset() { expanders_.clear(); }

void TokenExpanderManager::ReloadFromSetting(const std::string& value) {
  // Dropping first means that a value that does not parse leaves no expanders rather than the old
  // ones.
  Reset();
  std::vector<std::string> ids;
  if (!setting_utils::ParseDataIds(value, &ids)) {
    LOG(ERROR) << "Parse token expansion setting failed.";
    return;
  }
  for (const std::string& id : ids) {
    refcount::reffed_ptr<Holder> holder(data_manager_->RefAndGetDataModel(id));
    // The raw pointer is valid only while the holder keeps its reference, which is why the two are
    // stored together.
    const auto* expander =
        holder ? dynamic_cast<const TokenExpanderInterface*>(holder->get()) : nullptr;
    // A null holder and a model of another kind both end here; the remaining ids are still loaded.
    if (expander == nullptr) {
      LOG(ERROR) << "Could not find token expander interface with id " << id;
      continue;
    }
    const proto::TokenExpansionType type = expander->GetExpansionType();
    if (type == proto::UNDEFINED) {
      LOG(ERROR) << "The type of token expander " << id << "is invalid.";
      continue;
    }
    expanders_[type].push_back({std::move(holder), expander});
  }
}

TokenExpanderManager::ManagerIterator* TokenExpanderManager::GetIterator(
    absl::Span<const proto::TokenExpansionType> types) const {
  std::vector<TokenExpanderInterface::Iterator*> members;
  for (proto::TokenExpansionType type : types) {
    const auto it = expanders_.find(type);
    if (it == expanders_.end()) continue;
    for (const HeldExpander& held : it->second) {
      // An expander that returns null is left out of the chain. A type listed twice in `types`
      // puts its expanders in the chain twice.
      if (TokenExpanderInterface::Iterator* member = held.expander->GetIterator()) {
        members.push_back(member);
      }
    }
  }
  return new ManagerIterator(std::move(members));
}

bool TokenExpanderManager::IsExpanderSupported(proto::TokenExpansionType type) const {
  const auto it = expanders_.find(type);
  return it != expanders_.end() && !it->second.empty();
}

}  // namespace i18n_input::engine::hmm
