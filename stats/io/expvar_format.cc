/*
 * Renders exported variables, given as live objects or as VariableProto messages, into a caller's
 * buffer or proto list. An Add call first filters the variable, then emits name, value and
 * documentation as choice_ asks, and returns false when the variable adds nothing. Where a value
 * can fail after output has begun, the partial output is taken back by truncating the buffer or
 * removing the last element. The HTML and one-line formats need Finalize after the last Add to
 * complete their output.
 */
#include "stats/io/expvar_format.h"

#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "re2/re2.h"
#include "strings/split/split.h"
#include "webutil/html/html.h"

namespace {

// Bits of choice_: & asks whether a part is wanted, == kDocs whether documentation is the only
// part. A choice of 3 passes both & tests but not == kDocs.
constexpr int kValues = 1;
constexpr int kDocs = 2;

void Append(IOBuffer* out, absl::string_view text) { out->Append(text.data(), text.size()); }

// The view is rebuilt from pointer and length because absl::string_view can be a type distinct
// from std::string_view.
std::string Escaped(absl::string_view text) {
  return webutil::html::EscapeString(std::string_view(text.data(), text.size()));
}

// The rules every format but the print format applies to variable objects:
// hidden ones only when asked for (or for documentation only), and for
// documentation only, documented ones.
bool SkipVariable(ExportedVariableList* variable, int choice, bool include_hidden) {
  if (variable->hidden() && !include_hidden && choice != kDocs) return true;
  // Only a null docstring counts as undocumented; an empty one is still emitted. Once this check
  // has passed, a caller whose choice is kDocs may use docstring() without a null test.
  return choice == kDocs && variable->docstring() == nullptr;
}

// Clearing first keeps the previous variable's text out of this one, so one scratch buffer can
// serve a whole sweep.
std::string Rendered(ExportedVariableList* variable, IOBuffer* scratch) {
  scratch->Clear();
  variable->PrintMe(scratch);
  return scratch->ToString();
}

// The value text of a message, or false when it has none.
bool RenderedValue(const expvar::VariableProto& variable, IOBuffer* scratch, std::string* out) {
  scratch->Clear();
  // On failure *out is left as it was. Callers convert before they emit anything, so they can
  // simply return false.
  if (!ExportedVariableList::ConvertValue(variable, scratch)) return false;
  *out = scratch->ToString();
  return true;
}

// A printed value read back: int, else double, else the text unquoted.
template <typename Message>
void ReadScalar(absl::string_view text, Message* out) {
  int64_t i;
  double d;
  // The order matters: 7 would also parse as a double, so int is tried first. 1e3 is no integer
  // and becomes the double 1000, as does a whole number too large for int64.
  if (absl::SimpleAtoi(text, &i)) {
    out->set_int_value(i);
  } else if (absl::SimpleAtod(text, &d)) {
    out->set_double_value(d);
  } else {
    // The size check keeps a lone quote from counting as both ends. Text printed as "7" with its
    // quotes fails both number parses and stays the string 7.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      text = text.substr(1, text.size() - 2);
    }
    out->set_string_value(std::string(text));
  }
}

// The pair of a variable when only documentation is emitted.
void AddDocumentationPair(EV_KeyValueList* out, const std::string& name,
                          absl::string_view docstring) {
  EV_KeyValuePair* pair = out->add_pair();
  pair->set_key(name);
  // The value is a required field, so it is set even though it is empty; otherwise the pair would
  // not be initialized.
  pair->set_value("");
  pair->set_docstring(std::string(docstring));
}

}  // namespace

// Text.

bool ExpVarTextFormat::Add(ExportedVariableList* variable) {
  if (SkipVariable(variable, choice_, include_hidden_)) return false;
  Append(out_, absl::StrCat(variable->name(), " "));
  if (choice_ & kValues) {
    variable->PrintMe(out_);
    if (choice_ & kDocs) Append(out_, " ");
  }
  // The docstring can be null here only when values are emitted too; it is then printed as (null),
  // as in: format_bare 7 (null).
  if (choice_ & kDocs) ExportedVariableList::PrintQuotedString(variable->docstring(), out_);
  Append(out_, "\n");
  ++count_;
  return true;
}

