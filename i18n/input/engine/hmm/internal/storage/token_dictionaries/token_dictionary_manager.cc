/*
 * Presents the dictionaries listed in a setting as a single dictionary. A setting value is parsed
 * into referenced members keyed by category and language, and a changed setting or an outdated
 * member rebuilds the whole set. Calls about one token value are routed to a single member, while
 * iteration goes through merged iterators that pass each input to the members whose category and
 * language match. The merged iterators own the member iterators but hold raw pointers into the
 * loaded set, so they have to be destroyed before a reload.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dict_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {
namespace {

// Index 0: the token-dictionary setting; 1: the forward one.
constexpr proto::SettingType kWatchedTypes[] = {proto::TOKEN_DICTIONARY_DATA_SETTING,
                                                proto::FORWARD_TOKEN_DICTIONARY_DATA_SETTING};

// A member's iterator with the member's category and language, which
// decide which queries reach it.
template <typename Iterator>
struct MemberIterator {
  Iterator* it;
  int category;
  int language;
};

// The structs hold plain pointers, so copying one shares the iterator. Just the merged iterator
// that keeps the vector may call this, once, from its destructor.
template <typename Iterator>
void DestroyAll(std::vector<MemberIterator<Iterator>>* members) {
  for (MemberIterator<Iterator>& member : *members) member.it->Destroy();
  members->clear();
}

// The depth-first iterators of all members as one. Level 0 holds every
// member; each accepted push adds a level of the members that accepted it.
// The tokens of the current key are collected from the members on the
// first read after a change.
class MergedIterator : public TokenDictionaryIterator {
 public:
  explicit MergedIterator(std::vector<MemberIterator<TokenDictionaryIterator>> members)
      : members_(std::move(members)) {
    // Level 0 stands for the empty query. It is never popped, so levels_.back() is valid at all
    // times.
    Level all;
    for (size_t i = 0; i < members_.size(); ++i) all.members.push_back(i);
    levels_.push_back(std::move(all));
  }
  ~MergedIterator() override { DestroyAll(&members_); }

  bool PushSource(int category, int language, const absl::string_view& segment) override {
    return Push(category, language, segment, /*target=*/false);
  }
  bool PushTarget(int category, int language, const absl::string_view& target) override {
    return Push(category, language, target, /*target=*/true);
  }

  // Adds no level, so a single Pop undoes a push together with its separator. At level 0 there is
  // no key to end and the call fails. True does not promise a match: the separator can leave each
  // member done, which is why callers check Done() next.
  bool PushSeparator() override {
    Unprepare();
    if (levels_.size() < 2 || levels_[0].members.empty()) return false;
    for (size_t m : levels_.back().members) members_[m].it->PushSeparator();
    SkipToLiveMember();
    return true;
  }

  bool Pop() override {
    Unprepare();
    if (levels_.size() < 2) return false;
    // Only members of the top level took the last push, so only they are popped; popping the rest
    // would take back an earlier key.
    for (size_t m : levels_.back().members) members_[m].it->Pop();
    levels_.pop_back();
    // The level below has its own member list, so the old position means nothing there. At level 0
    // no position is needed, because Done() tests the depth first.
    if (levels_.size() >= 2) SkipToLiveMember();
    return true;
  }

  // A member in the top level has accepted every push so far, so asking one of them is enough.
  uint64_t GetNumQuerySegments() const override {
    const std::vector<size_t>& top = levels_.back().members;
    return top.empty() ? 0 : members_[top.back()].it->GetNumQuerySegments();
  }

  bool GetTokenValue(TokenValue* value) const override {
    Collect();
    if (index_ >= listed_.size()) return false;
    *value = listed_[index_].value;
    return true;
  }

  float GetScore() const override {
    Collect();
    return index_ < listed_.size() ? listed_[index_].score : 0;
  }

  // Until the entries are collected the answer comes from the members' own state, which spares the
  // walk for callers that only test for a match.
  bool Done() const override {
    if (prepared_) return index_ >= listed_.size();
    return levels_.size() < 2 || position_ >= levels_.back().members.size();
  }

  // Collecting first gives the index a list to move in. At the end of the list the call does
  // nothing.
  void Next() override {
    Collect();
    if (index_ < listed_.size()) ++index_;
  }

  void Reset() override {
    // Level 0 lists all members, so those that dropped out at a deeper level are reset too.
    for (size_t m : levels_[0].members) members_[m].it->Reset();
    levels_.resize(1);
    position_ = 0;
    Unprepare();
  }

 private:
  struct Level {
    std::vector<size_t> members;
    // Target pushes list a token once per category and encoded string.
    bool target = false;
  };
  struct Listed {
    TokenValue value;
    float score;
  };

  // Offers the key to the top level's members that match the category and language, and records
  // those that take it. If none does, no level is added and the caller has nothing to pop. A
  // refusing member is not popped, so the code relies on a failed push leaving that member where
  // it was.
  bool Push(int category, int language, absl::string_view key, bool target) {
    Unprepare();
    Level accepted{{}, target};
    for (size_t m : levels_.back().members) {
      const MemberIterator<TokenDictionaryIterator>& member = members_[m];
      if (!CategoryMatches(member.category, category) ||
          !LanguageMatches(member.language, language)) {
        continue;
      }
      const bool ok = target ? member.it->PushTarget(category, language, key)
                             : member.it->PushSource(category, language, key);
      if (ok) accepted.members.push_back(m);
    }
    if (accepted.members.empty()) return false;
    levels_.push_back(std::move(accepted));
    SkipToLiveMember();
    return true;
  }

  // The first member of the top level that is not done.
  void SkipToLiveMember() {
    const std::vector<size_t>& top = levels_.back().members;
    position_ = 0;
    while (position_ < top.size() && members_[top[position_]].it->Done()) ++position_;
  }

  // Has to run on each change of the query, since the collected list describes the query as it
  // was.
  void Unprepare() {
    listed_.clear();
    prepared_ = false;
    index_ = 0;
  }

  // Walks the current member and those after it to their ends.
  void Collect() const {
    if (prepared_) return;
    // Set before the depth check, so that an empty query also counts as collected, with an empty
    // list.
    prepared_ = true;
    listed_.clear();
    index_ = 0;
    if (levels_.size() < 2) return;
    const Level& top = levels_.back();
    absl::flat_hash_set<std::pair<int, std::string>> seen;
    for (size_t p = position_; p < top.members.size(); ++p) {
      TokenDictionaryIterator* it = members_[top.members[p]].it;
      for (; !it->Done(); it->Next()) {
        TokenValue value;
        if (!it->GetTokenValue(&value)) continue;
        // For a target push, if members (2, 5) and (2, 9) both give a category 2 token with the
        // same encoded string, the one from (2, 5) is listed and the other dropped. Source pushes
        // keep both.
        if (top.target &&
            !seen.emplace(token_utils::GetCategory(value.token_id()), value.string()).second) {
          continue;
        }
        // The score is copied along with the value because the member moves on and can no longer
        // be asked for it.
        listed_.push_back({value, it->GetScore()});
      }
    }
  }

  // Owned. The levels refer to these by index, so the order must not change after construction.
  std::vector<MemberIterator<TokenDictionaryIterator>> members_;
  std::vector<Level> levels_;
  // Into the top level's members.
  size_t position_ = 0;
  // Mutable because the const readers fill the list on first use.
  mutable std::vector<Listed> listed_;
  mutable bool prepared_ = false;
  mutable size_t index_ = 0;
};

