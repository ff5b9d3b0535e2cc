// The sweeps of ExportedVariableList that choose variables (all, by name, by
// base name, by expression) and the print and extract operations that pair
// one of them with a format.
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/flags/flag.h"
#include "absl/strings/string_view.h"
#include "iobuffer/iobuffer.h"
#include "iobuffer/message_stream.h"
#include "re2/re2.h"
#include "stats/io/ev_keyvalue.pb.h"
#include "stats/io/expvar.pb.h"
#include "stats/io/expvar_format.h"
#include "stats/io/exported_variable.h"
#include "webutil/html/html.h"

namespace {

using expvar::internal::GlobalState;

// A requested name that acts as a switch. It travels through the sweeps like any other name, and
// if it is still unanswered at the end, no missing name is reported.
constexpr char kIgnoreMissing[] = "ignore_missing_vars";

// The key of a requested name: labels in braces go to the end unless the
// name already ends with its first '}'.
std::string RequestedKey(absl::string_view name) {
  const size_t close = name.find('}');
  // "x{b=2}_total" becomes "x_total{b=2}", while "x{b=2}" is returned as it is. A '{' without any
  // '}' also goes to CanonicalizeName, because npos differs from the last index.
  if (name.find('{') == absl::string_view::npos || close == name.size() - 1) {
    return std::string(name);
  }
  return ExportedVariableList::CanonicalizeName(name);
}

// A variable's name without its labels, from the canonical form.
std::string BaseKey(const std::string& name) {
  if (name.find('{') == std::string::npos) return name;
  // Text after the closing brace belongs to the base name, so cutting the raw name at '{' would
  // lose it: "x{a=1}_y" is first turned into "x_y{a=1}" and then cut to "x_y".
  std::string canonical = ExportedVariableList::CanonicalizeName(name);
  return canonical.substr(0, canonical.find('{'));
}

// Reports the names of `missing` (request order, once each) still in `left`.
void ReportMissing(const std::vector<absl::string_view>& missing,
                   absl::flat_hash_set<std::string>* left, ExpVarFormatter* formatter) {
  for (absl::string_view name : missing) {
    auto it = left->find(name);
    if (it == left->end()) continue;
    // The formatter gets a reference to the element in the set, so the erase has to come after the
    // call. The erase also makes a repeated name report once.
    formatter->AddNotFound(*it);
    left->erase(it);
  }
}

}  // namespace

// Leaves Finalize to the caller, because only some of the formats used with it need a closing
// step.
void ExportedVariableList::SweepAllVariables(ExpVarFormatter* formatter) {
  GlobalState* state = GlobalState::Get();
  state->SweepExportedVariableList(formatter);
  expvar::ListProto list;
  state->SweepAllExporterCallback(&list);
  formatter->AddListProto(list);
}

// Asks the sources in turn: registered variables, then selective exporters, then plain exporters
// that have no selective alternative. The exporters are matched by canonical name. Returns true
// only when no requested name is left unanswered, and leaves Finalize to the caller.
bool ExportedVariableList::SweepSelectedVariables(ExpVarFormatter* formatter,
                                                  const std::vector<absl::string_view>& names) {
  // A variable named explicitly is shown even when hidden.
  formatter->set_include_hidden(true);
  std::vector<std::string> keys;
  keys.reserve(names.size());
  for (absl::string_view name : names) keys.push_back(RequestedKey(name));
  // The views point into the strings of keys, so they are made only after keys is complete, and
  // keys has to outlive them.
  const std::vector<absl::string_view> requested(keys.begin(), keys.end());

  GlobalState* state = GlobalState::Get();
  const bool all = absl::GetFlag(FLAGS_output_all_variables_with_same_name);
  std::vector<absl::string_view> missing;
  state->SweepExportedVariableListNames(formatter, requested, all, &missing);
  if (!all && missing.empty()) return true;

  // The set owns its strings and holds each name once; missing keeps the request order, which
  // ReportMissing needs later.
  absl::flat_hash_set<std::string> left(missing.begin(), missing.end());
  expvar::ListProto selective;
  state->SweepSelectiveExporterCallback(missing, &selective);
  if (!left.empty()) {
    for (const expvar::VariableProto& variable : selective.variable()) {
      // Erasing first makes the first variable of a name win: a second one with the same name
      // erases nothing and is not added.
      if (left.erase(CanonicalizeName(variable.name())) > 0) formatter->Add(&variable);
    }
  }
  if (left.empty()) return true;

  expvar::ListProto plain;
  state->SweepExporterCallbackWithoutAlternatives(&plain);
  // left holds the names without an answer, wanted those that may still be added. With the flag
  // off both start equal and a name leaves wanted after its first variable, so an exporter that
  // gives from_plain 4 and from_plain 5 shows only 4. With the flag on the requested keys stay in
  // wanted, and later variables of the same name are added too.
  absl::flat_hash_set<std::string> wanted = left;
  if (all) wanted.insert(keys.begin(), keys.end());
  for (const expvar::VariableProto& variable : plain.variable()) {
    if (wanted.empty()) break;
    const std::string name = CanonicalizeName(variable.name());
    auto it = wanted.find(name);
    if (it == wanted.end()) continue;
    left.erase(name);
    formatter->Add(&variable);
    if (!all) wanted.erase(it);
  }
  if (left.empty()) return true;
  // The switch only silences the not-found lines, its own included; the answer is false either
  // way.
  if (!left.contains(kIgnoreMissing)) ReportMissing(missing, &left, formatter);
  return false;
}

