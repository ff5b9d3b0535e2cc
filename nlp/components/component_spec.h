// Spec objects: a component-spec text taken apart into type, short name and
// id, with the reserved options that steer the framework (sequencing,
// services) kept apart from the options the component itself reads.
//
//   ASSIGN_OR_RETURN(ComponentWorkerSpec spec,
//                    ComponentWorkerSpec::Create("A/a:is_sequential:x=1"));
//   spec.GetShortName();   // "a"
//   spec.GetOptions();     // "x=1"
//   spec.GetSpec();        // "A/a:x=1:is_sequential"
//
// Create reports malformed text (from a package, say) as a status. The
// constructors never fail loudly: a malformed text gives an empty spec whose
// status() tells why, so no half-parsed spec is ever used.
#ifndef TOLVA_NLP_COMPONENTS_COMPONENT_SPEC_H_
#define TOLVA_NLP_COMPONENTS_COMPONENT_SPEC_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "nlp/components/component_utilities.h"

namespace nlp {

class ComponentBaseSpec {
 public:
  // The reserved option keys.
  static constexpr char kTarnUser[] = "tarnuser";
  static constexpr char kCell[] = "cell";
  static constexpr char kClientName[] = "client_name";
  static constexpr char kJobname[] = "jobname";
  static constexpr char kIsFinalItinerary[] = "is_final_itinerary";
  static constexpr char kIsSequential[] = "is_sequential";
  static constexpr char kIteration[] = "iteration";
  static constexpr char kItinerary[] = "itinerary";
  static constexpr char kServiceId[] = "service_id";
  static constexpr char kServiceName[] = "service_name";
  static constexpr char kServiceName1[] = "service_name1";
  static constexpr char kServiceName2[] = "service_name2";
  static constexpr char kServiceName3[] = "service_name3";
  static constexpr char kServiceName4[] = "service_name4";
  static constexpr char kServiceName5[] = "service_name5";

  // The 15 keys above; built on first use, so specs parsed by other static
  // initialisers see it complete.
  static const absl::flat_hash_set<std::string>& ReservedKeys();

  explicit ComponentBaseSpec(absl::string_view spec);
  static absl::StatusOr<ComponentBaseSpec> Create(absl::string_view spec);

  ComponentBaseSpec(const ComponentBaseSpec&) = default;
  ComponentBaseSpec& operator=(const ComponentBaseSpec&) = default;
  ComponentBaseSpec(ComponentBaseSpec&&) = default;
  ComponentBaseSpec& operator=(ComponentBaseSpec&&) = default;

  // OK unless the text given to the constructor was malformed; the spec is
  // then empty.
  const absl::Status& status() const { return status_; }

  // The normalised text: id, the component's options, then the reserved
  // options sorted by key ("A/a:is_sequential:x=1" gives
  // "A/a:x=1:is_sequential", "T" gives "T/T").
  std::string GetSpec() const;
  std::string GetName() const { return name_; }
  std::string GetShortName() const { return short_name_; }
  std::string GetId() const { return id_; }
  // The options without the reserved ones.
  std::string GetOptions() const { return options_; }

  // The first non-reserved option with `key`, or "".
  std::string GetValue(absl::string_view key) const;
  bool HasValue(absl::string_view key) const;
  // A reserved option's decoded value, or "".
  std::string GetReservedValue(absl::string_view key) const;
  // Whether the reserved option was given, also without a value.
  bool HasReservedValue(absl::string_view key) const;

  // Sets the values of options and reserved options that are present; keys
  // that are absent are not added. On failure (an unreadable iteration, say)
  // the spec is unchanged.
  absl::Status ReplaceValues(const absl::flat_hash_map<std::string, std::string>& values);
  absl::Status ReplaceValue(absl::string_view key, absl::string_view value);

  // Derives the sequencing fields from the reserved options; absent keys
  // leave their fields as they are.
  absl::Status ParseReservedOptions();

  int32_t iteration() const { return iteration_; }
  // First and last index of this component in the itinerary; -1 when absent.
  int32_t itinerary_start() const { return itinerary_start_; }
  int32_t itinerary_end() const { return itinerary_end_; }

 protected:
  bool is_sequential() const { return is_sequential_; }
  bool is_final_itinerary() const { return is_final_itinerary_; }
  bool is_sequential_given() const { return HasReservedValue(kIsSequential); }
  // Sets a reserved option directly, for specs that fill in a default.
  void SetReservedValue(const std::string& key, std::string value);

 private:
  ComponentBaseSpec() = default;
  absl::Status Parse(absl::string_view spec);

  absl::Status status_;
  std::string name_;
  std::string short_name_;
  std::string id_;
  std::string options_;
  ComponentOptionList parsed_options_;
  std::map<std::string, std::string> reserved_values_;
  int32_t iteration_ = 0;
  int32_t itinerary_start_ = -1;
  int32_t itinerary_end_ = -1;
  bool is_sequential_ = false;
  bool is_final_itinerary_ = false;
};

// The spec of a processing component.
class ComponentWorkerSpec : public ComponentBaseSpec {
 public:
  explicit ComponentWorkerSpec(absl::string_view spec) : ComponentBaseSpec(spec) {}
  static absl::StatusOr<ComponentWorkerSpec> Create(absl::string_view spec);

  bool IsSequentialComponent() const { return is_sequential(); }
  // The predicates below test that "is_sequential" was given, whatever its
  // value.
  bool IsStartCondition() const;
  bool IsEndCondition() const;
  // The itinerary has iteration + 1 entries.
  bool IsFinalIteration() const;
  bool IsFinalItinerary() const { return is_final_itinerary(); }
};

// The spec of a client component; a client that names no service talks to
// the service kServiceNone.
class ComponentClientSpec : public ComponentBaseSpec {
 public:
  static constexpr char kServiceNone[] = "NONE";

  explicit ComponentClientSpec(absl::string_view spec);
  static absl::StatusOr<ComponentClientSpec> Create(absl::string_view spec);

  // The non-empty values of service_name and service_name1 to 5.
  std::set<std::string> GetServiceNames() const;
  bool IsSequentialClient() const { return is_sequential_given(); }
  // Sequential and the iteration is the text "0".
  bool IsStartCondition() const;
};

// The spec of a service component.
class ComponentServiceSpec : public ComponentBaseSpec {
 public:
  explicit ComponentServiceSpec(absl::string_view spec) : ComponentBaseSpec(spec) {}
  static absl::StatusOr<ComponentServiceSpec> Create(absl::string_view spec);

  bool IsSequentialService() const { return is_sequential_given(); }
};

}  // namespace nlp

#endif  // TOLVA_NLP_COMPONENTS_COMPONENT_SPEC_H_
