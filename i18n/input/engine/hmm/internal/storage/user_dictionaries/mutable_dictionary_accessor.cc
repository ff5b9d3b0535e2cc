/*
 * Edits and reads a user dictionary that comes from a data manager or is made here. An edit takes
 * the accessor's mutex, has the key generator turn source tokens and target into scored keys, then
 * takes the dictionary's mutex and writes the entries; where both are held, the accessor's comes
 * first. A refresh updates the managers and settings, then the dictionary, then the generator,
 * since the later ones depend on the earlier. Its outcome is ready_, and while that is false edits
 * and reads return early. The properties decide how tokens are encoded into key strings, so writes
 * and lookups must share them.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_accessor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_coding_utils.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/hmm/public/token_value.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {
namespace {

// The setting client gets this one type, which is why OnSettingChanged can ignore the type passed
// to it.
constexpr proto::SettingType kAccessorSettingTypes[] = {
    proto::MUTABLE_DICTIONARY_ACCESSOR_SETTING};
// What a new accessor over the data manager's dictionary ignores in targets
// before its setting says otherwise.
constexpr char kAccessorDefaultNegligibleChars[] = " '";
// The key of the target's own tokens is typed by whether source tokens came
// with it.
constexpr int kTargetKeyTypeAlone = 0;
// Export compares expansion types with the same number 2, so kExportWithoutTypeTwo also leaves out
// entries that carry this type.
constexpr int kTargetKeyTypeWithSource = 2;

// Language ids for source tokens that come without them.
std::vector<int> UnknownLanguagesFor(const std::vector<std::string>& source) {
  // Gives one id per source token, so the two vectors passed to the generator have equal length.
  return std::vector<int>(source.size(), kUnknownLanguage);
}

}  // namespace

// The version is settled before Init, because the setting client and the versioned engine id are
// built from it. A dictionary that has no version receives the user's default one.
MutableDictionaryAccessor::MutableDictionaryAccessor(const std::string& engine_id,
                                                     const std::string& user_id,
                                                     const std::string& data_id,
                                                     DataManager* data_manager,
                                                     SettingManager* setting_manager)
    : engine_id_(engine_id),
      data_id_(data_id),
      data_manager_(data_manager),
      setting_manager_(setting_manager),
      negligible_target_chars_(kAccessorDefaultNegligibleChars) {
  // This handle serves only to read and set the version. The dictionary that is kept is fetched
  // again by the refresh inside Init.
  ModelRef model(data_manager_->RefAndGetDataModel(data_id_));
  auto* dict = model ? dynamic_cast<UserDictionary*>(model->get()) : nullptr;
  std::string version;
  if (dict != nullptr) {
    // The model comes from the data manager and may be in use elsewhere, so even this short read
    // takes the dictionary's own lock.
    absl::ReaderMutexLock lock(dict->mutex());
    version = dict->GetVersion();
  }
  if (!version.empty()) {
    // A version the engine has no settings for would find none: work
    // unversioned and leave the dictionary's version as it is.
    if (!setting_manager_->IsSettingVersionEnrolled(engine_id_, user_id, version,
                                                    proto::VERSION_SETTING)) {
      version.clear();
    }
  } else {
    version = DefaultVersion(user_id);
    if (dict != nullptr) {
      absl::MutexLock lock(dict->mutex());
      dict->SetVersion(version);
    }
  }
  version_ = std::move(version);
  Init(user_id);
}

// Starts with no data id. With owns_new_dictionary_ set, the refresh in Init makes an empty
// dictionary where it would otherwise load one.
MutableDictionaryAccessor::MutableDictionaryAccessor(const std::string& engine_id,
                                                     const std::string& user_id,
                                                     DataManager* data_manager,
                                                     SettingManager* setting_manager,
                                                     absl::string_view version)
    : owns_new_dictionary_(true),
      engine_id_(engine_id),
      version_(version),
      data_manager_(data_manager),
      setting_manager_(setting_manager) {
  if (version_.empty()) version_ = DefaultVersion(user_id);
  Init(user_id);
}

// The generator, declared after the managers, goes before them: its
// iterators borrow their data.
MutableDictionaryAccessor::~MutableDictionaryAccessor() = default;

// The setting client and both managers must exist before the refresh, which uses all three without
// testing them for null.
void MutableDictionaryAccessor::Init(const std::string& user_id) {
  setting_client_ = std::make_unique<SettingClient>(
      setting_manager_, engine_id_, user_id, version_, kAccessorSettingTypes,
      static_cast<int>(std::size(kAccessorSettingTypes)), this);
  const std::string versioned_engine_id =
      SettingManagerInterface::GetVersionedEngineID(engine_id_, version_);
  token_dictionary_manager_ = std::make_unique<TokenDictionaryManager>(
      data_manager_, setting_manager_, versioned_engine_id, user_id, /*is_forward_order=*/false);
  token_expander_manager_ = std::make_unique<TokenExpanderManager>(
      data_manager_, setting_manager_, versioned_engine_id, user_id);
  absl::MutexLock lock(&mutex_);
  InternalRefreshData();
}

