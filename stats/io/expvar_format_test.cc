/*
 * Checks the exact output of each format for live variables, hand-built messages and names not
 * found. Each case renders into a fresh buffer or list and compares the whole result, so stray
 * separators or leftovers of a rejected variable would show. RawText supplies printed text of any
 * form, which lets the typed list be tested on malformed maps and on numbers in other notations.
 */
#include "stats/io/expvar_format.h"

#include <zlib.h>

#include <cstring>
#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "stats/io/exported_map.h"

namespace {

using ::testing::StartsWith;

// Prints its text as it is.
class RawText : public ExportedVariableList {
 public:
  // Initialize runs in the body, when text_ is filled and the PrintMe override is in effect, so
  // printing works from then on.
  RawText(absl::string_view name, std::string text)
      : ExportedVariableList(name, nullptr, nullptr), text_(std::move(text)) {
    Initialize();
  }
  // Destroy has to run here, while text_ and the PrintMe override still exist; by the time the
  // base destructor runs both are gone.
  ~RawText() override { Destroy(); }
  void PrintMe(IOBuffer* out) override { out->Append(text_.data(), text_.size()); }

 private:
  std::string text_;
};

// A message with a name and no value. Tests add values to it, or leave it as it is to make
// conversion fail.
expvar::VariableProto Message(const std::string& name) {
  expvar::VariableProto v;
  v.set_name(name);
  return v;
}

TEST(ExpVarTextFormatTest, Lines) {
  // Both variables read this one integer, so their lines differ only in name and documentation.
  int requests = 7;
  ExportedVariable<int> counted("requests", nullptr, &requests, EV_DOC("Total requests."));
  ExportedVariable<int> bare("format_bare", nullptr, &requests);
  struct Case {
    ExportedVariableList::EmitChoice choice;
    ExportedVariableList* variable;
    const char* want;
  };
  const Case cases[] = {
      {ExportedVariableList::EMIT_VALUES, &counted, "requests 7\n"},
      {ExportedVariableList::EMIT_VALUES_AND_DOCSTRINGS, &counted,
       "requests 7 \"Total requests.\"\n"},
      {ExportedVariableList::EMIT_VALUES_AND_DOCSTRINGS, &bare, "format_bare 7 (null)\n"},
      {ExportedVariableList::EMIT_DOCSTRINGS, &bare, ""},
  };
  for (const Case& c : cases) {
    IOBuffer out(1024, 0, 1024);
    ExpVarTextFormat text(c.choice, &out);
    // The result is not checked here; a skipped variable shows as an empty buffer, as for bare
    // with documentation only.
    text.Add(c.variable);
    EXPECT_EQ(out.ToString(), c.want) << c.choice;
  }

  IOBuffer out(1024, 0, 1024);
  ExpVarTextFormat text(ExportedVariableList::EMIT_VALUES, &out);
  // The space keeps this name out of the output, while qps on the next line is echoed.
  text.AddNotFound("a b");
  text.AddNotFound("qps");
  const expvar::VariableProto empty = Message("no_value");
  EXPECT_FALSE(text.Add(&empty));  // nothing of it stays
  expvar::VariableProto both = Message("both");
  // With both values set the int is printed, hence "both 3" below.
  both.set_int_value(3);
  both.set_double_value(0.5);
  EXPECT_TRUE(text.Add(&both));
  EXPECT_EQ(out.ToString(), "(Variable not found)\nqps (Variable not found)\nboth 3\n");
  // Only the last message counts: two names were not found and one message was rejected.
  EXPECT_EQ(text.Finalize(), 1);
}

TEST(ExpVarHtmlFormatTest, StyleNamesAndEscaping) {
  // Length and checksum pin the style text byte for byte, so any edit to kStyle must update both
  // numbers, and the 447 in the checksum call too.
  EXPECT_EQ(std::strlen(ExpVarHtmlFormat::kStyle), 447u);
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(ExpVarHtmlFormat::kStyle), 447), 0xee9c23fdu);

  int value = 1;
  // The docstring has a location prefix, after which the tooltip breaks the line, and a < that
  // must come out escaped.
  ExportedVariable<int> documented("html_doc", nullptr, &value, EV_DOC("src/x:1: a<b"));
  // Without documentation this one takes the plain bold path, where name and value are both
  // escaped.
  ExportedVariable<std::string> text("html<name>", nullptr, [] { return std::string("<v>"); });
  IOBuffer out(4096, 0, 4096);
  ExpVarHtmlFormat html(ExportedVariableList::EMIT_VALUES_AND_DOCSTRINGS, &out);
  html.Add(&documented);
  html.Add(&text);
  html.AddNotFound("x&y");
  EXPECT_EQ(html.Finalize(), 2);
  EXPECT_EQ(out.ToString(),
            std::string(ExpVarHtmlFormat::kStyle) +
                "<tt>\n"
                "<span><b>html_doc</b><div>src/x:1:<br>a&lt;b</div></span> 1<br>\n"
                "<b>html&lt;name&gt;</b> &lt;v&gt;<br>\n"
                "<b>x&amp;y</b> (Variable not found)<br>\n"
                "</tt>\n");

  IOBuffer plain(1024, 0, 1024);
  ExpVarHtmlFormat values(ExportedVariableList::EMIT_VALUES, &plain);
  // No style block without documentation, and no closing tag before Finalize.
  EXPECT_EQ(plain.ToString(), "<tt>\n");
}

