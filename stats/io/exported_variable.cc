/*
 * Keeps the process-wide registry of exported variables and exporter callbacks, and turns their
 * values into text or protos. A variable enters the registry at the end of its constructor and
 * leaves it at the start of its destructor; the sweeps walk the registered entries and hand each
 * to a formatter or run its callback. One mutex, mu_, guards the registry but is normally released
 * while a variable or callback runs. The users_ count of an entry bridges that gap: removal
 * unlinks the entry first, then waits until no sweep uses it, so the owner can destroy its data
 * afterwards.
 */
#include "stats/io/exported_variable.h"

#include <algorithm>
#include <cstring>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "base/logging/stack_trace.h"
#include "re2/re2.h"
#include "webutil/html/html.h"

ABSL_FLAG(bool, expvar_retain_newlines_in_varz_output, false,
          "Quoted exported values keep their line feeds.");
ABSL_FLAG(bool, output_all_variables_with_same_name, false,
          "A selection by name emits every variable that carries a requested name.");

namespace {

constexpr char kDocstringError[] = "/varz docstrings should be created with the EV_DOC macro.";

// The documentation after its marker byte; null for none or a refused text.
const char* AcceptedDocstring(absl::string_view name, const char* docstring) {
  if (docstring == nullptr || *docstring == '\0') return nullptr;
  // The result points into the caller's text just past the marker byte, without a copy, so that
  // text must outlive its use.
  if (*docstring == '\001') return docstring + 1;
  LOG(ERROR) << kDocstringError << "  Ignoring " << name << ": \"" << docstring << "\"";
  return nullptr;
}

}  // namespace

// Does not register the variable: a sweep on another thread may print it as soon as it is listed,
// so the derived constructor calls Initialize once its own members are set. base_name_ is cut from
// the finished name_, so "rpc{method=get}" gives "rpc"; without a brace, find returns npos and
// substr keeps the whole name.
ExportedVariableList::ExportedVariableList(absl::string_view name, absl::Mutex* mutex,
                                           const char* docstring)
    : mutex_(mutex),
      docstring_(nullptr),
      name_(CanonicalizeName(name)),
      base_name_(name_.substr(0, name_.find('{'))),
      id_(-1),
      hidden_(absl::StartsWith(name_, "hidden")) {
  docstring_ = AcceptedDocstring(name, docstring);
}

ExportedVariableList::~ExportedVariableList() = default;

void ExportedVariableList::Initialize() {
  VLOG(8) << "Creating exported variable list: " << static_cast<const void*>(this)
          << "\nStacktrace is: " << base::CurrentStackTrace();
  id_ = expvar::internal::GlobalState::Get()->AddExportedVariableList(this);
}

// Called from the derived destructor while the derived members still exist, because a sweep may be
// inside PrintMe. It returns only after such a visit has ended, so a variable must not be
// destroyed from within its own visit.
void ExportedVariableList::Destroy() {
  // id_ is -1 before Initialize as well as after Destroy, so a variable that was not registered
  // also ends the process here.
  CHECK(id_ >= 0) << "Destroy() called twice, maybe an ODR problem. ";
  expvar::internal::GlobalState::Get()->RemoveExportedVariableList(id_, this);
  id_ = -1;
  mutex_ = nullptr;
}

// Stores only the pointer; the string is read again at each print and must outlive this variable.
ExportedVariable<std::string>::ExportedVariable(absl::string_view name, absl::Mutex* mutex,
                                                const std::string* value,
                                                const char* docstring)
    : ExportedVariableList(name, mutex, docstring), value_(value) {
  Initialize();
}

// The getter runs at each print with the variable's mutex held, so it must not lock that mutex
// itself.
ExportedVariable<std::string>::ExportedVariable(absl::string_view name, absl::Mutex* mutex,
                                                std::function<std::string()> getter,
                                                const char* docstring)
    : ExportedVariableList(name, mutex, docstring),
      value_(nullptr),
      getter_(std::move(getter)) {
  Initialize();
}