// Returns an empty string when the setting is absent, holds no data or does not parse; callers
// treat that as unversioned. The counted handle keeps the bytes alive while they are parsed.
std::string MutableDictionaryAccessor::DefaultVersion(SettingManager* setting_manager,
                                                      const std::string& engine_id,
                                                      const std::string& user_id) {
  refcount::reffed_ptr<TaggedRefcountedPtr<std::string>> setting(
      setting_manager->RefAndGetSetting(engine_id, user_id, proto::VERSION_SETTING));
  if (!setting || setting->get() == nullptr) return "";
  proto::VersionSetting version;
  if (!version.ParseFromString(*setting->get())) {
    LOG(ERROR) << "Failed to parse version setting for accessor: " << engine_id;
    return "";
  }
  return version.version();
}

// The locked entry point. Code that already holds mutex_ calls InternalRefreshData instead, as the
// mutex cannot be taken twice by one thread.
void MutableDictionaryAccessor::RefreshData() {
  absl::MutexLock lock(&mutex_);
  InternalRefreshData();
}

// Needs mutex_ held exclusively. It can be repeated: an existing generator is refreshed in place,
// and a dictionary is replaced only if its handle is outdated.
void MutableDictionaryAccessor::InternalRefreshData() {
  token_dictionary_manager_->RefreshData();
  token_expander_manager_->RefreshData();
  // Settings come before the dictionary, because a new dictionary takes its class name and
  // properties from them.
  setting_client_->RefreshSetting();

  // A dictionary made here is created once and then kept, since reloading would lose its words.
  // One from the data manager is fetched again when missing or when its handle is tagged outdated.
  if (owns_new_dictionary_) {
    if (!dictionary_handle_) InternalNewEmptyDictionary();
  } else if (!dictionary_handle_ ||
             dictionary_handle_->tag() == TaggedRefcountedPtr<DataModelInterface>::kOutdatedTag) {
    ReloadDictionary();
  }

  ready_ = token_dictionary_manager_ != nullptr && dictionary_handle_ && dictionary_ != nullptr;
  if (!ready_) {
    // Without a dictionary the generator is dropped, and the next refresh that succeeds builds a
    // new one from the current settings.
    key_generator_.reset();
    return;
  }
  if (key_generator_ != nullptr) {
    key_generator_->RefreshData(token_dictionary_manager_.get(), token_expander_manager_.get());
  } else {
    key_generator_ = std::make_unique<KeyGenerator>(
        token_dictionary_manager_.get(), token_expander_manager_.get(), negligible_target_chars_);
  }
  // Set for new and existing generators alike, as neither the constructor nor RefreshData is given
  // this flag.
  key_generator_->set_skip_second_stage(skip_second_stage_);
}

// dictionary_ is a plain pointer into the model that dictionary_handle_ keeps alive, so the two
// are set and cleared together. A null handle clears both.
void MutableDictionaryAccessor::HoldDictionary(ModelRef handle) {
  dictionary_handle_ = std::move(handle);
  dictionary_ = dictionary_handle_ ? dynamic_cast<UserDictionary*>(dictionary_handle_->get())
                                   : nullptr;
  // A model of another kind is no dictionary to edit.
  if (dictionary_ == nullptr) dictionary_handle_.reset();
}