// Selects by base name, so "rpc" takes "rpc{m=a}" and "rpc{m=b}" but not "rpc_count". Requested
// names are used as given, without CanonicalizeName, and the formatter's setting for hidden
// variables is left alone.
bool ExportedVariableList::SweepSelectedRawVariables(
    ExpVarFormatter* formatter, const std::vector<absl::string_view>& names) {
  GlobalState* state = GlobalState::Get();
  std::vector<absl::string_view> missing;
  state->SweepExportedVariableListRawNames(formatter, names, &missing);
  const absl::flat_hash_set<std::string> requested(names.begin(), names.end());
  absl::flat_hash_set<std::string> left(missing.begin(), missing.end());

  expvar::ListProto list;
  // All exporters are asked even when the registry has answered every name, since they may hold
  // further label variants of it.
  state->SweepAllExporterCallback(&list);
  for (const expvar::VariableProto& variable : list.variable()) {
    const std::string key = BaseKey(variable.name());
    if (!requested.contains(key)) continue;
    formatter->Add(&variable);
    // requested is never reduced, so later variants of the same base name are still added after
    // this erase.
    left.erase(key);
  }
  if (left.empty()) return true;
  if (!left.contains(kIgnoreMissing)) ReportMissing(missing, &left, formatter);
  return false;
}

bool ExportedVariableList::SweepMatchedVariables(ExpVarFormatter* formatter, const RE2& re) {
  // An expression that did not compile ends the sweep before any variable is added and before
  // Finalize.
  if (!re.ok()) return false;
  GlobalState* state = GlobalState::Get();
  const int registered = state->SweepExportedVariableListRE(formatter, re);
  expvar::ListProto list;
  state->SweepAllExporterCallback(&list);
  bool matched = false;
  for (const expvar::VariableProto& variable : list.variable()) {
    // The expression has to cover the whole name as the exporter wrote it, labels included; no
    // canonical form is made here.
    if (!RE2::FullMatch(variable.name(), re)) continue;
    formatter->Add(&variable);
    // Set whatever Add returns, so a variable that the formatter leaves out still counts as a
    // match.
    matched = true;
  }
  // Finalizes here, unlike the other sweeps, which is why PrintMatchedInHTML makes no such call.
  formatter->Finalize();
  return registered > 0 || matched;
}

void ExportedVariableList::PrintAll(IOBuffer* out, EmitChoice choice) {
  ExpVarTextFormat format(choice, out);
  SweepAllVariables(&format);
}

void ExportedVariableList::PrintAllInHTML(IOBuffer* out, EmitChoice choice) {
  ExpVarHtmlFormat format(choice, out);
  SweepAllVariables(&format);
  format.Finalize();
}

void ExportedVariableList::PrintAllToPB(IOBuffer* out, EmitChoice choice) {
  EV_KeyValueList list;
  ExpVarAccumulateToKeyValuePB format(choice, &list);
  SweepAllVariables(&format);
  proto2::bridge::OutputToIOBuffer(out, list);
}

bool ExportedVariableList::PrintSelected(const std::vector<absl::string_view>& names,
                                         IOBuffer* out, EmitChoice choice) {
  ExpVarTextFormat format(choice, out);
  return SweepSelectedVariables(&format, names);
}

bool ExportedVariableList::PrintSelectedInHTML(const std::vector<absl::string_view>& names,
                                               IOBuffer* out, EmitChoice choice) {
  ExpVarHtmlFormat format(choice, out);
  const bool found = SweepSelectedVariables(&format, names);
  format.Finalize();
  return found;
}

