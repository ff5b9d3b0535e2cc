/*
 * Keeps a process-wide registry from a group and a name to the function that creates that
 * component. Registration writes under an exclusive lock; look-ups copy the creator out under a
 * shared lock and call it after releasing it. The public forms differ in how they report failure:
 * CreateByName returns a status, while IsValidName and TryCreateByName log an empty registry and
 * otherwise just answer false or null.
 */
#include "nlp/common/nlp_component_registrar.h"

#include <atomic>
#include <cstdint>
#include <map>

#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/synchronization/mutex.h"
#include "base/sync/call_once.h"
#include "util/status/status_builder.h"

namespace nlp {
namespace {

using CreatorMap = std::map<std::string, NLPComponentCreator, std::less<>>;

// Created on first use, whatever the order of the start-up initialisers that
// register, and never destroyed.
CreatorMap& Creators() {
  static CreatorMap* const creators = new CreatorMap();
  return *creators;
}

std::atomic<uint32_t> init_module_once{0};
// A plain pointer set to null needs no start-up code, so a registration running before this file's
// own initialisers cannot have its mutex constructed over later. CreatorsLock creates the mutex on
// first use.
absl::Mutex* creators_lock = nullptr;

void InitModule() { creators_lock = new absl::Mutex(); }

absl::Mutex& CreatorsLock() {
  base::CallOnce(&init_module_once, InitModule);
  return *creators_lock;
}

std::string MakeKey(absl::string_view group, absl::string_view name) {
  return absl::StrCat(group, NLPComponentRegistrarImpl::kGroupSeparator, name);
}

// The creator of group::name, null when it is not registered. An empty
// registry means a build that linked no components at all.
absl::StatusOr<NLPComponentCreator> FindCreator(absl::string_view group,
                                                absl::string_view name) {
  const std::string key = MakeKey(group, name);
  absl::ReaderMutexLock lock(&CreatorsLock());
  const CreatorMap& creators = Creators();
  // An empty registry is an error, while an unknown name in a filled one is an OK status holding
  // null. Callers have to test both.
  if (creators.empty()) {
    return util::FailedPreconditionErrorBuilder()
           << "No NLP components ever registered when asking for " << key;
  }
  const auto it = creators.find(key);
  return it == creators.end() ? nullptr : it->second;
}

// FindCreator for the forms without a status: the error is logged.
NLPComponentCreator FindCreatorOrNull(absl::string_view group, absl::string_view name) {
  absl::StatusOr<NLPComponentCreator> creator = FindCreator(group, name);
  if (!creator.ok()) {
    LOG(ERROR) << creator.status().message();
    return nullptr;
  }
  return *creator;
}

}  // namespace

RegistrableNLPComponent::~RegistrableNLPComponent() = default;

void NLPComponentRegistrarImpl::RegisterComponent(const char* group, const char* name,
                                                  NLPComponentCreator creator) {
  VLOG(1) << "Registering NLPComponent '" << name << "' with group name '" << group << "'";
  absl::MutexLock lock(&CreatorsLock());
  // On a duplicate, emplace leaves the old creator in place, so the assignment below is what makes
  // the last registration win.
  const auto [it, inserted] = Creators().emplace(MakeKey(group, name), creator);
  if (!inserted) {
    LOG(ERROR) << "Duplicate NLPComponent '" << name << "' with group name '" << group << "'.";
    it->second = creator;
  }
}

bool NLPComponentRegistrarImpl::IsValidName(absl::string_view group, absl::string_view name) {
  return FindCreatorOrNull(group, name) != nullptr;
}

RegistrableNLPComponent* NLPComponentRegistrarImpl::TryCreateByName(absl::string_view group,
                                                                    absl::string_view name) {
  // A creator may thus use the registry itself without deadlocking.
  const NLPComponentCreator creator = FindCreatorOrNull(group, name);
  // Creators run outside the lock.
  return creator == nullptr ? nullptr : creator();
}

absl::StatusOr<std::unique_ptr<RegistrableNLPComponent>> NLPComponentRegistrarImpl::CreateByName(
    absl::string_view group, absl::string_view name) {
  absl::StatusOr<NLPComponentCreator> creator = FindCreator(group, name);
  if (!creator.ok()) return creator.status();
  if (*creator == nullptr) {
    // ListComponents takes the lock itself, which works because FindCreator has already released
    // it. It yields full keys, so the message shows group and name together.
    return util::NotFoundErrorBuilder()
           << "Failed to create " << group << " of type " << name << "; registered " << group
           << " members are: " << absl::StrJoin(ListComponents(group), ", ");
  }
  return std::unique_ptr<RegistrableNLPComponent>((*creator)());
}

std::vector<std::string> NLPComponentRegistrarImpl::ListComponents(absl::string_view group) {
  const std::string prefix = absl::StrCat(group, kGroupSeparator);
  std::vector<std::string> keys;
  absl::ReaderMutexLock lock(&CreatorsLock());
  const CreatorMap& creators = Creators();
  // Keys are sorted, so those of one group are adjacent and the scan stops at the first other key.
  // Ending the prefix with the separator keeps out a group whose name merely begins with this one.
  // An unknown group gives an empty list.
  for (auto it = creators.lower_bound(prefix);
       it != creators.end() && absl::StartsWith(it->first, prefix); ++it) {
    keys.push_back(it->first);
  }
  return keys;
}

}  // namespace nlp