ExportedVariable<std::string>::~ExportedVariable() { Destroy(); }

void ExportedVariable<std::string>::PrintMe(IOBuffer* out) {
  std::string copy;
  {
    // A null mutex_ means no locking. The value is copied inside this scope so that the mutex is
    // not held while the output is written.
    absl::MutexLockMaybe lock(mutex_);
    // With a null value_ the getter must be callable, since an empty std::function throws.
    copy = value_ != nullptr ? *value_ : getter_();
  }
  PrintQuotedString(copy.c_str(), out);
}

namespace {
void AppendText(IOBuffer* out, absl::string_view text) {
  out->Append(text.data(), text.size());
}
}  // namespace

template <>
void WriteExportedValue<bool>(IOBuffer* out, const bool& value) {
  AppendText(out, value ? "1" : "0");
}
template <>
void WriteExportedValue<int>(IOBuffer* out, const int& value) {
  AppendText(out, absl::StrCat(value));
}
template <>
void WriteExportedValue<unsigned int>(IOBuffer* out, const unsigned int& value) {
  AppendText(out, absl::StrCat(value));
}
template <>
void WriteExportedValue<long>(IOBuffer* out, const long& value) {
  AppendText(out, absl::StrCat(value));
}
template <>
void WriteExportedValue<long long>(IOBuffer* out, const long long& value) {
  AppendText(out, absl::StrCat(value));
}
// Twelve significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3.
template <>
void WriteExportedValue<double>(IOBuffer* out, const double& value) {
  // Parsed once and never destroyed, so values can still be printed while static objects are being
  // torn down.
  static const auto* const kFormat = new absl::ParsedFormat<'g'>("%.12g");
  absl::Format(out, *kFormat, value);
}
// Plain %g keeps six significant digits, so 1234567 prints as 1.23457e+06.
template <>
void WriteExportedValue<float>(IOBuffer* out, const float& value) {
  static const auto* const kFormat = new absl::ParsedFormat<'g'>("%g");
  absl::Format(out, *kFormat, value);
}
template <>
void WriteExportedValue<absl::string_view>(IOBuffer* out, const absl::string_view& value) {
  ExportedVariableList::PrintQuotedString(value, out);
}

// absl::Format finds this function by argument-dependent lookup and sends its output through it;
// without it an IOBuffer could not be a format target.
void AbslFormatFlush(IOBuffer* out, absl::string_view text) { AppendText(out, text); }

// Writes the first kind of value present, in the order tested, and returns false with nothing
// written when there is none. A map labelled "key name" with the pair "a b" = 1 becomes
// "map:key_name a_b:1", with no trailing space.
bool ExportedVariableList::ConvertValue(const expvar::VariableProto& variable, IOBuffer* out) {
  if (variable.has_int_value()) {
    AppendText(out, absl::StrCat(variable.int_value()));
  } else if (variable.has_double_value()) {
    WriteExportedValue<double>(out, variable.double_value());
  } else if (variable.has_string_value()) {
    PrintQuotedString(absl::string_view(variable.string_value()), out);
  } else if (variable.has_value_map()) {
    const expvar::MapProto& map = variable.value_map();
    std::string label = map.label();
    // White space separates entries in the map form, so a blank left in the label or in a key
    // would split it in two.
    std::replace_if(label.begin(), label.end(), absl::ascii_isspace, '_');
    AppendText(out, absl::StrCat("map:", label));
    for (const auto& pair : map.pairs()) {
      std::string key = pair.key();
      std::replace_if(key.begin(), key.end(), absl::ascii_isspace, '_');
      AppendText(out, absl::StrCat(" ", key, ":"));
      // A pair without a value leaves just "key:" in the text.
      if (pair.has_int_value()) {
        AppendText(out, absl::StrCat(pair.int_value()));
      } else if (pair.has_double_value()) {
        WriteExportedValue<double>(out, pair.double_value());
      } else if (pair.has_string_value()) {
        PrintQuotedString(absl::string_view(pair.string_value()), out);
      }
    }
  } else {
    return false;
  }
  return true;
}