bool ExpVarTextFormat::Add(const expvar::VariableProto* variable) {
  if (choice_ == kDocs && !variable->has_docstring()) return false;
  // The length before the name is kept so that a failed conversion can be undone. With 46 bytes
  // already written, a message without a value appends its name and is cut back to 46.
  const int64_t start = out_->readable();
  Append(out_, absl::StrCat(variable->name(), " "));
  if (choice_ & kValues) {
    if (!ExportedVariableList::ConvertValue(*variable, out_)) {
      out_->TruncateToLength(start);
      return false;
    }
    if (choice_ & kDocs) Append(out_, " ");
  }
  // A message without a docstring gets no text here, while an object without one gets (null).
  if ((choice_ & kDocs) && variable->has_docstring()) {
    ExportedVariableList::PrintQuotedString(absl::string_view(variable->docstring()), out_);
  }
  Append(out_, "\n");
  ++count_;
  return true;
}

void ExpVarTextFormat::AddNotFound(const std::string& name) {
  if (choice_ == kDocs) return;
  // Built on the first call and never destroyed, so no destructor runs at exit. The match covers
  // the whole name: qps is echoed, but "a b" with its space, or an empty name, gives only the bare
  // notice.
  static const RE2* const kValidName = new RE2("[a-zA-Z0-9{}()=/+*?!_-]+");
  if (RE2::FullMatch(name, *kValidName)) {
    Append(out_, absl::StrCat(name, " (Variable not found)\n"));
  } else {
    Append(out_, "(Variable not found)\n");
  }
}

// HTML.

const char ExpVarHtmlFormat::kStyle[] =
    "<style>\n"
    "span {\n"
    "  position: relative;\n"
    "  cursor: hand;\n"
    "}\n"
    "span b {\n"
    "  text-decoration: none;\n"
    "  color: #CC3300;\n"
    "}\n"
    "span div {\n"
    "  display: none;\n"
    "  z-index: 999;\n"
    "  position: absolute;\n"
    "  top: 2em;\n"
    "  left: 80px;\n"
    "  border: 1px solid #3333CC;\n"
    "  padding: 1px;\n"
    "  background-color: #CCCCFF;\n"
    "  font-size: smaller;\n"
    "  width: 400;\n"
    "}\n"
    "span div:first-line {\n"
    "  text-decoration: underline;\n"
    "}\n"
    "span:hover div {\n"
    "  display: block;\n"
    "}\n"
    "body {\n"
    "  padding-bottom: 100px;\n"
    "}\n"
    "</style>\n";

// Output starts at construction, so the buffer holds the opening tag even if no variable follows.
// The style block is needed only for the choice under which EmitName writes tooltips.
ExpVarHtmlFormat::ExpVarHtmlFormat(ExportedVariableList::EmitChoice choice, IOBuffer* out)
    : ExpVarFormatter(choice), out_(out) {
  if (choice_ == ExportedVariableList::EMIT_VALUES_AND_DOCSTRINGS) Append(out_, kStyle);
  Append(out_, "<tt>\n");
}

// Names are escaped like everything else written: they can come from
// outside (flags, exporters).
void ExpVarHtmlFormat::EmitName(const std::string& name, const char* docstring) {
  // The docstring is handed over unescaped: a<b comes out of the tooltip as a&lt;b, and escaping
  // it here as well would double that.
  if (choice_ == ExportedVariableList::EMIT_VALUES_AND_DOCSTRINGS && docstring != nullptr) {
    EmitNameWithTooltip(out_, name, docstring);
  } else {
    Append(out_, absl::StrCat("<b>", Escaped(name), "</b> "));
  }
}

bool ExpVarHtmlFormat::Add(ExportedVariableList* variable) {
  if (SkipVariable(variable, choice_, include_hidden_)) return false;
  EmitName(variable->name(), variable->docstring());
  if (choice_ == kDocs) {
    // Escaping comes before quoting, so the surrounding quotes are written as they are.
    ExportedVariableList::PrintQuotedString(absl::string_view(Escaped(variable->docstring())),
                                            out_);
  } else {
    // The value goes through scratch_ because it must be escaped before it reaches out_.
    Append(out_, Escaped(Rendered(variable, &scratch_)));
  }
  Append(out_, "<br>\n");
  ++count_;
  return true;
}