// The old dictionary is let go first. An empty data id or a failed load therefore leaves no
// dictionary, not the previous one, and the properties fall back to the setting.
void MutableDictionaryAccessor::ReloadDictionary() {
  HoldDictionary(nullptr);
  if (!data_id_.empty()) HoldDictionary(ModelRef(data_manager_->RefAndGetDataModel(data_id_)));
  RefreshProperties();
}

// The dictionary is reloaded explicitly because the refresh alone would keep the previous user's:
// its handle need not be outdated. Clearing owns_new_dictionary_ also makes the accessor give up a
// dictionary it had made itself.
void MutableDictionaryAccessor::ResetUser(const std::string& user_id, const std::string& data_id) {
  absl::MutexLock lock(&mutex_);
  setting_client_->ResetUserId(user_id);
  token_dictionary_manager_->ResetUserId(user_id);
  token_expander_manager_->ResetUserId(user_id);
  data_id_ = data_id;
  owns_new_dictionary_ = false;
  ReloadDictionary();
  InternalRefreshData();
}

// A missing or unparsable setting gives the default message. Clear is needed because a failed
// parse can leave some fields filled.
proto::MutableDictionaryAccessorSetting MutableDictionaryAccessor::CurrentSetting() const {
  proto::MutableDictionaryAccessorSetting setting;
  const std::string* bytes =
      setting_client_ == nullptr
          ? nullptr
          : setting_client_->GetSetting(proto::MUTABLE_DICTIONARY_ACCESSOR_SETTING);
  if (bytes != nullptr && !setting.ParseFromString(*bytes)) setting.Clear();
  return setting;
}

// Copies only the flag for reversed token keys; without a readable setting the property keeps its
// defaults.
internal::proto::DictionaryPropertyProto MutableDictionaryAccessor::GetPropertyFromSetting() const {
  internal::proto::DictionaryPropertyProto property;
  const std::string* bytes =
      setting_client_ == nullptr
          ? nullptr
          : setting_client_->GetSetting(proto::MUTABLE_DICTIONARY_ACCESSOR_SETTING);
  proto::MutableDictionaryAccessorSetting setting;
  if (bytes != nullptr && setting.ParseFromString(*bytes)) {
    property.set_use_reversed_token_key(setting.use_reversed_token_key());
  }
  return property;
}

// Properties stored in the dictionary win over the setting, because its keys were encoded under
// them. Taking a different flag from the setting would make lookups build other key strings for
// the same tokens.
void MutableDictionaryAccessor::RefreshProperties() {
  if (dictionary_ != nullptr) {
    MemoryChunk payload;
    bool have_payload;
    {
      absl::ReaderMutexLock lock(dictionary_->mutex());
      have_payload = dictionary_->GetPropertyPayload(&payload);
    }
    internal::proto::DictionaryPropertyProto property;
    // An empty or unparsable payload is not an error; control falls through to the setting below.
    if (have_payload && payload.GetSize() > 0 &&
        dictionary_utils::ParseDictionaryPropertyFromMemoryChunk(payload, &property)) {
      properties_ = property;
      return;
    }
  }
  properties_ = GetPropertyFromSetting();
}

// Takes no lock, because the refreshes that lead here run with mutex_ held. A value that does not
// parse leaves the earlier settings in force.
void MutableDictionaryAccessor::OnSettingChanged(proto::SettingType /*type*/,
                                                 const std::string& value) {
  proto::MutableDictionaryAccessorSetting setting;
  if (!setting.ParseFromString(value)) return;
  negligible_target_chars_ = setting.negligible_target_chars();
  skip_second_stage_ = setting.generate_key_combinations();
  // During the first refresh there is no generator yet. The values wait in the fields and are
  // handed over when it is built.
  if (key_generator_ != nullptr) {
    key_generator_->SetNegligibleTargetChars(negligible_target_chars_);
    key_generator_->set_skip_second_stage(skip_second_stage_);
  }
  insert_target_key_ = setting.use_target_token_encoded_key();
  max_target_length_ = setting.max_value_length();
  RefreshProperties();
}