// The breadth-first iterators of all members as one: each member's entries
// in member order, a character token reported once per (category, start of
// its input range, encoded string). Status ids carry the member's index in
// their top 16 bits.
class MergedBFSIterator : public TokenDictionaryBFSIterator {
 public:
  // The size is taken from members_, which is declared before current_ and so already holds the
  // moved vector. Starting one past the last member makes Done() true until entries are prepared.
  explicit MergedBFSIterator(std::vector<MemberIterator<TokenDictionaryBFSIterator>> members)
      : members_(std::move(members)), current_(members_.size()) {}
  ~MergedBFSIterator() override { DestroyAll(&members_); }

  void Add(const TokenDictBFSIteratorInput& input) override {
    // An input ending at or before the prepared position makes the current entries stale. With
    // step_ at 3, an edge ending at 3 closes the iteration, while one ending at 4 leaves it open.
    if (step_ >= input.to) Rewind();
    for (const MemberIterator<TokenDictionaryBFSIterator>& member : members_) {
      if (CategoryMatches(member.category, input.category) &&
          LanguageMatches(member.language, input.language)) {
        member.it->Add(input);
      }
    }
  }

  void PrepareEntries(int position) override {
    // Duplicates are tracked per prepared position, so a token reported at the last position can
    // be reported again at this one.
    reported_.clear();
    for (const auto& member : members_) member.it->PrepareEntries(position);
    step_ = position;
    SelectFrom(0);
  }