TEST(ExpVarPrintFormatTest, OneLine) {
  int v1 = 1;
  int v2 = 2;
  ExportedVariable<int> first("print_v1", nullptr, &v1);
  ExportedVariable<int> second("print_v2", nullptr, &v2);
  IOBuffer out(1024, 0, 1024);
  ExpVarPrintFormat print(ExportedVariableList::EMIT_VALUES, &out);
  print.Add(&first);
  const expvar::VariableProto empty = Message("no_value");
  EXPECT_FALSE(print.Add(&empty));  // the separator goes too
  print.Add(&second);
  EXPECT_EQ(print.Finalize(), 2);
  EXPECT_EQ(out.ToString(), "1 2\n");

  IOBuffer none(1024, 0, 1024);
  // Finalize without any Add returns 0 and must not write the newline.
  EXPECT_EQ(ExpVarPrintFormat(ExportedVariableList::EMIT_VALUES, &none).Finalize(), 0);
  EXPECT_EQ(none.ToString(), "");
}

TEST(ExpVarAccumulateTest, KeyValuePairs) {
  ExportedVariable<std::string> text("kv_text", nullptr, [] { return std::string("a b"); });
  EV_KeyValueList list;
  ExpVarAccumulateToKeyValuePB kv(ExportedVariableList::EMIT_VALUES, &list);
  kv.Add(&text);
  kv.AddNotFound("gone");
  ASSERT_EQ(list.pair_size(), 2);
  // The quotes of the printed string stay in the pair; the typed list below strips them.
  EXPECT_EQ(list.pair(0).value(), "\"a b\"");
  EXPECT_EQ(list.pair(1).value(), "(Variable not found)");

  // Documentation only: undocumented variables and names not found are left out.
  int value = 1;
  ExportedVariable<int> documented("kv_doc", nullptr, &value, EV_DOC("Counted."));
  EV_KeyValueList docs;
  ExpVarAccumulateToKeyValuePB doc_pairs(ExportedVariableList::EMIT_DOCSTRINGS, &docs);
  // This variable has no docstring, so it is refused and leaves no pair behind.
  EXPECT_FALSE(doc_pairs.Add(&text));
  EXPECT_TRUE(doc_pairs.Add(&documented));
  doc_pairs.AddNotFound("gone");
  ASSERT_EQ(docs.pair_size(), 1);
  EXPECT_EQ(docs.pair(0).value(), "");
  EXPECT_EQ(docs.pair(0).docstring(), "Counted.");
}

TEST(ExpVarAccumulateTest, ListReadsValuesBack) {
  // One entry is a number and one is not, which shows that entries of a map are typed separately.
  RawText bad_entry("list_map_text", "map:code 200:5 404:x");
  ExportedVariable<std::string> quoted("list_quoted", nullptr,
                                       [] { return std::string("abc def"); });
  RawText number("list_number", "1e3");
  // The entry 200 has no colon, so the whole variable is rejected, not just that entry.
  RawText broken("list_broken", "map:code 200");
  expvar::ListProto list;
  ExpVarAccumulateToListProto proto(ExportedVariableList::EMIT_VALUES, &list);
  EXPECT_TRUE(proto.Add(&bad_entry));
  EXPECT_TRUE(proto.Add(&quoted));
  EXPECT_TRUE(proto.Add(&number));
  EXPECT_FALSE(proto.Add(&broken));
  // Three of the four remain: the element begun for the broken map was removed again.
  ASSERT_EQ(list.variable_size(), 3);
  const expvar::MapProto& map = list.variable(0).value_map();
  EXPECT_EQ(map.label(), "code");
  ASSERT_EQ(map.pairs_size(), 2);
  EXPECT_EQ(map.pairs(0).key(), "200");
  EXPECT_EQ(map.pairs(0).int_value(), 5);
  EXPECT_EQ(map.pairs(1).key(), "404");
  EXPECT_EQ(map.pairs(1).string_value(), "x");
  EXPECT_EQ(list.variable(1).string_value(), "abc def");
  EXPECT_EQ(list.variable(2).double_value(), 1000);

  // The map text printed by a message goes through the same rule.
  expvar::VariableProto message = Message("status");
  // The space in the label is printed as an underscore, since a space separates entries in the map
  // text.
  message.mutable_value_map()->set_label("status code");
  auto* entry = message.mutable_value_map()->add_pairs();
  entry->set_key("200");
  entry->set_int_value(5);
  IOBuffer out(1024, 0, 1024);
  EXPECT_TRUE(ExportedVariableList::ConvertValue(message, &out));
  EXPECT_EQ(out.ToString(), "map:status_code 200:5");
}

}  // namespace