void ExpVarFormatter::AddListProto(const expvar::ListProto& list) {
  for (const auto& variable : list.variable()) Add(&variable);
}

void EmitNameWithTooltip(IOBuffer* out, absl::string_view name, absl::string_view tooltip) {
  // Escaping comes before the line break tag is inserted; in the other order the tag itself would
  // be escaped and shown as text.
  std::string tip = webutil::html::EscapeString(std::string_view(tooltip.data(), tooltip.size()));
  // Only the first ": " becomes a break: "Requests: total: all" turns into "Requests:<br>total:
  // all".
  const size_t colon = tip.find(": ");
  if (colon != std::string::npos) tip.replace(colon, 2, ":<br>");
  AppendText(out, absl::StrCat(
                      "<span><b>",
                      webutil::html::EscapeString(std::string_view(name.data(), name.size())),
                      "</b><div>", tip, "</div></span> "));
}

// Moves the brace part to the end, so that a suffix added after the labels joins the base name:
// "rpc{method=get}-count" becomes "rpc-count{method=get}". The part runs from the first "{" to the
// last "}".
std::string ExportedVariableList::CanonicalizeName(absl::string_view name) {
  const size_t open = name.find('{');
  const size_t close = name.rfind('}');
  // Names without a proper brace pair, or with the braces already at the end, stay as they are.
  if (open == absl::string_view::npos || close == absl::string_view::npos || close < open ||
      close + 1 == name.size()) {
    return std::string(name);
  }
  return absl::StrCat(name.substr(0, open), name.substr(close + 1),
                      name.substr(open, close + 1 - open));
}

// Copies the text in pieces between runs of removed characters. Double quotes are dropped, not
// escaped, and line feeds are dropped too unless the flag keeps them. For example, a "b", a line
// feed and c print as "a b c" in one pair of quotes. Empty text writes nothing, not even quotes.
void ExportedVariableList::PrintQuotedString(absl::string_view s, IOBuffer* out) {
  if (s.empty()) return;
  // Decided on the original text, so a value whose only white space is a line feed is quoted even
  // though the line feed is removed.
  const bool quoted = std::any_of(s.begin(), s.end(),
                                  [](char c) { return absl::ascii_isspace(c); });
  const bool keep_newlines = absl::GetFlag(FLAGS_expvar_retain_newlines_in_varz_output);
  auto removed = [keep_newlines](char c) { return c == '"' || (c == '\n' && !keep_newlines); };
  if (quoted) out->Append("\"", 1);
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && !removed(s[j])) ++j;
    out->Append(s.data() + i, j - i);
    if (j == s.size()) break;
    size_t k = j;
    bool has_newline = false;
    while (k < s.size() && removed(s[k])) has_newline |= s[k++] == '\n';
    // A run inside the text that held a line break still separates words.
    if (has_newline && k < s.size()) out->Append(" ", 1);
    // Continues after the whole run. A run at the end of the text adds no space, so a final line
    // feed leaves no trailing blank.
    i = k;
  }
  if (quoted) out->Append("\"", 1);
}

void ExportedVariableList::PrintQuotedString(const char* s, IOBuffer* out) {
  // A null pointer prints as "(null)"; other text ends at its first NUL.
  PrintQuotedString(absl::string_view(s == nullptr ? "(null)" : s), out);
}

ExpVarFormatter::ExpVarFormatter(ExportedVariableList::EmitChoice choice)
    : choice_(choice), scratch_(1024, 0, 1024) {}

ExpVarFormatter::~ExpVarFormatter() = default;