  void ResetFrom(int position) override {
    // With step_ at 3, a reset from 3 or less ends the current iteration and a reset from 4 keeps
    // it. The members are reset in both cases.
    if (step_ >= position) Rewind();
    for (const auto& member : members_) member.it->ResetFrom(position);
  }

  bool GetStatusId(uint64_t* status_id) const override {
    if (Done()) return false;
    uint64_t id = 0;
    if (!members_[current_].it->GetStatusId(&id)) return false;
    *status_id = (id & kMemberStatusMask) | (static_cast<uint64_t>(current_) << kMemberShift);
    return true;
  }

  // The id alone picks the member, whichever entry is current. The member must get the id without
  // the index bits, as it knows nothing of them; the three methods below do the same.
  bool GetReversedLatticeEdgePath(uint64_t status_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override {
    TokenDictionaryBFSIterator* it = MemberOf(status_id);
    return it != nullptr && it->GetReversedLatticeEdgePath(status_id & kMemberStatusMask, path);
  }
  bool GetPathRange(uint64_t status_id, lib::lattice::Range* range) const override {
    TokenDictionaryBFSIterator* it = MemberOf(status_id);
    return it != nullptr && it->GetPathRange(status_id & kMemberStatusMask, range);
  }
  bool GetPathWeight(uint64_t status_id, float* weight) const override {
    TokenDictionaryBFSIterator* it = MemberOf(status_id);
    return it != nullptr && it->GetPathWeight(status_id & kMemberStatusMask, weight);
  }
  uint64_t GetBitwiseProperty(uint64_t status_id) const override {
    TokenDictionaryBFSIterator* it = MemberOf(status_id);
    return it == nullptr ? 0 : it->GetBitwiseProperty(status_id & kMemberStatusMask);
  }

  bool GetTokenValue(TokenValue* value) const override {
    if (Done()) return false;
    *value = value_;
    return true;
  }
  // The score can be read live, since the member's iterator still stands on the entry that
  // SelectFrom stopped at.
  float GetScore() const override { return Done() ? 0 : members_[current_].it->GetScore(); }

  void Next() override {
    if (Done()) return;
    // The member has to step first, because SelectFrom begins by looking at the entry the member
    // stands on.
    members_[current_].it->Next();
    SelectFrom(current_);
  }
  bool Done() const override { return current_ >= members_.size(); }

  void SetPruner(BFSPrunerInterface* pruner) override {
    // Every member gets the same pointer; the merged iterator keeps none.
    for (const auto& member : members_) member.it->SetPruner(pruner);
  }

 private:
  // Member 2 with its own id 5 gives 0x0002000000000005. A member's id must fit in the low 48
  // bits, as GetStatusId masks off the rest.
  static constexpr int kMemberShift = 48;
  static constexpr uint64_t kMemberStatusMask = (uint64_t{1} << kMemberShift) - 1;

  void Rewind() {
    // With step_ at 0, the following inputs with an end of 1 or more do not rewind again.
    step_ = 0;
    current_ = members_.size();
  }

  // An index beyond the members gives null, which the callers turn into false or 0. Ids are
  // meaningful just for the iterator that issued them, as the index counts its own member list.
  TokenDictionaryBFSIterator* MemberOf(uint64_t status_id) const {
    const uint64_t member = status_id >> kMemberShift;
    return member < members_.size() ? members_[member].it : nullptr;
  }

  // The first member from `i` on with an entry to report; a character
  // token already reported is passed over.
  void SelectFrom(size_t i) {
    // Running off the end leaves current_ at the member count, which is the done state.
    for (current_ = i; current_ < members_.size(); ++current_) {
      TokenDictionaryBFSIterator* it = members_[current_].it;
      for (; !it->Done(); it->Next()) {
        if (!it->GetTokenValue(&value_)) continue;
        // Other tokens are reported even when two members give the same one; only character tokens
        // go through the duplicate check.
        if (!token_utils::IsCharacterToken(value_.token_id())) return;
        uint64_t status_id = 0;
        lib::lattice::Range range;
        // This is the member's own id, without index bits, so it goes straight to the member. If
        // the range cannot be read, a default one stands in and the entry still takes part in the
        // check.
        if (!it->GetStatusId(&status_id) || !it->GetPathRange(status_id, &range)) range = {};
        // Two members giving the same category 2 character token from position 3 produce one
        // entry; the same token starting at 2 is a separate one.
        if (reported_
                .emplace(token_utils::GetCategory(value_.token_id()), range.begin,
                         value_.string())
                .second) {
          return;
        }
      }
    }
  }

  // Owned; a member's index here is the one packed into status ids.
  std::vector<MemberIterator<TokenDictionaryBFSIterator>> members_;
  int step_ = 0;
  // Equal to the member count when there is no entry to report.
  size_t current_;
  TokenValue value_;
  absl::flat_hash_set<std::tuple<int, int, std::string>> reported_;
};

}  // namespace

