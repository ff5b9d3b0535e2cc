// TokenExpanderManager: the token expanders an engine uses, read from the
// data manager by the data ids its TOKEN_EXPANDER_DATA_SETTING lists, held
// by expansion type, and iterators that chain the expanders of the types a
// decoder asks for.
//
//   TokenExpanderManager manager(&data_manager, &setting_manager, "hi-en", "default_user");
//   manager.RefreshData();
//   const proto::TokenExpansionType types[] = {proto::INITIAL, proto::FUZZY};
//   scoped_destroyable_ptr<TokenExpanderManager::ManagerIterator> it(manager.GetIterator(types));
//   for (it->Reset(value); !it->Done(); it->Next()) it->Get(&expanded, &score);
//
// Nothing is loaded before the first RefreshData. The manager reloads when
// its setting changes and when the data of a held expander was withdrawn or
// enrolled again. Iterators refer to the expanders without holding them and
// must not outlive a reload. Used from the engine's thread only.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_EXPANDER_MANAGER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_EXPANDER_MANAGER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/types/span.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_client.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/token_expanders/token_expander_interface.h"
#include "i18n/input/engine/hmm/public/token_value.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"

namespace i18n_input::engine::hmm {

class TokenExpanderManager : public SettingDelegate {
 public:
  // Expands a value by each member expander in turn: every value the map
  // holds goes through the next member, which replaces the values it
  // handles by their expansions (scores added) and leaves the others. A
  // value reached twice keeps its larger score.
  class ManagerIterator : public TokenExpanderInterface::Iterator {
   public:
    // Takes the member iterators.
    explicit ManagerIterator(std::vector<TokenExpanderInterface::Iterator*> members);
    ~ManagerIterator() override;

    // Always true: a value no member handles comes back as it is, score 0.
    bool Reset(const TokenValue& value) override;
    bool Get(TokenValue* value, float* score) const override;
    void Next() override;
    bool Done() const override;

   private:
    using ResultMap = std::map<TokenValue, float, TokenValueComparator>;

    std::vector<scoped_destroyable_ptr<TokenExpanderInterface::Iterator>> members_;
    ResultMap results_;
    ResultMap::const_iterator cursor_;
  };

  // Neither manager is owned; both must outlive this one. Loads nothing.
  TokenExpanderManager(DataManagerInterface* data_manager,
                       SettingManagerInterface* setting_manager, const std::string& engine_id,
                       const std::string& user_id);
  TokenExpanderManager(const TokenExpanderManager&) = delete;
  TokenExpanderManager& operator=(const TokenExpanderManager&) = delete;
  ~TokenExpanderManager() override;

  // Picks up a changed setting, then reloads when held data is outdated.
  void RefreshData();
  void ResetUserId(const std::string& user_id);
  // Reloads from the current setting when the data of any held expander was
  // withdrawn or enrolled again; nothing without a setting.
  void RefreshTokenExpansionDataIfObsoleted();
  // Reloads from `value`, a serialized DataIdList.
  void OnSettingChanged(proto::SettingType type, const std::string& value) override;
  // Drops every expander.
  void Reset();

  // A new iterator over the expanders of `types`, in that order and each
  // type's in setting order; never null. The caller ends it with Destroy().
  ManagerIterator* GetIterator(absl::Span<const proto::TokenExpansionType> types) const;
  bool IsExpanderSupported(proto::TokenExpansionType type) const;

 private:
  using Holder = TaggedRefcountedPtr<DataModelInterface>;
  // A reference to an expander's data model, and the model as an expander.
  struct HeldExpander {
    refcount::reffed_ptr<Holder> holder;
    const TokenExpanderInterface* expander;
  };

  void ReloadFromSetting(const std::string& value);

  std::map<proto::TokenExpansionType, std::vector<HeldExpander>> expanders_;
  DataManagerInterface* const data_manager_;
  SettingClient setting_client_;
  const std::string engine_id_;
  std::string user_id_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_EXPANDER_MANAGER_H_