bool MutableDictionaryAccessor::NewEmptyDictionary() {
  // The setting refresh writes what readers read under the shared lock.
  absl::MutexLock lock(&mutex_);
  // Settings are refreshed first so that the new dictionary gets the current class name and
  // properties. If it cannot be made, the one held before stays in place.
  setting_client_->RefreshSetting();
  if (!InternalNewEmptyDictionary()) return false;
  InternalRefreshData();
  return true;
}

// Prefers the class of the dictionary in hand, if the factory knows its name, over the class named
// by the setting. Needs mutex_ held.
bool MutableDictionaryAccessor::InternalNewEmptyDictionary() {
  std::string class_name;
  if (dictionary_ != nullptr && DataModelFactory::IsValidTypeName(dictionary_->GetClassName())) {
    class_name = dictionary_->GetClassName();
  } else {
    class_name = CurrentSetting().user_dictionary_class_name();
  }
  // Owned locally until every step has worked, so an early return frees the new model and leaves
  // the held dictionary untouched.
  std::unique_ptr<DataModelInterface> model(DataModelFactory::CreateByTypeName(class_name));
  auto* dict = dynamic_cast<UserDictionary*>(model.get());
  if (dict == nullptr) {
    LOG(ERROR) << "Cannot make a user dictionary of class " << class_name;
    return false;
  }
  proto::LoadOption option;
  option.set_default_token_category(token_dictionary_manager_->GetCategory());
  option.set_encode_payload(true);
  if (!dict->Initialize(option)) return false;

  // The properties are stored in the dictionary as well as in properties_, so a later
  // RefreshProperties reads back what its keys were written with.
  const internal::proto::DictionaryPropertyProto property = GetPropertyFromSetting();
  MemoryChunk payload;
  if (!dictionary_utils::SerializeDictionaryPropertyToMemoryChunk(property, &payload)) {
    LOG(ERROR) << "Failed to set property chunk for new dictionary.";
    return false;
  }
  dict->SetPropertyPayload(payload);
  dict->SetVersion(version_);
  properties_ = property;
  HoldDictionary(ModelRef(new TaggedRefcountedPtr<DataModelInterface>(model.release())));
  // From here on a refresh keeps this dictionary, even if the accessor began with one from the
  // data manager.
  owns_new_dictionary_ = true;
  return true;
}

// Scales a count by the key's score, cutting off the fraction but not letting a nonzero count
// vanish. With score 0.5, a count of 5 gives 2, a count of 1 gives 1 and 0 stays 0. Steps
// therefore do not add up: five calls with 1 make 5, one call with 5 makes 2.
int MutableDictionaryAccessor::ScaleKeyCount(float score, int count) {
  if (count == 0) return 0;
  return std::max(1, static_cast<int>(std::trunc(score * static_cast<float>(count))));
}

// A limit of zero or less means no limit. Otherwise it is exclusive and counts bytes, not
// characters: with a limit of 10, a target of 9 bytes passes and one of 10 is refused.
bool MutableDictionaryAccessor::AcceptsEdit(const std::string& target, int count) const {
  if (count < 0) return false;
  return max_target_length_ <= 0 || target.size() < static_cast<size_t>(max_target_length_);
}

// Every key string built here from tokens passes through this method, so one flag governs storing
// and looking up.
std::string MutableDictionaryAccessor::KeyString(const std::vector<TokenValue>& tokens) const {
  std::string key;
  token_coding_utils::EncodeReversedTokenValuesToKeyString(
      tokens, properties_.use_reversed_token_key(), &key);
  return key;
}

// Fails, leaving key untouched, when the target cannot be turned into tokens. It uses the
// generator, so callers test ready_ first.
bool MutableDictionaryAccessor::TargetTokenKey(const std::string& target, std::string* key) const {
  std::vector<TokenValue> tokens;
  if (!key_generator_->StripAndConvertToReversedTokens(target, /*strip=*/false, &tokens)) {
    return false;
  }
  *key = KeyString(tokens);
  return true;
}

// Tries all the keys even after a failure and returns true if at least one was stored. The caller
// must hold the dictionary's lock exclusively.
bool MutableDictionaryAccessor::InsertKeys(const std::vector<KeyGenerator::ScoredKey>& keys,
                                           const std::string& target, int count, bool modified) {
  bool stored = false;
  for (const KeyGenerator::ScoredKey& key : keys) {
    stored |= dictionary_->InsertOrUpdate(KeyString(key.tokens), target,
                                          ScaleKeyCount(key.score, count), modified, key.direct,
                                          /*target_key=*/false, key.expansion_type);
  }
  return stored;
}

