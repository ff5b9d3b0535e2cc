// Exported monitoring variables: the base of every variable object, the
// process-wide registry that sweeps them, exporter callbacks that append
// variables as messages, and the abstract receiver of a sweep.
//
//   class Hits : public ExportedVariableList {
//    public:
//     Hits() : ExportedVariableList("hits{kind=file}", nullptr, EV_DOC("Files opened.")) {
//       Initialize();
//     }
//     ~Hits() override { Destroy(); }
//     void PrintMe(IOBuffer* out) override { ... }
//   };
//
// No registry lock is held while a variable prints or a callback runs, and
// removing a variable waits until no sweep is inside it, so an owner may
// destroy its variable at any time.
#ifndef TOLVA_STATS_IO_EXPORTED_VARIABLE_H_
#define TOLVA_STATS_IO_EXPORTED_VARIABLE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "base/context/callback.h"
#include "iobuffer/iobuffer.h"
#include "stats/io/expvar.pb.h"

namespace re2 {
class RE2;
}  // namespace re2

class EV_KeyValueList;
class ExpVarFormatter;

// Quoted values keep their line feeds.
ABSL_DECLARE_FLAG(bool, expvar_retain_newlines_in_varz_output);
// A selection by name emits every variable of a requested name, not only the
// one registered last.
ABSL_DECLARE_FLAG(bool, output_all_variables_with_same_name);

// Marks a documentation text as made by this macro: its first byte is 0x01.
#define EV_DOC(text) ("\001" text)

class ExportedVariableList {
 public:
  enum EmitChoice : int32_t {
    EMIT_VALUES = 1,
    EMIT_DOCSTRINGS = 2,
    EMIT_VALUES_AND_DOCSTRINGS = 3,
  };

  // `docstring` must come from EV_DOC (else it is refused and logged);
  // null or empty means none.
  ExportedVariableList(absl::string_view name, absl::Mutex* mutex, const char* docstring);
  ExportedVariableList(const ExportedVariableList&) = delete;
  ExportedVariableList& operator=(const ExportedVariableList&) = delete;
  // Does not unregister: a subclass destructor calls Destroy() first.
  virtual ~ExportedVariableList();

  // Appends the current value as text.
  virtual void PrintMe(IOBuffer* out) = 0;

  // Labels in braces move to the end: "rpc{m=Get}_count" -> "rpc_count{m=Get}".
  static std::string CanonicalizeName(absl::string_view name);
  // Quotes a value for the one-line forms: double quotes when it holds
  // white space, double quotes dropped, runs holding a line feed become one
  // space (a trailing run is dropped).
  static void PrintQuotedString(absl::string_view s, IOBuffer* out);
  // A null pointer prints "(null)".
  static void PrintQuotedString(const char* s, IOBuffer* out);
  // The value text of a message: the first of int, double ("%.12g"),
  // quoted string, map; false (nothing written) when it has none.
  static bool ConvertValue(const expvar::VariableProto& variable, IOBuffer* out);

  // Sweeps and the print and extract operations over them (library
  // stats_io_expvar_select). A selection by name answers true when every
  // requested name was found; the requested name "ignore_missing_vars"
  // keeps the not-found reports out (the answer is still false). A
  // selection by expression answers true when something matched, false
  // (writing nothing) when the expression did not compile.
  //
  //   IOBuffer out(1024, 0, 1024);
  //   ExportedVariableList::PrintSelected({"requests", "nosuchvar"}, &out, EMIT_VALUES);
  //   // "requests 7\nnosuchvar (Variable not found)\n", false
  static void SweepAllVariables(ExpVarFormatter* formatter);
  static bool SweepSelectedVariables(ExpVarFormatter* formatter,
                                     const std::vector<absl::string_view>& names);
  // By base name: every label variant of a requested name.
  static bool SweepSelectedRawVariables(ExpVarFormatter* formatter,
                                        const std::vector<absl::string_view>& names);
  // Full matches of the canonical names; finalizes the formatter.
  static bool SweepMatchedVariables(ExpVarFormatter* formatter, const re2::RE2& re);

