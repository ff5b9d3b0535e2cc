// The formats that render swept variables: text lines, HTML, one line of
// values, key/value pairs and typed variable messages.
//
//   IOBuffer out;
//   ExpVarTextFormat text(ExportedVariableList::EMIT_VALUES, &out);
//   text.Add(&variable);   // "requests 7\n"
#ifndef TOLVA_STATS_IO_EXPVAR_FORMAT_H_
#define TOLVA_STATS_IO_EXPVAR_FORMAT_H_

#include <cstdint>
#include <string>

#include "iobuffer/iobuffer.h"
#include "stats/io/ev_keyvalue.pb.h"
#include "stats/io/expvar.pb.h"
#include "stats/io/exported_variable.h"

// "name value docstring\n" per variable.
class ExpVarTextFormat : public ExpVarFormatter {
 public:
  ExpVarTextFormat(ExportedVariableList::EmitChoice choice, IOBuffer* out)
      : ExpVarFormatter(choice), out_(out) {}
  bool Add(ExportedVariableList* variable) override;
  bool Add(const expvar::VariableProto* variable) override;
  void AddNotFound(const std::string& name) override;

 private:
  IOBuffer* out_;
};

// HTML inside <tt>; with values and documentation, a style block that shows
// the documentation on hover.
class ExpVarHtmlFormat : public ExpVarFormatter {
 public:
  ExpVarHtmlFormat(ExportedVariableList::EmitChoice choice, IOBuffer* out);
  bool Add(ExportedVariableList* variable) override;
  bool Add(const expvar::VariableProto* variable) override;
  void AddNotFound(const std::string& name) override;
  int32_t Finalize() override;

  static const char kStyle[];

 private:
  void EmitName(const std::string& name, const char* docstring);
  IOBuffer* out_;
};

// Every variable on one line, separated by spaces.
class ExpVarPrintFormat : public ExpVarFormatter {
 public:
  ExpVarPrintFormat(ExportedVariableList::EmitChoice choice, IOBuffer* out,
                    bool names_only = false)
      : ExpVarFormatter(choice), out_(out), names_only_(names_only) {}
  bool Add(ExportedVariableList* variable) override;
  bool Add(const expvar::VariableProto* variable) override;
  void AddNotFound(const std::string&) override {}
  int32_t Finalize() override;

 private:
  IOBuffer* out_;
  bool names_only_;
};

// One EV_KeyValuePair per variable.
class ExpVarAccumulateToKeyValuePB : public ExpVarFormatter {
 public:
  ExpVarAccumulateToKeyValuePB(ExportedVariableList::EmitChoice choice, EV_KeyValueList* out)
      : ExpVarFormatter(choice), out_(out) {}
  bool Add(ExportedVariableList* variable) override;
  bool Add(const expvar::VariableProto* variable) override;
  void AddNotFound(const std::string& name) override;

 private:
  EV_KeyValueList* out_;
};

// One typed VariableProto per variable; printed values are read back as
// int, double, string or map.
class ExpVarAccumulateToListProto : public ExpVarFormatter {
 public:
  ExpVarAccumulateToListProto(ExportedVariableList::EmitChoice choice, expvar::ListProto* out)
      : ExpVarFormatter(choice), out_(out) {}
  bool Add(ExportedVariableList* variable) override;
  bool Add(const expvar::VariableProto* variable) override;
  void AddNotFound(const std::string& name) override;

 private:
  expvar::ListProto* out_;
};

#endif  // TOLVA_STATS_IO_EXPVAR_FORMAT_H_