// Stores the target under the generated keys and, if the setting asks for it, also under the key
// made of its own tokens.
bool MutableDictionaryAccessor::InsertOrUpdate(const std::vector<std::string>& source,
                                               const std::vector<int>& language_ids,
                                               const std::string& target, int count,
                                               bool modified, bool source_is_complete) {
  absl::MutexLock lock(&mutex_);
  if (!ready_ || !AcceptsEdit(target, count)) return false;
  const std::vector<KeyGenerator::ScoredKey> keys =
      key_generator_->GenerateForInitialKey(source, language_ids, target, source_is_complete);
  std::string target_key;
  const bool has_target_key = insert_target_key_ && TargetTokenKey(target, &target_key);

  // The keys are ready by now, so the dictionary is locked only for the writes and not while they
  // are generated.
  absl::MutexLock dict_lock(dictionary_->mutex());
  const bool keys_stored = InsertKeys(keys, target, count, modified);
  bool target_key_stored = false;
  if (has_target_key) {
    target_key_stored = dictionary_->InsertOrUpdate(
        target_key, target, count, modified, /*direct=*/false, /*target_key=*/true,
        source.empty() ? kTargetKeyTypeAlone : kTargetKeyTypeWithSource);
  }
  // With source tokens the answer depends on the generated keys; without them it depends on the
  // target's own key. A failure of the other kind is not reported.
  return source.empty() ? target_key_stored : keys_stored;
}

bool MutableDictionaryAccessor::InsertOrUpdate(const std::vector<std::string>& source,
                                               const std::string& target, int count,
                                               bool modified) {
  return InsertOrUpdate(source, UnknownLanguagesFor(source), target, count, modified,
                        /*source_is_complete=*/true);
}

// Here the generator derives the keys from the target alone. The target's own key gets the type
// for entries with source, unlike in the overload above when its source is empty, and its result
// does not affect the answer.
bool MutableDictionaryAccessor::InsertOrUpdate(const std::string& target, int count,
                                               bool modified) {
  absl::MutexLock lock(&mutex_);
  if (!ready_ || !AcceptsEdit(target, count)) return false;
  const std::vector<KeyGenerator::ScoredKey> keys = key_generator_->GenerateForValue(target);
  std::string target_key;
  const bool has_target_key = insert_target_key_ && TargetTokenKey(target, &target_key);

  absl::MutexLock dict_lock(dictionary_->mutex());
  const bool keys_stored = InsertKeys(keys, target, count, modified);
  if (has_target_key) {
    dictionary_->InsertOrUpdate(target_key, target, count, modified, /*direct=*/false,
                                /*target_key=*/true, kTargetKeyTypeWithSource);
  }
  return keys_stored;
}

bool MutableDictionaryAccessor::AddCount(const std::vector<std::string>& source,
                                         const std::vector<int>& language_ids,
                                         const std::string& target, int count,
                                         bool source_is_complete) {
  absl::MutexLock lock(&mutex_);
  if (!ready_ || !AcceptsEdit(target, count)) return false;
  // Adding nothing succeeds without generating keys, but only after the target has passed the
  // checks above.
  if (count == 0) return true;
  const std::vector<KeyGenerator::ScoredKey> keys =
      key_generator_->GenerateForInitialKey(source, language_ids, target, source_is_complete);
  std::string target_key;
  const bool has_target_key = insert_target_key_ && TargetTokenKey(target, &target_key);

  absl::MutexLock dict_lock(dictionary_->mutex());
  // Starts as false, so having no keys at all counts as failure. The loop stops at the first key
  // that fails; counts already added to earlier keys stay.
  bool keys_added = false;
  for (const KeyGenerator::ScoredKey& key : keys) {
    keys_added = dictionary_->AddCount(KeyString(key.tokens), target,
                                       ScaleKeyCount(key.score, count), key.direct,
                                       /*target_key=*/false, key.expansion_type);
    if (!keys_added) break;
  }
  bool target_key_added = false;
  // Runs even if the loop above stopped early, as the target's own key is counted independently of
  // the others.
  if (has_target_key) {
    target_key_added =
        dictionary_->AddCount(target_key, target, count, /*direct=*/false, /*target_key=*/true,
                              source.empty() ? kTargetKeyTypeAlone : kTargetKeyTypeWithSource);
  }
  return source.empty() ? target_key_added : keys_added;
}

