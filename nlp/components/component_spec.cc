/*
 * Takes a component-spec text apart and answers questions about it. Parse cuts off type and short
 * name, then splits the options into reserved ones, kept in a sorted map, and the component's own,
 * kept both as text and as a parsed list. ParseReservedOptions then derives the sequencing fields
 * from the map, so it has to run after the map and the names are filled. The worker, client and
 * service specs add predicates on top of that state, and each Create turns a stored parse error
 * into a returned status.
 */
#include "nlp/components/component_spec.h"

#include <utility>
#include <vector>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "strings/numbers/numbers.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace nlp {
namespace {

// Each suffix makes one service-name key: service_name, service_name1 ...
constexpr absl::string_view kServiceSuffixes[] = {"", "1", "2", "3", "4", "5"};

// Shared by the Create functions. The constructor can't return an error, so its status() is
// checked here before the spec is handed out.
template <typename Spec>
absl::StatusOr<Spec> CreateSpec(absl::string_view text) {
  Spec spec(text);
  if (!spec.status().ok()) return spec.status();
  return spec;
}

}  // namespace

const absl::flat_hash_set<std::string>& ComponentBaseSpec::ReservedKeys() {
  // Never deleted, so specs parsed while static objects are being destroyed can still use the set.
  static const auto* const keys = new absl::flat_hash_set<std::string>{
      kTarnUser,     kCell,          kClientName,   kJobname,      kIsFinalItinerary,
      kIsSequential, kIteration,     kItinerary,    kServiceId,    kServiceName,
      kServiceName1, kServiceName2,  kServiceName3, kServiceName4, kServiceName5};
  return *keys;
}

ComponentBaseSpec::ComponentBaseSpec(absl::string_view spec) {
  absl::Status status = Parse(spec);
  // The status is kept in a local because the reset to an empty spec also overwrites status_.
  if (!status.ok()) {
    *this = ComponentBaseSpec();
    status_ = std::move(status);
  }
}

absl::StatusOr<ComponentBaseSpec> ComponentBaseSpec::Create(absl::string_view spec) {
  return CreateSpec<ComponentBaseSpec>(spec);
}

// The slash is looked for only before the first colon, so one inside an option value does no harm.
// "T:p=a/b" gives name and short name "T" and id "T/T"; "A/" falls back to short name "A" in the
// same way.
absl::Status ComponentBaseSpec::Parse(absl::string_view spec) {
  const size_t colon = spec.find(':');
  const absl::string_view head = spec.substr(0, colon);
  const absl::string_view options =
      colon == absl::string_view::npos ? absl::string_view() : spec.substr(colon + 1);
  const size_t slash = head.find('/');
  name_ = std::string(head.substr(0, slash));
  const absl::string_view short_part =
      slash == absl::string_view::npos ? absl::string_view() : head.substr(slash + 1);
  short_name_ = short_part.empty() ? name_ : std::string(short_part);
  id_ = name_.empty() && short_name_.empty() ? std::string()
                                             : absl::StrCat(name_, "/", short_name_);

  // The same text is filtered twice with opposite sets: here only reserved keys are kept, further
  // down they are dropped.
  ASSIGN_OR_RETURN(const std::string reserved_text,
                   ComponentUtilities::ReduceOptionsString(options, ':', ReservedKeys(), {}));
  ASSIGN_OR_RETURN(ComponentOptionList reserved,
                   ComponentUtilities::ParseOptions(reserved_text, ':'));
  // Should a reserved key occur twice in the list, the later value replaces the earlier one.
  for (auto& [key, value] : reserved) reserved_values_[key] = std::move(value);

  ASSIGN_OR_RETURN(options_,
                   ComponentUtilities::ReduceOptionsString(options, ':', {}, ReservedKeys()));
  // Parsed from options_ so that GetValue and GetOptions agree; code that changes one has to renew
  // the other.
  ASSIGN_OR_RETURN(parsed_options_, ComponentUtilities::ParseOptions(options_, ':'));
  return ParseReservedOptions();
}

std::string ComponentBaseSpec::GetSpec() const {
  std::string out = id_;
  if (!options_.empty()) absl::StrAppend(&out, ":", options_);
  for (const auto& [key, value] : reserved_values_) {
    absl::StrAppend(&out, ":", key);
    // A reserved option without a value is written as the bare key.
    if (value.empty()) continue;
    // An itinerary such as A:B contains the option separator. Without the quotes it would be read
    // back as two options.
    if (ComponentUtilities::NeedsEscaping(value, ':')) {
      absl::StrAppend(&out, "=\"", value, "\"");
    } else {
      absl::StrAppend(&out, "=", value);
    }
  }
  return out;
}

std::string ComponentBaseSpec::GetValue(absl::string_view key) const {
  for (const auto& [k, v] : parsed_options_) {
    if (k == key) return v;
  }
  return std::string();
}

bool ComponentBaseSpec::HasValue(absl::string_view key) const {
  for (const auto& [k, v] : parsed_options_) {
    if (k == key) return true;
  }
  return false;
}

std::string ComponentBaseSpec::GetReservedValue(absl::string_view key) const {
  const auto it = reserved_values_.find(std::string(key));
  return it == reserved_values_.end() ? std::string() : it->second;
}

bool ComponentBaseSpec::HasReservedValue(absl::string_view key) const {
  return reserved_values_.contains(std::string(key));
}

void ComponentBaseSpec::SetReservedValue(const std::string& key, std::string value) {
  reserved_values_[key] = std::move(value);
}