bool ExportedVariableList::PrintSelectedToPB(const std::vector<absl::string_view>& names,
                                             IOBuffer* out) {
  EV_KeyValueList list;
  const bool found = ExtractSelected(names, &list);
  // The message is written even when names are missing, because it then carries the pairs that say
  // so.
  proto2::bridge::OutputToIOBuffer(out, list);
  return found;
}

bool ExportedVariableList::ExtractSelected(const std::vector<absl::string_view>& names,
                                           EV_KeyValueList* out) {
  ExpVarAccumulateToKeyValuePB format(EMIT_VALUES, out);
  return SweepSelectedVariables(&format, names);
}

bool ExportedVariableList::ExtractSelected(const std::vector<absl::string_view>& names,
                                           expvar::ListProto* out) {
  ExpVarAccumulateToListProto format(EMIT_VALUES, out);
  return SweepSelectedVariables(&format, names);
}

bool ExportedVariableList::PrintSelectedRawNames(const std::vector<absl::string_view>& names,
                                                 IOBuffer* out, EmitChoice choice) {
  ExpVarTextFormat format(choice, out);
  return SweepSelectedRawVariables(&format, names);
}

bool ExportedVariableList::PrintSelectedRawNamesInHTML(
    const std::vector<absl::string_view>& names, IOBuffer* out, EmitChoice choice) {
  ExpVarHtmlFormat format(choice, out);
  const bool found = SweepSelectedRawVariables(&format, names);
  format.Finalize();
  return found;
}

bool ExportedVariableList::PrintSelectedRawNamesToPB(const std::vector<absl::string_view>& names,
                                                     IOBuffer* out) {
  EV_KeyValueList list;
  ExpVarAccumulateToKeyValuePB format(EMIT_VALUES, &list);
  const bool found = SweepSelectedRawVariables(&format, names);
  proto2::bridge::OutputToIOBuffer(out, list);
  return found;
}

bool ExportedVariableList::PrintMatched(const RE2& re, bool include_hidden, IOBuffer* out,
                                        EmitChoice choice) {
  ExpVarTextFormat format(choice, out);
  // Has to be set before the sweep, since the formatter decides on each variable as it is added.
  format.set_include_hidden(include_hidden);
  return SweepMatchedVariables(&format, re);
}

bool ExportedVariableList::PrintMatchedInHTML(const RE2& re, bool include_hidden, IOBuffer* out,
                                              EmitChoice choice) {
  ExpVarHtmlFormat format(choice, out);
  format.set_include_hidden(include_hidden);
  return SweepMatchedVariables(&format, re);
}

bool ExportedVariableList::ExtractMatched(const RE2& re, bool include_hidden,
                                          EV_KeyValueList* out) {
  ExpVarAccumulateToKeyValuePB format(EMIT_VALUES, out);
  format.set_include_hidden(include_hidden);
  return SweepMatchedVariables(&format, re);
}

bool ExportedVariableList::ExtractMatched(const RE2& re, expvar::ListProto* out) {
  ExpVarAccumulateToListProto format(EMIT_VALUES, out);
  return SweepMatchedVariables(&format, re);
}

void ExportedVariableList::ExtractAll(EV_KeyValueList* out) {
  ExpVarAccumulateToKeyValuePB format(EMIT_VALUES, out);
  SweepAllVariables(&format);
}

void ExportedVariableList::ExtractAll(expvar::ListProto* out) {
  ExpVarAccumulateToListProto format(EMIT_VALUES, out);
  SweepAllVariables(&format);
}

bool ExportedVariableList::Print(absl::string_view name, IOBuffer* out, EmitChoice choice) {
  // "hidden" is taken as a request to list the names of all variables, hidden ones among them.
  // That request succeeds in every case; any other name goes through the selection and can fail.
  const bool names_only = name == "hidden";
  ExpVarPrintFormat format(choice, out, names_only);
  format.set_include_hidden(true);
  bool found = true;
  if (names_only) {
    SweepAllVariables(&format);
  } else {
    found = SweepSelectedVariables(&format, {name});
  }
  format.Finalize();
  return found;
}

bool ExportedVariableList::PrintInHTML(absl::string_view name, IOBuffer* out,
                                       EmitChoice choice) {
  // Prints into a buffer of its own first, so that the whole finished text, quotes around strings
  // included, passes through the escaping once.
  IOBuffer text(1024, 0, 1024);
  const bool found = Print(name, &text, choice);
  const std::string escaped = webutil::html::EscapeStringForPRE(text.ToString());
  out->Append(escaped.data(), escaped.size());
  return found;
}