bool MutableDictionaryAccessor::AddCount(const std::vector<std::string>& source,
                                         const std::string& target, int count) {
  return AddCount(source, UnknownLanguagesFor(source), target, count,
                  /*source_is_complete=*/true);
}

bool MutableDictionaryAccessor::DecreaseCount(const std::vector<std::string>& source,
                                              const std::vector<int>& language_ids,
                                              const std::string& target, int count) {
  absl::MutexLock lock(&mutex_);
  // Only the count is checked. A target over the current length limit can still be decreased, for
  // instance one stored before the limit was lowered.
  if (!ready_ || count < 0) return false;
  if (count == 0) return true;
  const std::vector<KeyGenerator::ScoredKey> keys = key_generator_->GenerateForInitialKey(
      source, language_ids, target, /*source_is_complete=*/true);
  std::string target_key;
  const bool has_target_key = insert_target_key_ && TargetTokenKey(target, &target_key);

  absl::MutexLock dict_lock(dictionary_->mutex());
  // No key is no decrease: a word whose tokens are unknown is not answered
  // as decreased.
  bool keys_decreased = !keys.empty();
  // Uses the same scaling as AddCount, so for one key taking away a count undoes adding that same
  // count in a single call.
  for (const KeyGenerator::ScoredKey& key : keys) {
    if (!dictionary_->DecreaseCount(KeyString(key.tokens), target,
                                    ScaleKeyCount(key.score, count), key.direct,
                                    /*target_key=*/false, key.expansion_type)) {
      keys_decreased = false;
      break;
    }
  }
  bool target_key_decreased = false;
  if (has_target_key) {
    target_key_decreased = dictionary_->DecreaseCount(
        target_key, target, count, /*direct=*/false, /*target_key=*/true,
        source.empty() ? kTargetKeyTypeAlone : kTargetKeyTypeWithSource);
  }
  return source.empty() ? target_key_decreased : keys_decreased;
}

bool MutableDictionaryAccessor::DecreaseCount(const std::vector<std::string>& source,
                                              const std::string& target, int count) {
  return DecreaseCount(source, UnknownLanguagesFor(source), target, count);
}

// Works on one entry: the unexpanded key of the source or, without a source, the target's own key
// if the setting stores such keys.
bool MutableDictionaryAccessor::MarkAsUnmodified(const std::vector<std::string>& source,
                                                 const std::vector<int>& language_ids,
                                                 const std::string& target) {
  absl::MutexLock lock(&mutex_);
  if (!ready_) return false;
  std::string key;
  if (!source.empty()) {
    const std::vector<KeyGenerator::ScoredKey> keys =
        key_generator_->GenerateWithoutExpansion(source, language_ids);
    // A source that yields no key or several does not identify one entry, so nothing is marked.
    if (keys.size() != 1) return false;
    key = KeyString(keys.front().tokens);
  } else if (!insert_target_key_ || !TargetTokenKey(target, &key)) {
    return false;
  }
  absl::MutexLock dict_lock(dictionary_->mutex());
  return dictionary_->MarkAsUnmodified(key, target);
}

bool MutableDictionaryAccessor::MarkAsUnmodified(const std::vector<std::string>& source,
                                                 const std::string& target) {
  return MarkAsUnmodified(source, UnknownLanguagesFor(source), target);
}

bool MutableDictionaryAccessor::Remove(const std::string& target) {
  absl::MutexLock lock(&mutex_);
  if (!ready_) return false;
  return InternalRemoveTarget(target);
}