namespace expvar {
namespace {

// Shared front end for callbacks whose registry method takes just the callback; the member pointer
// names that method. The returned id is the registry slot, later needed for removal.
template <typename Callback>
int32_t RegisterCallback(const char* what, Callback* callback,
                         int (internal::GlobalState::*add)(Callback*)) {
  VLOG(8) << what << static_cast<const void*>(callback)
          << "\nStacktrace is: " << base::CurrentStackTrace();
  CHECK(callback != nullptr);
  // Each sweep runs the callback again, so one that is used up by its first run must be refused
  // here.
  callback->CheckIsRepeatable();
  return (internal::GlobalState::Get()->*add)(callback);
}

// Does the work of RegisterCallback for selective callbacks, whose registry method needs the extra
// alternative_to argument; -1 stands for no alternative.
int32_t RegisterSelective(SelectiveExporterCallback* callback, int alternative_to) {
  VLOG(8) << "Registering exported selective variable exporter: "
          << static_cast<const void*>(callback)
          << "\nStacktrace is: " << base::CurrentStackTrace();
  CHECK(callback != nullptr);
  callback->CheckIsRepeatable();
  return internal::GlobalState::Get()->AddSelectiveExporterCallback(alternative_to, callback);
}

// False for a default handle, a warning and false for a corrupt one.
template <typename Handle>
bool UsableHandle(const Handle& handle, const char* name) {
  // A handle that was never filled in is an ordinary case and stays silent. A half-filled one,
  // such as id 3 with a null callback, falls through to the warning.
  if (handle.id == -1 && handle.callback == nullptr) return false;
  if (handle.id >= 0 && handle.callback != nullptr) return true;
  LOG(WARNING) << "Attempting to unregister a corrupt " << name << ".\n"
               << base::CurrentStackTrace();
  return false;
}

}  // namespace

ExporterHandle RegisterExporter(ExporterCallback* callback) {
  ExporterHandle handle;
  handle.id = RegisterCallback("Registering exported variable exporter: ", callback,
                               &internal::GlobalState::AddExporterCallback);
  handle.callback = callback;
  return handle;
}

bool UnregisterExporter(ExporterHandle handle) {
  if (!UsableHandle(handle, "ExporterHandle")) return false;
  internal::GlobalState::Get()->RemoveExporterCallback(handle.id, handle.callback);
  return true;
}

SelectiveExporterHandle RegisterSelectiveExporter(SelectiveExporterCallback* callback) {
  SelectiveExporterHandle handle;
  handle.id = RegisterSelective(callback, -1);
  handle.callback = callback;
  return handle;
}

SelectiveExporterHandle RegisterSelectiveExporterAsAlternative(
    ExporterHandle alternative_of, SelectiveExporterCallback* callback) {
  SelectiveExporterHandle handle;
  // A default handle has id -1, so the callback is then registered as a plain selective exporter.
  handle.id = RegisterSelective(callback, alternative_of.id);
  handle.callback = callback;
  return handle;
}

bool UnregisterSelectiveExporter(SelectiveExporterHandle handle) {
  if (!UsableHandle(handle, "SelectiveExporterHandle")) return false;
  internal::GlobalState::Get()->RemoveSelectiveExporterCallback(handle.id, handle.callback);
  return true;
}

RegisterVariableExporter::RegisterVariableExporter(ExporterCallback* callback,
                                                   bool take_ownership) {
  Init(callback, take_ownership);
}

void RegisterVariableExporter::Init(ExporterCallback* callback, bool take_ownership) {
  handle_ = RegisterExporter(callback);
  // Stays null when the caller keeps ownership, which makes the delete in the destructor a no-op.
  owned_callback_ = take_ownership ? callback : nullptr;
}

RegisterVariableExporter::~RegisterVariableExporter() {
  // The check also does the unregistering, which waits for a running call to finish. Deleting the
  // callback first could free it during that call.
  CHECK(expvar::UnregisterExporter(handle_));
  delete owned_callback_;
}

RegisterSelectiveVariableExporter::RegisterSelectiveVariableExporter(
    SelectiveExporterCallback* callback, bool take_ownership) {
  Init(callback, take_ownership);
}

void RegisterSelectiveVariableExporter::Init(SelectiveExporterCallback* callback,
                                             bool take_ownership) {
  handle_ = RegisterSelectiveExporter(callback);
  owned_callback_ = take_ownership ? callback : nullptr;
}

RegisterSelectiveVariableExporter::~RegisterSelectiveVariableExporter() {
  CHECK(expvar::UnregisterSelectiveExporter(handle_));
  delete owned_callback_;
}

// Puts the documentation, without its marker byte, into the proto. Missing text leaves the field
// unset silently, unmarked text with a logged error.
void SetDocstring(const char* docstring, VariableProto* variable) {
  if (docstring == nullptr || *docstring == '\0') return;
  if (*docstring == '\001') {
    variable->set_docstring(docstring + 1);
    return;
  }
  LOG(ERROR) << kDocstringError << "  " << "name = [" << variable->name() << "]. "
             << "Ignoring: " << docstring;
}

namespace {

VariableProto* NewVariable(absl::string_view name, ListProto* list) {
  VariableProto* variable = list->add_variable();
  // Set before anything else because SetDocstring puts the name into its error message.
  variable->set_name(std::string(name));
  return variable;
}

}  // namespace

void AddInt(absl::string_view name, int64_t value, ListProto* list, const char* docstring) {
  VariableProto* variable = NewVariable(name, list);
  variable->set_int_value(value);
  SetDocstring(docstring, variable);
}

void AddFloat(absl::string_view name, double value, ListProto* list, const char* docstring) {
  VariableProto* variable = NewVariable(name, list);
  variable->set_double_value(value);
  SetDocstring(docstring, variable);
}

void AddString(absl::string_view name, absl::string_view value, ListProto* list,
               const char* docstring) {
  VariableProto* variable = NewVariable(name, list);
  variable->set_string_value(std::string(value));
  SetDocstring(docstring, variable);
}

// The returned map belongs to the list's new variable, so it must not be deleted or used after the
// list is gone. The caller fills it with the AddMap functions below.
MapProto* AddMap(absl::string_view name, absl::string_view label, ListProto* list,
                 const char* docstring) {
  VariableProto* variable = NewVariable(name, list);
  SetDocstring(docstring, variable);
  // Marks the map as present even if no pair follows, so ConvertValue still prints its "map:"
  // header.
  MapProto* map = variable->mutable_value_map();
  map->set_label(std::string(label));
  return map;
}

// Appends without looking for an equal key; adding a key twice yields two pairs, in the order of
// the calls.
void AddMapInt(absl::string_view key, int64_t value, MapProto* map) {
  MapProto::Pairs* pair = map->add_pairs();
  pair->set_key(std::string(key));
  pair->set_int_value(value);
}

void AddMapFloat(absl::string_view key, double value, MapProto* map) {
  MapProto::Pairs* pair = map->add_pairs();
  pair->set_key(std::string(key));
  pair->set_double_value(value);
}

void AddMapString(absl::string_view key, absl::string_view value, MapProto* map) {
  MapProto::Pairs* pair = map->add_pairs();
  pair->set_key(std::string(key));
  pair->set_string_value(std::string(value));
}

namespace internal {

GlobalState::GlobalState() {
  // At one name per bucket, the reserved 1024 names fit without a rehash while variables register.
  lists_by_name_.max_load_factor(1.0);
  lists_by_name_.reserve(1024);
  lists_by_base_name_.max_load_factor(1.0);
  lists_by_base_name_.reserve(1024);
}

GlobalState* GlobalState::Get() {
  // Created on first use, so variables in static constructors can register in any order, and never
  // deleted, so their destructors can still unregister at exit.
  static GlobalState* state = new GlobalState;
  return state;
}

void GlobalState::SetTestMode() {
  absl::MutexLock lock(&mu_);
  // Sweeps then hold mu_ during each call, so the called code must not register or remove
  // anything: mu_ cannot be locked twice by one thread.
  unlock_during_sweeps_ = false;
}

// The caller holds mu_. Freed slots are reused, last freed first: with slots 0 to 2 in use,
// freeing 1 makes the next id 1, and the one after it 3. An id is therefore unique only while its
// entry is registered.
template <typename T>
int GlobalState::TakeId(std::vector<ProtectedState<T>*>* slots, std::vector<int>* free_ids,
                        ProtectedState<T>* entry) {
  int id;
  if (!free_ids->empty()) {
    id = free_ids->back();
    free_ids->pop_back();
    (*slots)[id] = entry;
  } else {
    id = static_cast<int>(slots->size());
    slots->push_back(entry);
  }
  return id;
}

// Needs mu_ held and the entry already unlinked, so that no new sweep can find it. Wait releases
// mu_ while sleeping, which lets the sweep take it back and unpin. Only the entry is freed, not
// the variable or callback it points to.
template <typename T>
void GlobalState::WaitAndFree(ProtectedState<T>* entry) {
  while (entry->users_ > 0) entry->released_.Wait(&mu_);
  delete entry;
}

// Needs mu_ held: a remover woken by the signal cannot go on to delete the entry until the mutex
// is released.
template <typename T>
void GlobalState::Unpin(ProtectedState<T>* entry) {
  if (--entry->users_ == 0) entry->released_.SignalAll();
}

// Expects mu_ held and users_ already raised by the caller, and returns with mu_ held.
template <typename T, typename Call>
void GlobalState::VisitPinned(ProtectedState<T>* entry, Call&& call) {
  // Checked again because mu_ may have been released between pinning and this call, giving a
  // remover time to mark the entry.
  if (!entry->removed_ && entry->value_ != nullptr) {
    if (unlock_during_sweeps_) {
      // Without the lock, the called code can register variables without a deadlock, and slow
      // output does not block other threads. The pin keeps value_ alive meanwhile, as the remover
      // is still waiting.
      mu_.Unlock();
      call(entry->value_);
      mu_.Lock();
    } else {
      call(entry->value_);
    }
  }
}

// Pins, calls and unpins one entry. Since mu_ may be released inside, callers must not rely on
// iterators or entry pointers afterwards.
template <typename T, typename Call>
void GlobalState::Visit(ProtectedState<T>* entry, Call&& call) {
  if (entry == nullptr || entry->removed_ || entry->value_ == nullptr) return;
  ++entry->users_;
  VisitPinned(entry, call);
  Unpin(entry);
}

// Pins the whole group before the first call. Pinning one by one would let a later entry be
// removed and freed while an earlier one is printing.
void GlobalState::VisitAllPinned(const std::vector<ListEntry*>& entries,
                                 ExpVarFormatter* formatter) {
  std::vector<ListEntry*> pinned;
  for (ListEntry* entry : entries) {
    if (entry->removed_ || entry->value_ == nullptr) continue;
    ++entry->users_;
    pinned.push_back(entry);
  }
  // From here on entries is not read: it can be the live vector in lists_by_name_, which other
  // threads may change while mu_ is released. Entries removed meanwhile are skipped but still
  // unpinned, or their remover would wait forever.
  for (ListEntry* entry : pinned) {
    VisitPinned(entry, [formatter](ExportedVariableList* list) { formatter->Add(list); });
    Unpin(entry);
  }
}

int GlobalState::AddExportedVariableList(ExportedVariableList* list) {
  auto* entry = new ListEntry(list);
  absl::MutexLock lock(&mu_);
  const int id = TakeId(&lists_, &free_list_ids_, entry);
  std::vector<ListEntry*>& same_name = lists_by_name_[list->name()];
  // Newest first, so a lookup that wants a single variable takes the latest one registered under
  // the name.
  same_name.insert(same_name.begin(), entry);
  lists_by_base_name_[list->base_name()].insert(entry);
  return id;
}

// Ignores an id that is out of range or already empty. The variable must still be alive, as its
// names are used to find the index entries.
void GlobalState::RemoveExportedVariableList(int id, ExportedVariableList* list) {
  absl::MutexLock lock(&mu_);
  if (id < 0 || id >= static_cast<int>(lists_.size()) || lists_[id] == nullptr) return;
  ListEntry* entry = lists_[id];
  // Tells a sweep that pinned the entry but has not called it yet to skip it.
  entry->removed_ = true;
  auto by_name = lists_by_name_.find(list->name());
  if (by_name != lists_by_name_.end()) {
    std::vector<ListEntry*>& same_name = by_name->second;
    // Matches by entry, not by name, so other variables of the same name stay listed.
    same_name.erase(std::remove(same_name.begin(), same_name.end(), entry), same_name.end());
    if (same_name.empty()) lists_by_name_.erase(by_name);
  }
  auto by_base = lists_by_base_name_.find(list->base_name());
  if (by_base != lists_by_base_name_.end()) {
    by_base->second.erase(entry);
    if (by_base->second.empty()) lists_by_base_name_.erase(by_base);
  }
  // The slot is emptied before the wait, because waiting releases mu_ and a sweep could otherwise
  // pick the entry up again.
  lists_[id] = nullptr;
  free_list_ids_.push_back(id);
  WaitAndFree(entry);
}

int GlobalState::AddExporterCallback(ExporterCallback* callback) {
  auto* entry = new ExporterEntry(callback);
  absl::MutexLock lock(&mu_);
  return TakeId(&exporters_, &free_exporter_ids_, entry);
}

void GlobalState::RemoveExporterCallback(int id, ExporterCallback* /*callback*/) {
  absl::MutexLock lock(&mu_);
  ExporterEntry* entry = exporters_[id];
  entry->removed_ = true;
  exporters_[id] = nullptr;
  free_exporter_ids_.push_back(id);
  // The id can go to another exporter next, which must not inherit this one's alternative. The
  // selective exporter itself stays registered.
  alternatives_.erase(id);
  WaitAndFree(entry);
}

int GlobalState::AddSelectiveExporterCallback(int alternative_to,
                                              SelectiveExporterCallback* callback) {
  auto* entry = new SelectiveEntry(callback);
  absl::MutexLock lock(&mu_);
  const int id = TakeId(&selective_exporters_, &free_selective_exporter_ids_, entry);
  // Maps the exporter's id to the selective one. When a mapping already exists, the new callback
  // is still registered and run by selective sweeps.
  if (alternative_to >= 0) alternatives_.emplace(alternative_to, id);  // keeps an existing one
  return id;
}

void GlobalState::RemoveSelectiveExporterCallback(int id,
                                                  SelectiveExporterCallback* /*callback*/) {
  absl::MutexLock lock(&mu_);
  SelectiveEntry* entry = selective_exporters_[id];
  entry->removed_ = true;
  selective_exporters_[id] = nullptr;
  free_selective_exporter_ids_.push_back(id);
  // The table is keyed by exporter id, so the selective id has to be searched for. One
  // registration adds at most one pair, hence the stop at the first match. The exporter then
  // counts as having no alternative again.
  for (auto it = alternatives_.begin(); it != alternatives_.end(); ++it) {
    if (it->second == id) {
      alternatives_.erase(it);
      break;
    }
  }
  WaitAndFree(entry);
}

int GlobalState::SweepExportedVariableList(ExpVarFormatter* formatter) {
  absl::MutexLock lock(&mu_);
  int count = 0;
  // Walks by index and reads the size each time, because lists_ can grow or move while Visit has
  // mu_ released; an iterator would not survive that.
  for (size_t i = 0; i < lists_.size(); ++i) {
    if (lists_[i] == nullptr) continue;
    ++count;
    Visit(lists_[i], [formatter](ExportedVariableList* list) { formatter->Add(list); });
  }
  return count;
}

// Returns the number of names found, not of variables printed, and adds the others to not_found. A
// name given twice is counted and printed twice.
int GlobalState::SweepExportedVariableListNames(ExpVarFormatter* formatter,
                                                const std::vector<absl::string_view>& names,
                                                bool all_matches,
                                                std::vector<absl::string_view>* not_found) {
  absl::MutexLock lock(&mu_);
  int found = 0;
  for (absl::string_view name : names) {
    auto it = lists_by_name_.find(std::string(name));
    if (it == lists_by_name_.end() || it->second.empty()) {
      not_found->push_back(name);
      continue;
    }
    ++found;
    // Either all variables of this name or just the newest. The iterator is not used again after
    // the visit, as its map may have changed by then.
    if (all_matches) {
      VisitAllPinned(it->second, formatter);
    } else {
      Visit(it->second.front(), [formatter](ExportedVariableList* list) { formatter->Add(list); });
    }
  }
  return found;
}

// Looks names up without their labels: "rpc" selects both "rpc{method=get}" and "rpc{method=put}",
// which count as one found name.
int GlobalState::SweepExportedVariableListRawNames(ExpVarFormatter* formatter,
                                                   const std::vector<absl::string_view>& names,
                                                   std::vector<absl::string_view>* not_found) {
  absl::MutexLock lock(&mu_);
  int found = 0;
  for (absl::string_view name : names) {
    auto it = lists_by_base_name_.find(std::string(name));
    if (it == lists_by_base_name_.end() || it->second.empty()) {
      not_found->push_back(name);
      continue;
    }
    ++found;
    // The set is copied into a vector, the form VisitAllPinned takes.
    VisitAllPinned(std::vector<ListEntry*>(it->second.begin(), it->second.end()), formatter);
  }
  return found;
}

int GlobalState::SweepExportedVariableListRE(ExpVarFormatter* formatter, const re2::RE2& re) {
  absl::MutexLock lock(&mu_);
  int count = 0;
  for (size_t i = 0; i < lists_.size(); ++i) {
    ListEntry* entry = lists_[i];
    if (entry == nullptr || entry->value_ == nullptr) continue;
    // The pattern must cover the whole name, labels included: "rpc" does not match
    // "rpc{method=get}", while "rpc.*" does. Reading the name is valid here because a remover
    // needs mu_ before its variable can go away.
    if (!re2::RE2::FullMatch(entry->value_->name(), re)) continue;
    ++count;
    Visit(entry, [formatter](ExportedVariableList* list) { formatter->Add(list); });
  }
  return count;
}

int GlobalState::SweepExporterCallback(bool without_alternatives, ListProto* out) {
  absl::MutexLock lock(&mu_);
  int count = 0;
  for (size_t i = 0; i < exporters_.size(); ++i) {
    if (exporters_[i] == nullptr) continue;
    // Exporters that have a selective alternative are left out of both the run and the count.
    if (without_alternatives && alternatives_.count(static_cast<int>(i)) > 0) continue;
    ++count;
    Visit(exporters_[i], [out](ExporterCallback* callback) { callback->Run(out); });
  }
  return count;
}

// Runs every registered selective exporter with the full list of names; the callback decides what
// to add. The result therefore counts exporters, not names matched.
int GlobalState::SweepSelectiveExporterCallback(const std::vector<absl::string_view>& names,
                                                ListProto* out) {
  absl::MutexLock lock(&mu_);
  int count = 0;
  for (size_t i = 0; i < selective_exporters_.size(); ++i) {
    if (selective_exporters_[i] == nullptr) continue;
    ++count;
    Visit(selective_exporters_[i],
          [&names, out](SelectiveExporterCallback* callback) { callback->Run(names, out); });
  }
  return count;
}

}  // namespace internal
}  // namespace expvar

// Applies to the whole process from the next visit on, and there is no call here to switch it
// back.
void SetExportedVariableFormatTestMode() { expvar::internal::GlobalState::Get()->SetTestMode(); }
