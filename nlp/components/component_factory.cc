/*
 * Holds the parts of the factories that do not depend on the interface type: splitting a spec,
 * matching a type name against the registrar, counting shared components and wording the failures.
 * Shared components live in two process-wide maps, one from full name to component and one from
 * component to reference count. An entry enters and leaves both maps within one hold of
 * create_shared_lock_, so a component found in one is also in the other. The count is one after
 * the first request, and the component is deleted when it returns to zero.
 */
#include "nlp/components/component_factory.h"

#include <cstdint>
#include <map>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "nlp/components/component_utilities.h"
#include "strings/encoding/ascii_case.h"
#include "util/status/status_builder.h"

namespace nlp {
namespace {

// Full name to shared component, and each shared component's references.
// Made on first use and never destroyed: components may be released by
// other static destructors.
std::map<std::string, RegistrableNLPComponent*>& SpecToPointerMap() {
  static auto* const map = new std::map<std::string, RegistrableNLPComponent*>();
  return *map;
}
std::map<RegistrableNLPComponent*, int32_t>& PointerToCountMap() {
  static auto* const map = new std::map<RegistrableNLPComponent*, int32_t>();
  return *map;
}

}  // namespace

// Constant-initialised, so static constructors in other files can already lock it.
ABSL_CONST_INIT absl::Mutex NLPComponentFactoryImpl::create_shared_lock_(absl::kConstInit);

std::string NLPComponentFactoryImpl::SpecForMessages(absl::string_view spec) {
  absl::StatusOr<std::string> escaped = ComponentUtilities::BinEscapedSpec(spec);
  // When BinEscapedSpec fails, the spec is cut to 200 bytes before escaping; the escaped text can
  // be up to four times as long.
  return escaped.ok() ? *std::move(escaped) : absl::CEscape(spec.substr(0, 200));
}

bool NLPComponentFactoryImpl::ParseSpec(absl::string_view spec, std::string* type,
                                        std::string* options) {
  CHECK(type != nullptr) << "type != nullptr";
  CHECK(options != nullptr) << "options != nullptr";
  // Splits at the first colon only: Type:x=1:y=2 gives Type and x=1:y=2. For :x=1 the outputs are
  // still written, with an empty type, and the result is false.
  const size_t colon = spec.find(':');
  if (colon == absl::string_view::npos) {
    *type = std::string(spec);
    options->clear();
  } else {
    *type = std::string(spec.substr(0, colon));
    *options = std::string(spec.substr(colon + 1));
  }
  return !type->empty();
}

bool NLPComponentFactoryImpl::FindValidTypeImpl(absl::string_view group, absl::string_view type,
                                                absl::string_view suffix, std::string* valid_type) {
  const std::string with_suffix = absl::StrCat(type, suffix);
  const std::string candidates[] = {
      std::string(type),
      with_suffix,
      TOLVAx_strings::MakeAsciiTitlecase(with_suffix, ""),
      absl::StrCat(absl::AsciiStrToUpper(type), suffix),
  };
  // Order decides: the name exactly as given wins over the derived ones. For type pos and suffix
  // Tagger the second candidate is posTagger and the last POSTagger. When none matches, valid_type
  // keeps its old value.
  for (const std::string& candidate : candidates) {
    if (NLPComponentRegistrarImpl::IsValidName(group, candidate)) {
      if (valid_type != nullptr) *valid_type = candidate;
      return true;
    }
  }
  LOG(WARNING) << "Couldn't match type " << type << " in group " << group
               << " (should compile components with 'alwayslink = 1')."
               << " Available types: "
               << absl::StrJoin(NLPComponentRegistrarImpl::ListComponents(group), ",");
  return false;
}

std::string NLPComponentFactoryImpl::FullName(absl::string_view group, absl::string_view name,
                                              absl::string_view options) {
  // Options count as plain text: x=1:y=2 and y=2:x=1 make two shared components.
  return absl::StrCat(group, "::", name, ":", options);
}

RegistrableNLPComponent* NLPComponentFactoryImpl::CreateSharedNoInitializeImpl(
    absl::string_view group, absl::string_view name, absl::string_view options, bool* is_new) {
  CHECK(is_new != nullptr) << "is_new != nullptr";
  create_shared_lock_.AssertHeld();
  const std::string full_name = FullName(group, name, options);
  std::map<std::string, RegistrableNLPComponent*>& specs = SpecToPointerMap();
  RegistrableNLPComponent* component = nullptr;
  const auto found = specs.find(full_name);
  if (found == specs.end()) {
    component = NLPComponentRegistrarImpl::TryCreateByName(group, name);
    *is_new = component != nullptr;
    if (component == nullptr) return nullptr;
    // Stored before it is initialised, so the caller must keep the lock until Initialize returns
    // and release the component if that fails.
    specs.emplace(full_name, component);
  } else {
    *is_new = false;
    component = found->second;
    if (component == nullptr) return nullptr;
  }
  // A missing count starts from zero, so the first request makes it 1 and the next 2.
  ++PointerToCountMap()[component];
  return component;
}

bool NLPComponentFactoryImpl::ReleaseSharedImpl(RegistrableNLPComponent* component) {
  absl::MutexLock lock(&create_shared_lock_);
  return ReleaseSharedLocked(component);
}

// For callers that already hold the lock, such as CreateShared after a failed initialisation.
// absl::Mutex is not reentrant, so ReleaseSharedImpl would deadlock there.
bool NLPComponentFactoryImpl::ReleaseSharedLocked(RegistrableNLPComponent* component) {
  create_shared_lock_.AssertHeld();
  std::map<RegistrableNLPComponent*, int32_t>& counts = PointerToCountMap();
  // Looked up by address without touching the object, so null or an unknown pointer just gives
  // false.
  const auto counted = counts.find(component);
  if (counted == counts.end()) {
    LOG(ERROR) << "Trying to delete non-shared component";
    return false;
  }
  CHECK_GT(counted->second, 0) << "Shared component should have been deleted in a previous call";
  if (--counted->second > 0) return true;

  std::map<std::string, RegistrableNLPComponent*>& specs = SpecToPointerMap();
  auto named = specs.begin();
  while (named != specs.end() && named->second != component) ++named;
  CHECK(named != specs.end()) << "Component in PointerToCountMap but not in SpecToPointerMap";
  LOG(INFO) << "Delete shared component " << named->first;
  specs.erase(named);
  counts.erase(counted);
  // Runs under the lock, so a component's destructor must not release another shared component
  // through ReleaseSharedImpl.
  delete component;
  return true;
}

absl::Status NLPComponentFactoryImpl::UnknownTypeError(absl::string_view group,
                                                       absl::string_view spec) {
  return util::InvalidArgumentErrorBuilder()
         << "Failed to create " << group << " with spec '" << SpecForMessages(spec)
         << "' Available components are '"
         << absl::StrJoin(NLPComponentRegistrarImpl::ListComponents(group), ", ") << "'";
}

absl::Status NLPComponentFactoryImpl::DoubleInsertionError(absl::string_view group,
                                                           absl::string_view spec) {
  return util::AlreadyExistsErrorBuilder()
         << "Double insertion of " << group << " '" << SpecForMessages(spec) << "'";
}

namespace {

// GetShortNames() = ["a", "b"], each name C-escaped.
std::string ShortNamesForMessages(const std::set<std::string>& short_names) {
  std::string names;
  for (const std::string& name : short_names) {
    // Testing names for emptiness finds the first item even when a short name is itself empty,
    // since its quotes are already appended.
    absl::StrAppend(&names, names.empty() ? "" : ", ", "\"", absl::CEscape(name), "\"");
  }
  return absl::StrCat("GetShortNames() = [", names, "]");
}

}  // namespace

// The names come in as an argument because RegisterComponent already holds the factory's lock,
// which GetShortNames would take again.
absl::Status NLPComponentFactoryImpl::DoubleShortNameError(
    absl::string_view group, absl::string_view spec, absl::string_view short_name,
    const std::set<std::string>& short_names) {
  return util::AlreadyExistsErrorBuilder()
         << "Double insertion of " << group << " '" << SpecForMessages(spec) << "' and short name '"
         << short_name << "'. Short names must be unique. "
         << "Check if you have used the short name '" << short_name << "' twice "
         << "in your list of component specs. Existing short names: "
         << ShortNamesForMessages(short_names);
}

absl::Status NLPComponentFactoryImpl::MissingComponentError(
    absl::string_view group, absl::string_view key, const std::set<std::string>& short_names) {
  return util::NotFoundErrorBuilder()
         << "Unable to get " << group << " " << "for spec: '" << SpecForMessages(key) << "' "
         << "Existing short names: '" << ShortNamesForMessages(short_names) << "'.";
}

// CreateComponent drops the status and returns null after this call, so the log keeps the reason.
void NLPComponentFactoryImpl::LogCreationFailure(const absl::Status& status) {
  LOG(ERROR) << "Component creation failed: " << status;
}

}  // namespace nlp