// Works in two passes: it collects the keys under a shared lock, then removes them under an
// exclusive one, so the dictionary is not edited while it is being iterated. mutex_ stays held in
// between, which keeps other edits through this accessor out.
bool MutableDictionaryAccessor::InternalRemoveTarget(const std::string& target) {
  std::vector<std::string> keys;
  {
    absl::ReaderMutexLock dict_lock(dictionary_->mutex());
    // Declared after the lock, so it is destroyed before the lock is released.
    scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
        dictionary_->GetTraverseByEntryValueIterator(DictionaryInterface::kExactMatch));
    if (it == nullptr || !it->Push(target)) return false;
    for (; !it->Done(); it->Next()) {
      std::string key;
      if (it->GetKey(&key)) keys.push_back(std::move(key));
    }
  }
  if (keys.empty()) return false;
  absl::MutexLock dict_lock(dictionary_->mutex());
  // Single removals are not checked; finding at least one key is enough for a true result.
  for (const std::string& key : keys) dictionary_->Remove(key, target);
  return true;
}

// An empty source removes the target under all keys found for it. Otherwise the unexpanded keys
// decide the result, and the expanded ones are removed along with them without being checked.
bool MutableDictionaryAccessor::Remove(const std::vector<std::string>& source,
                                       const std::vector<int>& language_ids,
                                       const std::string& target) {
  absl::MutexLock lock(&mutex_);
  if (!ready_) return false;
  if (source.empty()) return InternalRemoveTarget(target);
  const std::vector<KeyGenerator::ScoredKey> plain_keys =
      key_generator_->GenerateWithoutExpansion(source, language_ids);
  const std::vector<KeyGenerator::ScoredKey> expanded_keys = key_generator_->GenerateForInitialKey(
      source, language_ids, target, /*source_is_complete=*/true);

  absl::MutexLock dict_lock(dictionary_->mutex());
  // No unexpanded key means false. These keys go first because the expanded list may contain the
  // same ones, and removing them beforehand could make this loop report a failure.
  bool removed = !plain_keys.empty();
  for (const KeyGenerator::ScoredKey& key : plain_keys) {
    removed &= dictionary_->Remove(KeyString(key.tokens), target);
  }
  for (const KeyGenerator::ScoredKey& key : expanded_keys) {
    dictionary_->Remove(KeyString(key.tokens), target);
  }
  return removed;
}

bool MutableDictionaryAccessor::Remove(const std::vector<std::string>& source,
                                       const std::string& target) {
  return Remove(source, UnknownLanguagesFor(source), target);
}

// Appends to out without clearing it. The bits of filter combine, so an entry must pass every one
// that is set.
bool MutableDictionaryAccessor::Export(uint32_t filter, std::vector<MutableDictionaryEntry>* out) {
  if (out == nullptr) return false;
  absl::ReaderMutexLock lock(&mutex_);
  if (!ready_) return false;
  absl::ReaderMutexLock dict_lock(dictionary_->mutex());
  std::unique_ptr<UserDictionary::TraverseIterator> it(dictionary_->Traverse());
  if (it == nullptr) return false;
  size_t visited = 0;
  size_t failed = 0;
  for (; !it->Done(); it->Next()) {
    ++visited;
    UserDictionary::Entry entry;
    if (!it->GetEntry(&entry)) {
      ++failed;
      continue;
    }
    MutableDictionaryEntry exported;
    // The key of a target-key entry is not decoded, so such an entry is exported with empty source
    // tokens.
    if (!entry.target_key &&
        !token_coding_utils::DecodeTokensFromKeyString(
            token_dictionary_manager_.get(), entry.key, properties_.use_reversed_token_key(),
            &exported.source_tokens, &exported.language_ids)) {
      ++failed;
      continue;
    }
    // The filters run after decoding, so an entry that cannot be decoded counts as failed even if
    // a filter would have dropped it.
    if ((filter & kExportModifiedOnly) != 0 && !entry.modified) continue;
    if ((filter & kExportDirectOnly) != 0 && !entry.direct) continue;
    if ((filter & kExportWithoutTypeTwo) != 0 && entry.expansion_type == 2) continue;
    exported.target = std::move(entry.value);
    exported.count = entry.count;
    exported.modified = entry.modified;
    exported.direct = entry.direct;
    exported.expansion_type = entry.expansion_type;
    out->push_back(std::move(exported));
  }
  // An empty dictionary is a success, and so is one with at least one usable entry: 4 failures out
  // of 5 give true, 5 out of 5 give false. Filtered entries are not failures, so true does not
  // mean that something was appended.
  return visited == 0 || failed < visited;
}