bool ExpVarHtmlFormat::Add(const expvar::VariableProto* variable) {
  if (choice_ == kDocs && !variable->has_docstring()) return false;
  std::string value;
  // Converting before EmitName means a message without a value leaves out_ untouched, with no
  // truncation needed.
  if (choice_ != kDocs && !RenderedValue(*variable, &scratch_, &value)) return false;
  EmitName(variable->name(),
           variable->has_docstring() ? variable->docstring().c_str() : nullptr);
  if (choice_ == kDocs) {
    ExportedVariableList::PrintQuotedString(absl::string_view(Escaped(variable->docstring())),
                                            out_);
  } else {
    Append(out_, Escaped(value));
  }
  Append(out_, "<br>\n");
  ++count_;
  return true;
}

void ExpVarHtmlFormat::AddNotFound(const std::string& name) {
  if (choice_ == kDocs) return;
  Append(out_, absl::StrCat("<b>", Escaped(name), "</b> (Variable not found)<br>\n"));
}

// Call once, after the last Add, to close the tag opened by the constructor. Names not found are
// not part of the returned count.
int32_t ExpVarHtmlFormat::Finalize() {
  Append(out_, "</tt>\n");
  return count_;
}

// One line.

bool ExpVarPrintFormat::Add(ExportedVariableList* variable) {
  // Unlike SkipVariable, this keeps hidden variables out even for documentation only, unless
  // include_hidden_ is set.
  if ((choice_ == kDocs && variable->docstring() == nullptr) ||
      (variable->hidden() && !include_hidden_)) {
    return false;
  }
  // The separator goes before every variable but the first, so the line never ends in a space.
  if (count_ > 0) Append(out_, " ");
  // names_only_ overrides the choice for what is printed, though the filter above still uses the
  // choice. When both bits are set, the value is printed and the docstring is not.
  if (names_only_) {
    Append(out_, variable->name());
  } else if (choice_ & kValues) {
    variable->PrintMe(out_);
  } else if (choice_ & kDocs) {
    ExportedVariableList::PrintQuotedString(variable->docstring(), out_);
  }
  ++count_;
  return true;
}

bool ExpVarPrintFormat::Add(const expvar::VariableProto* variable) {
  if (choice_ == kDocs && !variable->has_docstring()) return false;
  // Taken before the separator so that truncation removes the space as well. After "1", a failing
  // message cuts back to length 1 and the next value gives "1 2".
  const int64_t start = out_->readable();
  if (count_ > 0) Append(out_, " ");
  if (names_only_) {
    // No conversion happens on this path, so a message without a value is still listed by name.
    Append(out_, variable->name());
  } else if (choice_ & kValues) {
    if (!ExportedVariableList::ConvertValue(*variable, out_)) {
      out_->TruncateToLength(start);
      return false;
    }
  } else if ((choice_ & kDocs) && variable->has_docstring()) {
    ExportedVariableList::PrintQuotedString(absl::string_view(variable->docstring()), out_);
  }
  ++count_;
  return true;
}

int32_t ExpVarPrintFormat::Finalize() {
  // With nothing added the output stays empty instead of becoming a blank line.
  if (count_ > 0) Append(out_, "\n");
  return count_;
}

// Key/value pairs.

bool ExpVarAccumulateToKeyValuePB::Add(ExportedVariableList* variable) {
  if (SkipVariable(variable, choice_, include_hidden_)) return false;
  if (choice_ == kDocs) {
    AddDocumentationPair(out_, variable->name(), variable->docstring());
    return true;
  }
  // Documentation only has returned above, so this stops a choice without the value bit before a
  // pair is added.
  if (!(choice_ & kValues)) return false;
  EV_KeyValuePair* pair = out_->add_pair();
  pair->set_key(variable->name());
  // The value is the printed text, so a string printed in quotes keeps them.
  pair->set_value(Rendered(variable, &scratch_));
  if ((choice_ & kDocs) && variable->docstring() != nullptr) {
    pair->set_docstring(variable->docstring());
  }
  return true;
}