  static void PrintAll(IOBuffer* out, EmitChoice choice);
  static void PrintAllInHTML(IOBuffer* out, EmitChoice choice);
  // An EV_KeyValueList serialised onto `out`.
  static void PrintAllToPB(IOBuffer* out, EmitChoice choice);
  static bool PrintSelected(const std::vector<absl::string_view>& names, IOBuffer* out,
                            EmitChoice choice);
  static bool PrintSelectedInHTML(const std::vector<absl::string_view>& names, IOBuffer* out,
                                  EmitChoice choice);
  static bool PrintSelectedToPB(const std::vector<absl::string_view>& names, IOBuffer* out);
  static bool ExtractSelected(const std::vector<absl::string_view>& names, EV_KeyValueList* out);
  static bool ExtractSelected(const std::vector<absl::string_view>& names,
                              expvar::ListProto* out);
  static bool PrintSelectedRawNames(const std::vector<absl::string_view>& names, IOBuffer* out,
                                    EmitChoice choice);
  static bool PrintSelectedRawNamesInHTML(const std::vector<absl::string_view>& names,
                                          IOBuffer* out, EmitChoice choice);
  static bool PrintSelectedRawNamesToPB(const std::vector<absl::string_view>& names,
                                        IOBuffer* out);
  static bool PrintMatched(const re2::RE2& re, bool include_hidden, IOBuffer* out,
                           EmitChoice choice);
  static bool PrintMatched(const re2::RE2& re, IOBuffer* out, EmitChoice choice) {
    return PrintMatched(re, false, out, choice);
  }
  static bool PrintMatchedInHTML(const re2::RE2& re, bool include_hidden, IOBuffer* out,
                                 EmitChoice choice);
  static bool PrintMatchedInHTML(const re2::RE2& re, IOBuffer* out, EmitChoice choice) {
    return PrintMatchedInHTML(re, false, out, choice);
  }
  static bool ExtractMatched(const re2::RE2& re, bool include_hidden, EV_KeyValueList* out);
  static bool ExtractMatched(const re2::RE2& re, EV_KeyValueList* out) {
    return ExtractMatched(re, false, out);
  }
  static bool ExtractMatched(const re2::RE2& re, expvar::ListProto* out);
  static void ExtractAll(EV_KeyValueList* out);
  static void ExtractAll(expvar::ListProto* out);
  // The values of one name on one line, hidden variables included; "hidden"
  // lists the names of all variables instead (and answers true).
  static bool Print(absl::string_view name, IOBuffer* out, EmitChoice choice);
  // Print, escaped for an HTML pre block.
  static bool PrintInHTML(absl::string_view name, IOBuffer* out, EmitChoice choice);

  const std::string& name() const { return name_; }
  const std::string& base_name() const { return base_name_; }
  const char* docstring() const { return docstring_; }
  bool hidden() const { return hidden_; }
  int id() const { return id_; }

 protected:
  // The subclass constructor's last step.
  void Initialize();
  // The subclass destructor's first step; returns when no sweep is inside.
  void Destroy();

  absl::Mutex* mutex_;

 private:
  const char* docstring_;
  std::string name_;
  std::string base_name_;
  int32_t id_;
  bool hidden_;
};

// A typed variable; only the text form is defined.
template <typename T>
class ExportedVariable;

// Exports a text that lives elsewhere, read at each print:
//
//   static std::string dir = ".";
//   static ExportedVariable<std::string> datadir("datadir", nullptr, &dir);
template <>
class ExportedVariable<std::string> : public ExportedVariableList {
 public:
  // `value` is not owned and must outlive the variable; `mutex`, when not
  // null, guards it.
  ExportedVariable(absl::string_view name, absl::Mutex* mutex, const std::string* value,
                   const char* docstring = nullptr);
  // The text is whatever `getter` answers at each print.
  ExportedVariable(absl::string_view name, absl::Mutex* mutex,
                   std::function<std::string()> getter, const char* docstring = nullptr);
  ~ExportedVariable() override;

