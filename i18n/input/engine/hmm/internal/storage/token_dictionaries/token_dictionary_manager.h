// TokenDictionaryManager: several token dictionaries answering as one. The
// token-dictionary setting of an engine and user lists the members' data
// ids; the manager takes each from the data manager, keys it by (category,
// language), routes a token value to the member of its category and
// language, and merges the members' depth-first and breadth-first
// iterators.
//
//   TokenDictionaryManager tokens(&data_manager, &setting_manager, "hi-en", "default_user",
//                                 /*is_forward_order=*/false);
//   tokens.RefreshData();   // loads the members the setting lists
//   scoped_destroyable_ptr<TokenDictionaryIterator> it(tokens.GetIterator());
//
// A member withdrawn or enrolled again in the data manager, or a changed
// setting, reloads every member at the next RefreshData. Iterators hold no
// references: they must not outlive a reload. Used from one thread.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_MANAGER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_MANAGER_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_client.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

class TokenDictionaryManager : public SettingDelegate, public TokenDictionaryInterface {
 public:
  // Neither manager is owned. Watches the forward token-dictionary setting
  // when `is_forward_order`, else the token-dictionary setting. Loads
  // nothing until the first RefreshData.
  TokenDictionaryManager(DataManager* data_manager, SettingManager* setting_manager,
                         const std::string& engine_id, const std::string& user_id,
                         bool is_forward_order);
  ~TokenDictionaryManager() override;

  // True when the members were reloaded: for a changed setting, or because
  // a member's data was withdrawn or enrolled again.
  bool RefreshData();
  // Reads the setting of the user afresh; true when the members were
  // reloaded.
  bool ResetUserId(const std::string& user_id);
  // Reloads every member from the current setting when one is outdated.
  bool RefreshTokenDictionaryDataIfObsoleted();
  // The members' metadata in (category, language) order; members without
  // one are left out.
  std::vector<const proto::TokenDictionaryMetaData*> GetTokenDictionaryMetaDatas() const;
  void ReleaseTokenDictionaries();

  // SettingDelegate: a new setting value reloads the members.
  void OnSettingChanged(proto::SettingType type, const std::string& value) override;

  // TokenDictionaryInterface. The manager is not persisted.
  std::string GetClassName() const override { return "TokenDictionaryManager"; }
  bool Persist(StoragePersisterInterface* persister) const override { return false; }
  uint64_t GetSerializedSizeInBytes() const override { return 0; }
  // The members' common category: -2 without members, -1 when they differ.
  int GetCategory() const override { return category_; }
  // The members' common language, else 26.
  int GetLanguage() const override { return language_; }
  TokenDictionaryIterator* GetIterator() const override;
  // Each member's iterator takes the options the setting gives it, else its
  // own defaults.
  TokenDictionaryBFSIterator* GetBFSIterator() const override;
  using TokenDictionaryInterface::GetBFSIterator;
  bool UpdateEncodedString(TokenValue* value) const override;
  bool GetToken(const TokenValue& value, std::string* token) const override;
  bool GetTokenStringsFromEncodedString(int category, const std::string& encoded, int* position,
                                        std::vector<std::string>* tokens,
                                        std::vector<int>* languages) const override;
  bool IsTokenStringReversed() const override { return token_string_reversed_; }

 private:
  using ModelRef = refcount::reffed_ptr<TaggedRefcountedPtr<DataModelInterface>>;
  struct Member {
    ModelRef model;
    const TokenDictionaryInterface* dict = nullptr;
  };
  // (category, language).
  using MemberKey = std::pair<int, int>;

  proto::SettingType watched_type() const;
  // The member that serves the value's token id and language, or null.
  const TokenDictionaryInterface* FindMember(const TokenValue& value) const;
  // The model of `data_id` when it is a token dictionary.
  Member RefMember(const std::string& data_id);
  void LoadFromSetting(const std::string& value);

  std::string engine_id_;
  std::string user_id_;
  const bool is_forward_order_;
  DataManager* const data_manager_;
  SettingClient setting_client_;
  int category_ = kUnloadedCategory;
  int language_ = kUnknownLanguage;
  bool token_string_reversed_ = true;
  std::map<MemberKey, Member> token_dictionaries_;
  absl::flat_hash_map<const TokenDictionaryInterface*, DictionaryIteratorOptions>
      iterator_options_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_MANAGER_H_
