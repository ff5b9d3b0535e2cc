// Component-spec text as packages carry it: option lists, spec lists, todo
// lists and spec objects. Every call answers a status; a parsed spec's
// normalised text parses to the same spec, and options (without quotes)
// written back by the editing helpers parse to the same items.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "absl/strings/string_view.h"
#include "nlp/components/component_spec.h"
#include "nlp/components/component_utilities.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using nlp::ComponentOptionList;
using nlp::ComponentUtilities;

void Options(absl::string_view text, char separator) {
  absl::StatusOr<ComponentOptionList> options = ComponentUtilities::ParseOptions(text, separator);
  if (!options.ok()) return;
  (void)ComponentUtilities::ReplaceStringsInValues(text, separator, {{"a", "bb"}, {"x", ""}});
  // The writers quote a raw value that needs it without doubling the quotes
  // already in it (as documented), so only quote-free texts round trip.
  if (absl::StrContains(text, '"')) return;
  absl::StatusOr<std::string> kept =
      ComponentUtilities::ReduceOptionsString(text, separator, {}, {});
  FUZZ_CHECK(kept.ok()) << "parsed options cannot be reduced: " << kept.status();
  absl::StatusOr<ComponentOptionList> again = ComponentUtilities::ParseOptions(*kept, separator);
  FUZZ_CHECK(again.ok() && *again == *options) << "reduced to: " << *kept;
  if (options->empty()) return;
  const std::string& key = options->front().first;
  absl::StatusOr<std::string> set =
      ComponentUtilities::SetValuesInOptionsString(text, separator, {{key, "fuzz"}});
  FUZZ_CHECK(set.ok()) << set.status();
  absl::StatusOr<ComponentOptionList> changed = ComponentUtilities::ParseOptions(*set, separator);
  FUZZ_CHECK(changed.ok() && changed->size() == options->size()) << "set to: " << *set;
  for (size_t i = 0; i < changed->size(); ++i) {
    FUZZ_CHECK((*changed)[i].first == (*options)[i].first);
    FUZZ_CHECK((*changed)[i].second == ((*options)[i].first == key ? "fuzz" : (*options)[i].second))
        << "set to: " << *set;
  }
  ComponentUtilities::FindOptionValue(key, *options, key);
}

template <typename Spec>
void SpecObject(absl::string_view text) {
  absl::StatusOr<Spec> spec = Spec::Create(text);
  Spec constructed(text);
  FUZZ_CHECK(constructed.status().ok() == spec.ok());
  if (!spec.ok()) return;
  const std::string normal = spec->GetSpec();
  spec->GetValue("x");
  spec->GetReservedValue(Spec::kIteration);
  Spec changed = *spec;
  if (changed.ReplaceValue(Spec::kIteration, "1").ok()) (void)changed.ParseReservedOptions();
  (void)changed.ReplaceValues({{"x", "y"}, {Spec::kItinerary, "0-2"}});
  // As for option lists: the normal text requotes values that hold quotes.
  if (absl::StrContains(text, '"')) return;
  absl::StatusOr<Spec> again = Spec::Create(normal);
  FUZZ_CHECK(again.ok()) << "its own text is refused: " << normal << " " << again.status();
  FUZZ_CHECK(again->GetSpec() == normal) << normal << " became " << again->GetSpec();
  FUZZ_CHECK(again->GetId() == spec->GetId() && again->GetOptions() == spec->GetOptions());
}

}  // namespace

TOLVA_FUZZ_TARGET(component_spec_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::string_view text(reinterpret_cast<const char*>(data), size);

  Options(text, ':');
  Options(text, ',');
  ComponentUtilities::GetComponentName(text, ':');
  (void)ComponentUtilities::GetComponentShortName(text, ':');
  ComponentUtilities::GetComponentId(text, ':');
  ComponentUtilities::GetComponentOptions(text, ':');
  (void)ComponentUtilities::BinEscapedSpec(text);
  (void)ComponentUtilities::GetVariables(text);
  (void)ComponentUtilities::HasVariables(text);
  ComponentUtilities::NeedsEscaping(text, ':');
  ComponentUtilities::SplitEscapedStringUsing(text, ":,", true, true, true);
  std::vector<std::string> arguments;
  (void)ComponentUtilities::SplitArguments(text, ',', &arguments);

  // A spec list, and a todo list after the first newline.
  const size_t cut = text.find('\n');
  const absl::string_view list = text.substr(0, cut);
  const absl::string_view todo = cut == absl::string_view::npos ? "" : text.substr(cut + 1);
  absl::StatusOr<std::set<std::string>> specs = ComponentUtilities::GetComponentSpecs(list);
  std::vector<std::string> in_order;
  (void)ComponentUtilities::GetComponentListFromString(list, &in_order);
  if (specs.ok()) {
    ComponentUtilities::HasValidComponentSpecs(*specs, todo);
    std::set<std::string> merged;
    (void)ComponentUtilities::MergeComponentSets(*specs, {"A/a:x=1"}, &merged);
  }
  (void)ComponentUtilities::GetOverrideTodo(todo, list);
  (void)ComponentUtilities::ReduceComponentList(list, todo);

  SpecObject<nlp::ComponentBaseSpec>(text);
  SpecObject<nlp::ComponentWorkerSpec>(text);
  SpecObject<nlp::ComponentClientSpec>(text);
  SpecObject<nlp::ComponentServiceSpec>(text);
  return 0;
}
