/*
 * Turns token and segment annotations into one line of text by walking their fields by hand. The
 * public functions only pick a flag, the two Print overloads do the formatting, and
 * AppendStringField decides whether a string shows its content or just its size. Apart from the
 * type, a field is printed only when it is set. A string field added to a message has to go
 * through that helper too, or its content would end up in the summaries.
 */
#include "nlp/preproc/segments/segment_debug_string.h"

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"

namespace nlp {
namespace {

// A string field: its length only, or its C-escaped text.
void AppendStringField(absl::string_view name, const std::string& value, bool with_text,
                       std::string* out) {
  if (with_text) {
    // Escaping keeps quotes and line breaks in the value from ending the quoted text or splitting
    // the log line.
    absl::StrAppend(out, " ", name, ": \"", absl::CEscape(value), "\"");
  } else {
    // The size counts bytes, not characters: a lone "é" in UTF-8 gives <2 bytes>.
    absl::StrAppend(out, " ", name, ": <", value.size(), " bytes>");
  }
}

// An enum value by name, or by number when it has none.
template <typename NameFn>
std::string TypeText(bool has_type, int type, NameFn name_of) {
  if (!has_type) return "(unset)";
  const std::string& name = name_of(type);
  // A number without a name yields an empty string, so 13 as a token type prints as "13" rather
  // than as nothing.
  return name.empty() ? absl::StrCat(type) : name;
}

std::string Print(const TokenAnnotation& annotation, bool with_text) {
  std::string out = absl::StrCat(
      "type: ", TypeText(annotation.has_type(), annotation.type(), [](int t) -> const std::string& {
        return TokenAnnotation_AnnotationTypes_Name(
            static_cast<TokenAnnotation::AnnotationTypes>(t));
      }));
  for (const TokenAnnotation::Label& label : annotation.label()) {
    // Each piece brings its own leading space, so optional fields can be left out without any
    // separator logic. A five-byte name and a true flag give " label { name: <5 bytes> flag: true
    // }".
    out += " label {";
    if (label.has_name()) AppendStringField("name", label.name(), with_text, &out);
    if (label.has_data()) AppendStringField("data", label.data(), with_text, &out);
    if (label.has_score()) absl::StrAppend(&out, " score: ", label.score());
    if (label.has_value()) absl::StrAppend(&out, " value: ", label.value());
    if (label.has_flag()) absl::StrAppend(&out, " flag: ", label.flag() ? "true" : "false");
    out += " }";
  }
  return out;
}

std::string Print(const SegmentAnnotation& annotation, bool with_text) {
  std::string out = absl::StrCat(
      "type: ", TypeText(annotation.has_type(), annotation.type(), [](int t) -> const std::string& {
        return SegmentAnnotation_AnnotationTypes_Name(
            static_cast<SegmentAnnotation::AnnotationTypes>(t));
      }));
  for (const SegmentAnnotation::Label& label : annotation.label()) {
    out += " label {";
    for (const SegmentAnnotation::Label::Span& span : label.span()) {
      out += " span {";
      // Presence is tested, not the value: a begin set to 0 prints "begin: 0", an unset one prints
      // nothing.
      if (span.has_begin()) absl::StrAppend(&out, " begin: ", span.begin());
      if (span.has_end()) absl::StrAppend(&out, " end: ", span.end());
      if (span.has_data()) AppendStringField("data", span.data(), with_text, &out);
      if (span.has_score()) absl::StrAppend(&out, " score: ", span.score());
      if (span.has_value()) absl::StrAppend(&out, " value: ", span.value());
      if (span.has_flag()) absl::StrAppend(&out, " flag: ", span.flag() ? "true" : "false");
      out += " }";
    }
    if (label.has_name()) AppendStringField("name", label.name(), with_text, &out);
    out += " }";
  }
  // The field name is repeated for each element, so 1 and 2 print as " value: 1 value: 2".
  for (const int32_t value : annotation.value()) absl::StrAppend(&out, " value: ", value);
  if (annotation.has_data()) AppendStringField("data", annotation.data(), with_text, &out);
  return out;
}

}  // namespace

std::string AnnotationSummary(const TokenAnnotation& annotation) {
  return Print(annotation, false);
}
std::string AnnotationSummary(const SegmentAnnotation& annotation) {
  return Print(annotation, false);
}
std::string AnnotationDebugString(const TokenAnnotation& annotation) {
  return Print(annotation, true);
}
std::string AnnotationDebugString(const SegmentAnnotation& annotation) {
  return Print(annotation, true);
}

}  // namespace nlp