  // Appends the current text quoted, as PrintQuotedString does.
  void PrintMe(IOBuffer* out) override;

 private:
  const std::string* value_;
  std::function<std::string()> getter_;
};

// Appends a value as the typed variables print it: integers in decimal,
// bool as 1 or 0, double as "%.12g", float as "%g", a view quoted as
// PrintQuotedString does.
template <typename T>
void WriteExportedValue(IOBuffer* out, const T& value);
template <>
void WriteExportedValue<bool>(IOBuffer* out, const bool& value);
template <>
void WriteExportedValue<int>(IOBuffer* out, const int& value);
template <>
void WriteExportedValue<unsigned int>(IOBuffer* out, const unsigned int& value);
template <>
void WriteExportedValue<long>(IOBuffer* out, const long& value);
template <>
void WriteExportedValue<long long>(IOBuffer* out, const long long& value);
template <>
void WriteExportedValue<double>(IOBuffer* out, const double& value);
template <>
void WriteExportedValue<float>(IOBuffer* out, const float& value);
template <>
void WriteExportedValue<absl::string_view>(IOBuffer* out, const absl::string_view& value);

// A value of a simple type (bool, int, unsigned int, long, long long,
// absl::string_view) read at each print through a pointer to the owner's
// storage or from a function; `mutex`, when not null, is held for the read.
//
//   static int open_files = 0;
//   static ExportedVariable<int> var("open-files", &mu, &open_files, EV_DOC("Files open."));
template <typename T>
class ExportedVariable : public ExportedVariableList {
 public:
  ExportedVariable(absl::string_view name, absl::Mutex* mutex, const T* value,
                   const char* docstring = nullptr)
      : ExportedVariableList(name, mutex, docstring), value_ptr_(value) {
    Initialize();
  }
  ExportedVariable(absl::string_view name, absl::Mutex* mutex, std::function<T()> value_fn,
                   const char* docstring = nullptr)
      : ExportedVariableList(name, mutex, docstring),
        value_ptr_(nullptr),
        value_fn_(std::move(value_fn)) {
    Initialize();
  }
  ~ExportedVariable() override { Destroy(); }

  void PrintMe(IOBuffer* out) override {
    absl::MutexLockMaybe lock(mutex_);
    WriteExportedValue<T>(out, value_ptr_ != nullptr ? *value_ptr_ : value_fn_());
  }

 private:
  const T* value_ptr_;
  std::function<T()> value_fn_;
};

// Lets Abseil's formatting write straight into a byte buffer.
void AbslFormatFlush(IOBuffer* out, absl::string_view text);

// Appends the HTML-escaped name in bold with the escaped tooltip below it,
// its first ": " turned into a line break:
// "<span><b>NAME</b><div>TOOLTIP</div></span> ".
void EmitNameWithTooltip(IOBuffer* out, absl::string_view name, absl::string_view tooltip);

// Receives swept variables; the formats derive from it.
class ExpVarFormatter {
 public:
  explicit ExpVarFormatter(ExportedVariableList::EmitChoice choice);
  virtual ~ExpVarFormatter();
  ExpVarFormatter(const ExpVarFormatter&) = delete;
  ExpVarFormatter& operator=(const ExpVarFormatter&) = delete;

  virtual bool Add(ExportedVariableList* variable) = 0;
  virtual bool Add(const expvar::VariableProto* variable) = 0;
  virtual void AddNotFound(const std::string& name) = 0;
  // The number of variables written; the base writes nothing.
  virtual int32_t Finalize() { return count_; }

  void set_include_hidden(bool include) { include_hidden_ = include; }
  // Add for each variable of the list, in order.
  void AddListProto(const expvar::ListProto& list);