// Writing the dictionary out only reads it, so both locks are shared and other readers can go on.
bool MutableDictionaryAccessor::Persist(StoragePersisterInterface* persister) const {
  absl::ReaderMutexLock lock(&mutex_);
  if (!ready_) return false;
  absl::ReaderMutexLock dict_lock(dictionary_->mutex());
  return dictionary_->Persist(persister);
}

bool MutableDictionaryAccessor::Compact(size_t max_entries) {
  absl::MutexLock lock(&mutex_);
  if (!ready_) return false;
  absl::MutexLock dict_lock(dictionary_->mutex());
  return dictionary_->Compact(max_entries);
}

// Zero also stands for an accessor that is not ready, so it does not prove that the dictionary is
// empty. The same holds for the count and the sync time below.
size_t MutableDictionaryAccessor::GetDictionarySize() const {
  absl::ReaderMutexLock lock(&mutex_);
  if (!ready_) return 0;
  absl::ReaderMutexLock dict_lock(dictionary_->mutex());
  return dictionary_->Size();
}

int64_t MutableDictionaryAccessor::GetDictionaryCount() const {
  absl::ReaderMutexLock lock(&mutex_);
  if (!ready_) return 0;
  absl::ReaderMutexLock dict_lock(dictionary_->mutex());
  return dictionary_->GetDictionaryCount();
}

uint64_t MutableDictionaryAccessor::GetLastSyncTime() const {
  absl::ReaderMutexLock lock(&mutex_);
  if (!ready_) return 0;
  absl::ReaderMutexLock dict_lock(dictionary_->mutex());
  return dictionary_->GetLastSyncTime();
}

// Returns nothing, so a caller is not told when the time is dropped because the accessor is not
// ready.
void MutableDictionaryAccessor::SetLastSyncTime(uint64_t time) {
  absl::MutexLock lock(&mutex_);
  if (!ready_) return;
  absl::MutexLock dict_lock(dictionary_->mutex());
  dictionary_->SetLastSyncTime(time);
}

bool MutableDictionaryAccessor::Clear() {
  absl::MutexLock lock(&mutex_);
  if (!ready_) return false;
  absl::MutexLock dict_lock(dictionary_->mutex());
  if (!dictionary_->Clear()) return false;
  // The version is written again after clearing, so the emptied dictionary carries the one this
  // accessor works with.
  dictionary_->SetVersion(version_);
  return true;
}

// Writes the dictionary into memory, loads that image into a new object of the same class and
// switches to it. Later edits go to the copy and leave the original alone.
bool MutableDictionaryAccessor::DuplicateDictionary() {
  absl::MutexLock lock(&mutex_);
  if (!ready_) return false;
  MemoryChunk image;
  bool persisted;
  {
    // The original is locked only while the image is written; loading the copy does not need it.
    absl::ReaderMutexLock dict_lock(dictionary_->mutex());
    MemoryChunkStoragePersister persister(&image);
    persisted = dictionary_->Persist(&persister);
  }
  std::unique_ptr<DataModelInterface> model(
      persisted ? DataModelFactory::CreateByTypeName(dictionary_->GetClassName()) : nullptr);
  auto* copy = dynamic_cast<UserDictionary*>(model.get());
  // The strict load: the tolerant one would answer a bad copy with an empty
  // dictionary, and the words would be lost from then on.
  if (copy == nullptr || !copy->TryLoadFromMemoryChunk(image).ok()) {
    // The old dictionary is still held, but edits are refused until a refresh sets ready_ again,
    // so none reaches the original by mistake.
    ready_ = false;
    return false;
  }
  // The generator is kept as it is, since it depends on the token managers and not on the
  // dictionary.
  HoldDictionary(ModelRef(new TaggedRefcountedPtr<DataModelInterface>(model.release())));
  RefreshProperties();
  // Marks the copy as the accessor's own, so a refresh does not replace it with the data manager's
  // model.
  owns_new_dictionary_ = true;
  return true;
}

}  // namespace i18n_input::engine::hmm