// Reserved keys are looked up in the map and the others in the options text. A spec that failed to
// parse is not edited; its stored error is returned.
absl::Status ComponentBaseSpec::ReplaceValues(
    const absl::flat_hash_map<std::string, std::string>& values) {
  if (!status_.ok()) return status_;
  // Changes go to a copy that replaces this spec only when all succeeded.
  ComponentBaseSpec next(*this);
  for (const auto& [key, value] : values) {
    const auto it = next.reserved_values_.find(key);
    if (it != next.reserved_values_.end()) it->second = value;
  }
  ASSIGN_OR_RETURN(next.options_,
                   ComponentUtilities::SetValuesInOptionsString(options_, ':', values));
  ASSIGN_OR_RETURN(next.parsed_options_, ComponentUtilities::ParseOptions(next.options_, ':'));
  // Derives the fields from the new values while they are still in the copy, so an unreadable
  // iteration is reported before this spec is touched.
  RETURN_IF_ERROR(next.ParseReservedOptions());
  static_cast<ComponentBaseSpec&>(*this) = std::move(next);
  return absl::OkStatus();
}

absl::Status ComponentBaseSpec::ReplaceValue(absl::string_view key, absl::string_view value) {
  return ReplaceValues({{std::string(key), std::string(value)}});
}

absl::Status ComponentBaseSpec::ParseReservedOptions() {
  // The iteration is read first: a failure leaves every field unchanged.
  const std::string iteration = GetReservedValue(kIteration);
  if (!iteration.empty()) {
    int32_t value = 0;
    if (!absl::SimpleAtoi(iteration, &value)) {
      return util::InvalidArgumentErrorBuilder()
             << "Could not parse iteration '" << iteration << "' in spec " << GetSpec();
    }
    iteration_ = value;
  }
  if (HasReservedValue(kItinerary)) {
    int32_t index = 0;
    // StrSplit takes over the temporary string, so the views stay valid during the loop. Empty
    // entries are skipped and get no index.
    for (absl::string_view entry :
         absl::StrSplit(GetReservedValue(kItinerary), ':', absl::SkipEmpty())) {
      // An entry may name the component by type, short name or id. For component A the itinerary
      // A:B:A gives start 0 and end 2.
      if (entry == name_ || entry == short_name_ || entry == id_) {
        if (itinerary_start_ < 0) itinerary_start_ = index;
        itinerary_end_ = index;
      }
      ++index;
    }
  }
  if (HasReservedValue(kIsFinalItinerary)) {
    // The default of true is for a key given without a readable value, so the bare option switches
    // the flag on.
    is_final_itinerary_ =
        TOLVAx_strings::ParseLeadingBoolValue(GetReservedValue(kIsFinalItinerary), true);
  }
  if (HasReservedValue(kIsSequential)) {
    is_sequential_ = TOLVAx_strings::ParseLeadingBoolValue(GetReservedValue(kIsSequential), true);
  }
  return absl::OkStatus();
}

// ---- Worker ----------------------------------------------------------------------

absl::StatusOr<ComponentWorkerSpec> ComponentWorkerSpec::Create(absl::string_view spec) {
  return CreateSpec<ComponentWorkerSpec>(spec);
}

// Without a matching itinerary entry the start is -1, which the default iteration 0 does not
// equal.
bool ComponentWorkerSpec::IsStartCondition() const {
  return is_sequential_given() && iteration() == itinerary_start();
}

bool ComponentWorkerSpec::IsEndCondition() const {
  return is_sequential_given() && iteration() == itinerary_end();
}

bool ComponentWorkerSpec::IsFinalIteration() const {
  if (!is_sequential_given()) return false;
  // Only the number of entries may be used: the string these views point into is gone after this
  // statement.
  const std::vector<absl::string_view> entries =
      absl::StrSplit(GetReservedValue(kItinerary), ':', absl::SkipEmpty());
  // Iteration 2 of A:B:C is the final one, as 3 == 2 + 1. The 64-bit type keeps the addition from
  // overflowing at the largest iteration. An empty itinerary has 0 entries and iteration 0 needs
  // 1, so the result is false.
  return static_cast<int64_t>(entries.size()) == static_cast<int64_t>(iteration()) + 1;
}

// ---- Client ----------------------------------------------------------------------

ComponentClientSpec::ComponentClientSpec(absl::string_view spec) : ComponentBaseSpec(spec) {
  if (!status().ok()) return;
  // One real name under any of the six keys is enough to leave the spec as given. If all are empty
  // or "NONE", service_name is set to "NONE", so GetServiceNames returns exactly that one name.
  for (absl::string_view suffix : kServiceSuffixes) {
    const std::string name = GetReservedValue(absl::StrCat(kServiceName, suffix));
    if (!name.empty() && name != kServiceNone) return;
  }
  SetReservedValue(kServiceName, kServiceNone);
}

absl::StatusOr<ComponentClientSpec> ComponentClientSpec::Create(absl::string_view spec) {
  return CreateSpec<ComponentClientSpec>(spec);
}

std::set<std::string> ComponentClientSpec::GetServiceNames() const {
  std::set<std::string> names;
  for (absl::string_view suffix : kServiceSuffixes) {
    std::string name = GetReservedValue(absl::StrCat(kServiceName, suffix));
    if (!name.empty()) names.insert(std::move(name));
  }
  return names;
}

bool ComponentClientSpec::IsStartCondition() const {
  // Compares text, so a missing iteration does not count as 0 here, unlike in the worker's
  // iteration() field.
  return is_sequential_given() && GetReservedValue(kIteration) == "0";
}

// ---- Service ---------------------------------------------------------------------

absl::StatusOr<ComponentServiceSpec> ComponentServiceSpec::Create(absl::string_view spec) {
  return CreateSpec<ComponentServiceSpec>(spec);
}

}  // namespace nlp