// The setting client receives `this` while the fields declared after it are not yet constructed,
// so OnSettingChanged must not be called before the constructor ends.
TokenDictionaryManager::TokenDictionaryManager(DataManager* data_manager,
                                               SettingManager* setting_manager,
                                               const std::string& engine_id,
                                               const std::string& user_id, bool is_forward_order)
    : engine_id_(engine_id),
      user_id_(user_id),
      is_forward_order_(is_forward_order),
      data_manager_(data_manager),
      setting_client_(setting_manager, engine_id, user_id,
                      &kWatchedTypes[is_forward_order ? 1 : 0], 1, this) {}

TokenDictionaryManager::~TokenDictionaryManager() = default;

proto::SettingType TokenDictionaryManager::watched_type() const {
  return kWatchedTypes[is_forward_order_ ? 1 : 0];
}

bool TokenDictionaryManager::RefreshData() {
  // A changed setting has already rebuilt every member through OnSettingChanged, so the check for
  // outdated data is needed only otherwise.
  if (setting_client_.RefreshSetting()) return true;
  return RefreshTokenDictionaryDataIfObsoleted();
}

bool TokenDictionaryManager::ResetUserId(const std::string& user_id) {
  user_id_ = user_id;
  // Both steps run before their results are combined. Outdated members are thus replaced even if
  // the new user's setting brings no change.
  const bool changed = setting_client_.ResetUserId(user_id);
  const bool reloaded = RefreshTokenDictionaryDataIfObsoleted();
  return changed || reloaded;
}

bool TokenDictionaryManager::RefreshTokenDictionaryDataIfObsoleted() {
  bool obsolete = false;
  for (const auto& [key, member] : token_dictionaries_) {
    // One outdated member is enough, since the set is rebuilt as a whole and not member by member.
    if (member.model->tag() == TaggedRefcountedPtr<DataModelInterface>::kOutdatedTag) {
      obsolete = true;
      break;
    }
  }
  if (!obsolete) return false;
  // Without a setting there is nothing to rebuild from, so the present members stay as they are.
  const std::string* setting = setting_client_.GetSetting(watched_type());
  if (setting == nullptr) {
    LOG(ERROR) << "Unable to get token dictionary data setting.";
    return false;
  }
  LoadFromSetting(*setting);
  return true;
}

// The type needs no check because the client watches a single one.
void TokenDictionaryManager::OnSettingChanged(proto::SettingType type, const std::string& value) {
  LoadFromSetting(value);
}