  static const std::string& GetName(const expvar::VariableProto* variable) {
    return variable->name();
  }
  static bool GetValue(const expvar::VariableProto* variable, IOBuffer* out) {
    return ExportedVariableList::ConvertValue(*variable, out);
  }
  static bool HasDocstring(const expvar::VariableProto* variable) {
    return variable->has_docstring();
  }
  static const std::string& Docstring(const expvar::VariableProto* variable) {
    return variable->docstring();
  }

 protected:
  ExportedVariableList::EmitChoice choice_;
  bool include_hidden_ = false;
  IOBuffer scratch_;
  int32_t count_ = 0;
};

namespace expvar {

using ExporterCallback = Callback1<ListProto*>;
using SelectiveExporterCallback = Callback2<const std::vector<absl::string_view>&, ListProto*>;

struct ExporterHandle {
  int32_t id = -1;
  ExporterCallback* callback = nullptr;
};

struct SelectiveExporterHandle {
  int32_t id = -1;
  SelectiveExporterCallback* callback = nullptr;
};

// The callback must be non-null and repeatable; it is not owned.
ExporterHandle RegisterExporter(ExporterCallback* callback);
// False for a default handle; a corrupt one is logged and gives false.
bool UnregisterExporter(ExporterHandle handle);
SelectiveExporterHandle RegisterSelectiveExporter(SelectiveExporterCallback* callback);
// Stands in for `alternative_of` when names are selected.
SelectiveExporterHandle RegisterSelectiveExporterAsAlternative(
    ExporterHandle alternative_of, SelectiveExporterCallback* callback);
bool UnregisterSelectiveExporter(SelectiveExporterHandle handle);

// Registration for an object's lifetime.
class RegisterVariableExporter {
 public:
  RegisterVariableExporter() = default;
  RegisterVariableExporter(ExporterCallback* callback, bool take_ownership);
  ~RegisterVariableExporter();
  RegisterVariableExporter(const RegisterVariableExporter&) = delete;
  RegisterVariableExporter& operator=(const RegisterVariableExporter&) = delete;
  void Init(ExporterCallback* callback, bool take_ownership);

 private:
  ExporterHandle handle_;
  ExporterCallback* owned_callback_ = nullptr;
};

class RegisterSelectiveVariableExporter {
 public:
  RegisterSelectiveVariableExporter() = default;
  RegisterSelectiveVariableExporter(SelectiveExporterCallback* callback, bool take_ownership);
  ~RegisterSelectiveVariableExporter();
  RegisterSelectiveVariableExporter(const RegisterSelectiveVariableExporter&) = delete;
  RegisterSelectiveVariableExporter& operator=(const RegisterSelectiveVariableExporter&) = delete;
  void Init(SelectiveExporterCallback* callback, bool take_ownership);

 private:
  SelectiveExporterHandle handle_;
  SelectiveExporterCallback* owned_callback_ = nullptr;
};

// Message helpers: each appends one variable or map entry.
void AddInt(absl::string_view name, int64_t value, ListProto* list,
            const char* docstring = nullptr);
void AddFloat(absl::string_view name, double value, ListProto* list,
              const char* docstring = nullptr);
void AddString(absl::string_view name, absl::string_view value, ListProto* list,
               const char* docstring = nullptr);
MapProto* AddMap(absl::string_view name, absl::string_view label, ListProto* list,
                 const char* docstring = nullptr);
void AddMapInt(absl::string_view key, int64_t value, MapProto* map);
void AddMapFloat(absl::string_view key, double value, MapProto* map);
void AddMapString(absl::string_view key, absl::string_view value, MapProto* map);
// Null or empty does nothing; a text not made by EV_DOC is logged and
// ignored.
void SetDocstring(const char* docstring, VariableProto* variable);

namespace internal {

template <typename T>
struct ProtectedState {
  explicit ProtectedState(T* value) : value_(value) {}
  T* value_;
  int users_ = 0;
  absl::CondVar released_;
  bool removed_ = false;
};

// The process-wide registry of variables and exporter callbacks.
class GlobalState {
 public:
  GlobalState();
  // The one registry, made on first use and never destroyed.
  static GlobalState* Get();