bool ExpVarAccumulateToKeyValuePB::Add(const expvar::VariableProto* variable) {
  if (choice_ == kDocs) {
    if (!variable->has_docstring()) return false;
    AddDocumentationPair(out_, variable->name(), variable->docstring());
    return true;
  }
  if (!(choice_ & kValues)) return false;
  std::string value;
  // The value is obtained before add_pair, so a failure leaves no half-filled pair in the list.
  if (!RenderedValue(*variable, &scratch_, &value)) return false;
  EV_KeyValuePair* pair = out_->add_pair();
  pair->set_key(variable->name());
  pair->set_value(value);
  if ((choice_ & kDocs) && variable->has_docstring()) pair->set_docstring(variable->docstring());
  return true;
}

void ExpVarAccumulateToKeyValuePB::AddNotFound(const std::string& name) {
  if (choice_ == kDocs) return;
  EV_KeyValuePair* pair = out_->add_pair();
  pair->set_key(name);
  pair->set_value("(Variable not found)");
}

// Typed messages.

bool ExpVarAccumulateToListProto::Add(ExportedVariableList* variable) {
  if (SkipVariable(variable, choice_, include_hidden_)) return false;
  // The element is added first and filled in place, so a later failure has to remove it again.
  expvar::VariableProto* added = out_->add_variable();
  added->set_name(variable->name());
  if ((choice_ & kDocs) && variable->docstring() != nullptr) {
    added->set_docstring(variable->docstring());
  }
  if (!(choice_ & kValues)) return true;
  const std::string text = Rendered(variable, &scratch_);
  // A string printed in quotes starts with the quote, so its content cannot be mistaken for a map.
  if (text.size() > 3 && absl::StartsWith(text, "map:")) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Splits on spaces, then colons: "map:code 200:5 404:x" gives (map, code), (200, 5), (404, x).
    // In "map:code 200" the last part has no colon, so the split fails.
    if (!TOLVAx_strings::SplitStringIntoKeyValuePairs(text, ":", " ", &pairs) ||
        pairs.empty()) {
      // The element just added is the last one. The pointer added must not be used after this.
      out_->mutable_variable()->RemoveLast();
      return false;
    }
    expvar::MapProto* map = added->mutable_value_map();
    map->set_label(pairs[0].second);
    // Pair 0 held the label, so entries start at 1. Each value is typed on its own: 5 becomes an
    // int and x a string in the same map.
    for (size_t i = 1; i < pairs.size(); ++i) {
      auto* entry = map->add_pairs();
      entry->set_key(pairs[i].first);
      ReadScalar(pairs[i].second, entry);
    }
  } else {
    ReadScalar(text, added);
  }
  return true;
}

bool ExpVarAccumulateToListProto::Add(const expvar::VariableProto* variable) {
  if (choice_ == kDocs && !variable->has_docstring()) return false;
  expvar::VariableProto* added = out_->add_variable();
  added->set_name(variable->name());
  if ((choice_ & kDocs) && variable->has_docstring()) added->set_docstring(variable->docstring());
  if (!(choice_ & kValues)) return true;
  // The first value present wins, so a message with both int 3 and double 0.5 yields only the int.
  if (variable->has_int_value()) {
    added->set_int_value(variable->int_value());
  } else if (variable->has_double_value()) {
    added->set_double_value(variable->double_value());
  } else if (variable->has_string_value()) {
    added->set_string_value(variable->string_value());
  } else if (variable->has_value_map()) {
    *added->mutable_value_map() = variable->value_map();
  } else {
    // A message without a value is an error only when values were asked for; documentation only
    // has returned above.
    out_->mutable_variable()->RemoveLast();
    return false;
  }
  return true;
}

void ExpVarAccumulateToListProto::AddNotFound(const std::string& name) {
  if (choice_ == kDocs) return;
  expvar::VariableProto* added = out_->add_variable();
  added->set_name(name);
  // The notice is stored as an ordinary string value, so only its text sets it apart from a real
  // one.
  added->set_string_value("(Variable not found)");
}