std::vector<const proto::TokenDictionaryMetaData*>
TokenDictionaryManager::GetTokenDictionaryMetaDatas() const {
  std::vector<const proto::TokenDictionaryMetaData*> metas;
  for (const auto& [key, member] : token_dictionaries_) {
    // The pointers come from the members and are not copied here, so they should be used before
    // the next reload.
    if (const proto::TokenDictionaryMetaData* meta = member.dict->GetTokenDictionaryMetaData()) {
      metas.push_back(meta);
    }
  }
  return metas;
}

void TokenDictionaryManager::ReleaseTokenDictionaries() {
  // Both maps go together: the options are keyed by the address of a dictionary, which must not be
  // looked up once the dictionary is released.
  token_dictionaries_.clear();
  iterator_options_.clear();
}

// On return `dict` is set only while `model` holds its reference. A model that is not a token
// dictionary is released at once, so callers need to test `dict` alone.
TokenDictionaryManager::Member TokenDictionaryManager::RefMember(const std::string& data_id) {
  Member member;
  member.model.reset(data_manager_->RefAndGetDataModel(data_id));
  if (member.model) member.dict = dynamic_cast<const TokenDictionaryInterface*>(member.model->get());
  if (member.dict == nullptr) member.model.reset();
  return member;
}

void TokenDictionaryManager::LoadFromSetting(const std::string& value) {
  // The old members go first, so a value that does not parse leaves the manager without any.
  ReleaseTokenDictionaries();
  proto::TokenDictionaryDataSetting setting;
  if (!setting.ParseFromString(value)) {
    LOG(ERROR) << "Unable to parse dictionary setting string.";
    return;
  }

  // Options are keyed by dictionary; their models stay referenced until the
  // members are in, so that no key outlives its dictionary.
  std::vector<Member> option_models;
  for (const proto::DictionaryIteratorOptions& options : setting.dictionary_iterator_options()) {
    Member member = RefMember(options.data_id());
    if (member.dict == nullptr) {
      LOG(ERROR) << "Unknown token dictionary data id (in dict iter options) : "
                 << options.data_id();
      continue;
    }
    // If a dictionary is listed twice, emplace keeps the options given first.
    iterator_options_.emplace(member.dict, GetDictionaryIteratorOptions(options));
    option_models.push_back(std::move(member));
  }

  int category = kUnloadedCategory;
  int language = -1;
  for (const std::string& data_id : setting.data_id()) {
    Member member = RefMember(data_id);
    if (member.dict == nullptr) {
      LOG(ERROR) << "Unknown token dictionary data id : " << data_id;
      continue;
    }
    // A second dictionary with a known (category, language) pair is not inserted, and its
    // reference ends with this iteration. It cannot disturb the common values either, as its pair
    // was already counted.
    const int c = member.dict->GetCategory();
    const int g = member.dict->GetLanguage();
    if (token_dictionaries_.empty()) {
      category = c;
      language = g;
    } else {
      // Members (2, 5) and (2, 9) give category 2 and language 26; adding (3, 5) turns the
      // category into -1. Once mixed, a value stays mixed, because a later member differs from the
      // marker too.
      if (category != c) category = kAnyCategory;
      if (language != g) language = kUnknownLanguage;
    }
    // The earlier id keeps a (category, language) key.
    token_dictionaries_.try_emplace({c, g}, std::move(member));
  }
  category_ = token_dictionaries_.empty() ? kUnloadedCategory : category;
  language_ = token_dictionaries_.empty() || language == -1 ? kUnknownLanguage : language;

  // Options of dictionaries that are no members would never be read.
  absl::erase_if(iterator_options_, [this](const auto& entry) {
    for (const auto& [key, member] : token_dictionaries_) {
      if (member.dict == entry.first) return false;
    }
    return true;
  });

  if (token_dictionaries_.empty()) return;
  // The first member is the first in key order, not in setting order. Its answer stands for the
  // whole manager, and a member that disagrees is logged but stays loaded.
  auto first = token_dictionaries_.begin();
  token_string_reversed_ = first->second.dict->IsTokenStringReversed();
  for (auto it = std::next(first); it != token_dictionaries_.end(); ++it) {
    if (it->second.dict->IsTokenStringReversed() != token_string_reversed_) {
      LOG(ERROR) << "All underlying token dictionaries must have the same"
                 << " IsUsingReversedToken setting.";
    }
  }
}