  // Calls into variables and callbacks keep the lock from now on.
  void SetTestMode();

  int AddExportedVariableList(ExportedVariableList* list);
  void RemoveExportedVariableList(int id, ExportedVariableList* list);
  int AddExporterCallback(ExporterCallback* callback);
  void RemoveExporterCallback(int id, ExporterCallback* callback);
  int AddSelectiveExporterCallback(int alternative_to, SelectiveExporterCallback* callback);
  void RemoveSelectiveExporterCallback(int id, SelectiveExporterCallback* callback);

  // The number of registered variables met, visited or not.
  int SweepExportedVariableList(ExpVarFormatter* formatter);
  // The number of names found; names without a variable go to *not_found.
  int SweepExportedVariableListNames(ExpVarFormatter* formatter,
                                     const std::vector<absl::string_view>& names,
                                     bool all_matches,
                                     std::vector<absl::string_view>* not_found);
  int SweepExportedVariableListRawNames(ExpVarFormatter* formatter,
                                        const std::vector<absl::string_view>& names,
                                        std::vector<absl::string_view>* not_found);
  int SweepExportedVariableListRE(ExpVarFormatter* formatter, const re2::RE2& re);
  int SweepExporterCallback(bool without_alternatives, ListProto* out);
  int SweepAllExporterCallback(ListProto* out) { return SweepExporterCallback(false, out); }
  int SweepExporterCallbackWithoutAlternatives(ListProto* out) {
    return SweepExporterCallback(true, out);
  }
  int SweepSelectiveExporterCallback(const std::vector<absl::string_view>& names,
                                     ListProto* out);

 private:
  using ListEntry = ProtectedState<ExportedVariableList>;
  using ExporterEntry = ProtectedState<ExporterCallback>;
  using SelectiveEntry = ProtectedState<SelectiveExporterCallback>;

  template <typename T, typename Call>
  void VisitPinned(ProtectedState<T>* entry, Call&& call) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  template <typename T>
  void Unpin(ProtectedState<T>* entry) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  template <typename T, typename Call>
  void Visit(ProtectedState<T>* entry, Call&& call) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  // Pins every live entry of `entries` and visits them one by one, so that
  // changes to the name's list while the lock is released do no harm.
  void VisitAllPinned(const std::vector<ListEntry*>& entries, ExpVarFormatter* formatter)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  template <typename T>
  int TakeId(std::vector<ProtectedState<T>*>* slots, std::vector<int>* free_ids,
             ProtectedState<T>* entry) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  template <typename T>
  void WaitAndFree(ProtectedState<T>* entry) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);

  absl::Mutex mu_;
  // Keys are owned copies of the names; newest first per name.
  std::unordered_map<std::string, std::vector<ListEntry*>> lists_by_name_ ABSL_GUARDED_BY(mu_);
  std::unordered_map<std::string, std::unordered_set<ListEntry*>> lists_by_base_name_
      ABSL_GUARDED_BY(mu_);
  std::vector<ListEntry*> lists_ ABSL_GUARDED_BY(mu_);
  std::vector<ExporterEntry*> exporters_ ABSL_GUARDED_BY(mu_);
  std::vector<SelectiveEntry*> selective_exporters_ ABSL_GUARDED_BY(mu_);
  std::vector<int> free_list_ids_ ABSL_GUARDED_BY(mu_);
  std::vector<int> free_exporter_ids_ ABSL_GUARDED_BY(mu_);
  std::vector<int> free_selective_exporter_ids_ ABSL_GUARDED_BY(mu_);
  std::unordered_map<int, int> alternatives_ ABSL_GUARDED_BY(mu_);
  bool unlock_during_sweeps_ ABSL_GUARDED_BY(mu_) = true;
};

}  // namespace internal
}  // namespace expvar

// Registry test mode: every call into a variable keeps the registry lock.
void SetExportedVariableFormatTestMode();

#endif  // TOLVA_STATS_IO_EXPORTED_VARIABLE_H_