const TokenDictionaryInterface* TokenDictionaryManager::FindMember(const TokenValue& value) const {
  const uint64_t id = value.token_id();
  const int category = token_utils::GetCategory(id);
  // Character and unknown tokens belong to no one language.
  if (token_utils::IsCharacterToken(id) || token_utils::IsUnknown(id)) {
    // Finds the lowest language from 0 up in the category. With keys (1, 4), (2, 5) and (2, 9),
    // category 2 gives (2, 5); category 3 reaches the end and gives null. The category test is
    // needed because lower_bound may land on a later category.
    auto it = token_dictionaries_.lower_bound({category, 0});
    if (it == token_dictionaries_.end() || it->first.first != category) return nullptr;
    return it->second.dict;
  }
  // Ordinary tokens need an exact match, so the value must carry the language of the member it
  // came from.
  auto it = token_dictionaries_.find({category, value.language()});
  return it == token_dictionaries_.end() ? nullptr : it->second.dict;
}

bool TokenDictionaryManager::UpdateEncodedString(TokenValue* value) const {
  // `value` must not be null, as it is read here to find the member.
  const TokenDictionaryInterface* member = FindMember(*value);
  return member != nullptr && member->UpdateEncodedString(value);
}

bool TokenDictionaryManager::GetToken(const TokenValue& value, std::string* token) const {
  const TokenDictionaryInterface* member = FindMember(value);
  return member != nullptr && member->GetToken(value, token);
}

bool TokenDictionaryManager::GetTokenStringsFromEncodedString(
    int category, const std::string& encoded, int* position, std::vector<std::string>* tokens,
    std::vector<int>* languages) const {
  // These two markers name no single category, so no member could be chosen by them.
  if (category == kAnyCategory || category == kUnloadedCategory) return false;
  // Members decode what they can and leave the rest to the others; a pass
  // that moves the position on earns another pass.
  while (true) {
    // Members share the position and the output vectors, so each continues where the one before
    // stopped. If the first moves from 0 to 2 and the second from 2 to 5 without finishing, the
    // next pass starts at 5. A failed call rolls nothing back here.
    const int start = *position;
    for (const auto& [key, member] : token_dictionaries_) {
      if (member.dict->GetCategory() != category) continue;
      if (member.dict->GetTokenStringsFromEncodedString(category, encoded, position, tokens,
                                                        languages)) {
        return true;
      }
    }
    // Only forward progress earns a pass, so the loop always ends.
    if (*position <= start) return false;
  }
}

TokenDictionaryIterator* TokenDictionaryManager::GetIterator() const {
  std::vector<MemberIterator<TokenDictionaryIterator>> members;
  for (const auto& [key, member] : token_dictionaries_) {
    // Members that offer no iterator are left out, and the key goes along to filter the pushes.
    if (TokenDictionaryIterator* it = member.dict->GetIterator()) {
      members.push_back({it, key.first, key.second});
    }
  }
  // Null when there is nothing to merge, which the look-ups in token_dict_utils accept as a miss.
  if (members.empty()) return nullptr;
  return new MergedIterator(std::move(members));
}

TokenDictionaryBFSIterator* TokenDictionaryManager::GetBFSIterator() const {
  std::vector<MemberIterator<TokenDictionaryBFSIterator>> members;
  for (const auto& [key, member] : token_dictionaries_) {
    // The options are found by the dictionary's address, the same pointer they were stored under
    // at loading.
    auto options = iterator_options_.find(member.dict);
    TokenDictionaryBFSIterator* it = options == iterator_options_.end()
                                         ? member.dict->GetBFSIterator()
                                         : member.dict->GetBFSIterator(options->second);
    if (it != nullptr) members.push_back({it, key.first, key.second});
  }
  if (members.empty()) return nullptr;
  return new MergedBFSIterator(std::move(members));
}

}  // namespace i18n_input::engine::hmm
