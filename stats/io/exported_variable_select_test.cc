/*
 * Runs the select, match, print and extract operations of ExportedVariableList against variables
 * and exporters that each test registers for itself. Variables are local objects that leave the
 * registry at the end of their scope, and exporters are removed by handle or by a registration
 * object. The registry and the flags are shared by the whole process, so tests use names of their
 * own, set changed flags back, and look for parts of the text where a full listing may hold other
 * variables.
 */
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "iobuffer/message_stream.h"
#include "re2/re2.h"
#include "stats/io/ev_keyvalue.pb.h"
#include "stats/io/expvar.pb.h"
#include "stats/io/exported_variable.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr auto kValues = ExportedVariableList::EMIT_VALUES;

std::string Text(const IOBuffer& out) { return out.ToString(); }

// Adds fixed variables; as a plain exporter each Run appends all of them.
class FixedExporter : public expvar::ExporterCallback {
 public:
  explicit FixedExporter(std::vector<std::pair<std::string, int>> variables)
      : variables_(std::move(variables)) {}
  bool IsRepeatable() const override { return true; }
  void Run(expvar::ListProto* out) override {
    // Lets a test tell whether the exporter was asked at all, apart from what it added.
    ++runs;
    for (const auto& [name, value] : variables_) expvar::AddInt(name, value, out);
  }
  int runs = 0;

 private:
  std::vector<std::pair<std::string, int>> variables_;
};

// Answers every requested name with the text "selected".
class EchoExporter : public expvar::SelectiveExporterCallback {
 public:
  bool IsRepeatable() const override { return true; }
  void Run(const std::vector<absl::string_view>& names, expvar::ListProto* out) override {
    for (absl::string_view name : names) expvar::AddString(name, "selected", out);
  }
};

class SelectTest : public ::testing::Test {
 protected:
  // Output is appended, so a test that prints more than once takes a fresh buffer for each further
  // print.
  IOBuffer out_{1024, 0, 1024};
};

TEST_F(SelectTest, ByNameReportsMissingNames) {
  int x_value = 7;
  ExportedVariable<int> x("x", nullptr, &x_value);
  EXPECT_FALSE(ExportedVariableList::PrintSelected({"x", "nosuchvar"}, &out_, kValues));
  // Variables that were found come first; the missing names follow once all sources have been
  // asked.
  EXPECT_EQ(Text(out_), "x 7\nnosuchvar (Variable not found)\n");

  IOBuffer quiet(1024, 0, 1024);
  EXPECT_FALSE(ExportedVariableList::PrintSelected({"nosuchvar", "ignore_missing_vars"}, &quiet,
                                                   kValues));
  // The switch name hides its own not-found line as well, so nothing is printed, yet the call
  // still returns false.
  EXPECT_EQ(Text(quiet), "");

  IOBuffer found(1024, 0, 1024);
  EXPECT_TRUE(ExportedVariableList::PrintSelected({"x"}, &found, kValues));
  EXPECT_EQ(Text(found), "x 7\n");
}

TEST_F(SelectTest, LabelsInTheMiddleFindTheCanonicalName) {
  int total = 3;
  ExportedVariable<int> variable("x_total{b=2}", nullptr, &total);
  // The request is brought into the form "x_total{b=2}" before the lookup, and the output shows
  // that form, not the one asked for.
  EXPECT_TRUE(ExportedVariableList::PrintSelected({"x{b=2}_total"}, &out_, kValues));
  EXPECT_EQ(Text(out_), "x_total{b=2} 3\n");
}

TEST_F(SelectTest, SameNameGivesTheLaterUnlessAllAreAsked) {
  int first = 1, second = 2;
  ExportedVariable<int> a("twice", nullptr, &first);
  ExportedVariable<int> b("twice", nullptr, &second);
  EXPECT_TRUE(ExportedVariableList::PrintSelected({"twice"}, &out_, kValues));
  EXPECT_EQ(Text(out_), "twice 2\n");

  absl::SetFlag(&FLAGS_output_all_variables_with_same_name, true);
  IOBuffer both(1024, 0, 1024);
  const bool found = ExportedVariableList::PrintSelected({"twice"}, &both, kValues);
  // Set back before the expectations, so that no later code in this process runs with the flag on.
  absl::SetFlag(&FLAGS_output_all_variables_with_same_name, false);
  EXPECT_TRUE(found);
  // The most recently registered variable comes first, which is also why the single answer above
  // is 2.
  EXPECT_EQ(Text(both), "twice 2\ntwice 1\n");
}

TEST_F(SelectTest, ExportersServeMissingNames) {
  FixedExporter plain({{"from_plain", 4}, {"from_plain", 5}, {"other", 6}});
  expvar::ExporterHandle handle = expvar::RegisterExporter(&plain);
  EXPECT_TRUE(ExportedVariableList::PrintSelected({"from_plain"}, &out_, kValues));
  // Each missing name takes the first variable that carries it.
  EXPECT_EQ(Text(out_), "from_plain 4\n");

  // With a selective alternative the plain exporter is no longer asked.
  EchoExporter echo;
  expvar::SelectiveExporterHandle alt =
      expvar::RegisterSelectiveExporterAsAlternative(handle, &echo);
  // The first selection has already run the plain exporter, so only the change from here on
  // counts.
  const int runs = plain.runs;
  IOBuffer selected(1024, 0, 1024);
  EXPECT_TRUE(ExportedVariableList::PrintSelected({"asked"}, &selected, kValues));
  EXPECT_EQ(Text(selected), "asked selected\n");
  // The echo answers the only name, and the sweep returns before it turns to plain exporters.
  EXPECT_EQ(plain.runs, runs);
  EXPECT_TRUE(expvar::UnregisterSelectiveExporter(alt));
  EXPECT_TRUE(expvar::UnregisterExporter(handle));
}

TEST_F(SelectTest, RawNamesTakeEveryLabelVariant) {
  int a = 1, b = 2, unrelated = 3;
  ExportedVariable<int> rpc_a("rpc{m=a}", nullptr, &a);
  ExportedVariable<int> rpc_b("rpc{m=b}", nullptr, &b);
  ExportedVariable<int> other("rpc_count", nullptr, &unrelated);
  FixedExporter plain({{"rpc{m=c}", 9}, {"rpcx", 8}});
  // This object registers the exporter for its own lifetime. It is declared after plain and is
  // therefore destroyed before it.
  expvar::RegisterVariableExporter registration(&plain, false);

  EXPECT_TRUE(ExportedVariableList::PrintSelectedRawNames({"rpc"}, &out_, kValues));
  const std::string text = Text(out_);
  // Parts are compared instead of the whole text, so the test does not depend on the order of the
  // label variants.
  EXPECT_THAT(text, HasSubstr("rpc{m=a} 1\n"));
  EXPECT_THAT(text, HasSubstr("rpc{m=b} 2\n"));
  EXPECT_THAT(text, HasSubstr("rpc{m=c} 9\n"));
  EXPECT_THAT(text, Not(HasSubstr("rpc_count")));
  // "rpcx" and "rpc_count" begin with the requested text but have different base names, so a
  // prefix match would fail here.
  EXPECT_THAT(text, Not(HasSubstr("rpcx")));

  IOBuffer missing(1024, 0, 1024);
  // One missing name is enough for false, although the variants of rpc are printed.
  EXPECT_FALSE(
      ExportedVariableList::PrintSelectedRawNames({"rpc", "norpc"}, &missing, kValues));
  EXPECT_THAT(Text(missing), HasSubstr("norpc (Variable not found)\n"));
  IOBuffer quiet(1024, 0, 1024);
  EXPECT_FALSE(ExportedVariableList::PrintSelectedRawNames({"norpc", "ignore_missing_vars"},
                                                           &quiet, kValues));
  EXPECT_EQ(Text(quiet), "");
}

TEST_F(SelectTest, ExpressionsMatchWholeNames) {
  int one = 1, two = 2;
  ExportedVariable<int> m1("match_one", nullptr, &one);
  ExportedVariable<int> m2("match_two", nullptr, &two);
  EXPECT_TRUE(ExportedVariableList::PrintMatched(RE2("match_o.*"), &out_, kValues));
  EXPECT_EQ(Text(out_), "match_one 1\n");
  IOBuffer none(1024, 0, 1024);
  // "match_" is only the beginning of both names, and a full match is required.
  EXPECT_FALSE(ExportedVariableList::PrintMatched(RE2("match_"), &none, kValues));
  EXPECT_EQ(Text(none), "");

  IOBuffer html(1024, 0, 1024);
  EXPECT_FALSE(ExportedVariableList::PrintMatchedInHTML(RE2("(unclosed"), &html, kValues));
  // The format writes its opening line when it is built. The broken expression makes the sweep
  // return before Finalize, so no closing line follows.
  EXPECT_EQ(Text(html), "<tt>\n");
  IOBuffer closed(1024, 0, 1024);
  EXPECT_TRUE(ExportedVariableList::PrintMatchedInHTML(RE2("match_two"), &closed, kValues));
  // Here the sweep reaches its own Finalize, which writes the closing line.
  EXPECT_EQ(Text(closed), "<tt>\n<b>match_two</b> 2<br>\n</tt>\n");

  expvar::ListProto list;
  EXPECT_TRUE(ExportedVariableList::ExtractMatched(RE2("match_.*"), &list));
  ASSERT_EQ(list.variable_size(), 2);
  // The sum 1 + 2 holds in either order of the two variables.
  EXPECT_EQ(list.variable(0).int_value() + list.variable(1).int_value(), 3);
}

TEST_F(SelectTest, HiddenVariablesShowOnlyWhenNamed) {
  int secret = 5;
  ExportedVariable<int> hidden("hidden_select_secret", nullptr, &secret);
  ExportedVariableList::PrintAll(&out_, kValues);
  EXPECT_THAT(Text(out_), Not(HasSubstr("hidden_select_secret")));
  IOBuffer matched(1024, 0, 1024);
  // The object matched (so the answer is true) but the format leaves it out.
  EXPECT_TRUE(ExportedVariableList::PrintMatched(RE2("hidden_select_.*"), &matched, kValues));
  EXPECT_EQ(Text(matched), "");
  IOBuffer with_hidden(1024, 0, 1024);
  EXPECT_TRUE(ExportedVariableList::PrintMatched(RE2("hidden_select_.*"), true, &with_hidden,
                                                 kValues));
  EXPECT_EQ(Text(with_hidden), "hidden_select_secret 5\n");
  IOBuffer selected(1024, 0, 1024);
  // Naming the variable is enough: the selection by name turns hidden variables on by itself.
  EXPECT_TRUE(ExportedVariableList::PrintSelected({"hidden_select_secret"}, &selected, kValues));
  EXPECT_EQ(Text(selected), "hidden_select_secret 5\n");
}

TEST_F(SelectTest, PrintListsNamesForHidden) {
  int a = 1, b = 2;
  ExportedVariable<int> shown("print_shown", nullptr, &a);
  ExportedVariable<int> hidden("hidden_print", nullptr, &b);
  EXPECT_TRUE(ExportedVariableList::Print("hidden", &out_, kValues));
  const std::string text = Text(out_);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_THAT(text, HasSubstr("print_shown"));
  EXPECT_THAT(text, HasSubstr("hidden_print"));
  // In the list of names no value may follow, and print_shown with its value 1 would give such a
  // text.
  EXPECT_THAT(text, Not(HasSubstr(" 1")));

  IOBuffer one(1024, 0, 1024);
  EXPECT_TRUE(ExportedVariableList::Print("hidden_print", &one, kValues));
  // For a single variable Print writes the value alone, without the name in front.
  EXPECT_EQ(Text(one), "2\n");
  IOBuffer none(1024, 0, 1024);
  EXPECT_FALSE(ExportedVariableList::Print("nosuchvar", &none, kValues));
  // A missing name leaves the buffer empty in this format; only the return value tells.
  EXPECT_EQ(Text(none), "");
}

TEST_F(SelectTest, PrintInHtmlEscapesForPre) {
  std::string value = "a<b>&\nc";
  ExportedVariable<std::string> text("html_pre", nullptr, &value);
  // Without the flag the line feed would be folded to a blank before the text reaches the
  // escaping.
  absl::SetFlag(&FLAGS_expvar_retain_newlines_in_varz_output, true);
  EXPECT_TRUE(ExportedVariableList::PrintInHTML("html_pre", &out_, kValues));
  absl::SetFlag(&FLAGS_expvar_retain_newlines_in_varz_output, false);
  // The quotes come from printing a string with white space in it. They are added before the
  // escaping and so appear in escaped form themselves.
  EXPECT_EQ(Text(out_), "&quot;a&lt;b&gt;&amp;\nc&quot;\n");
}

TEST_F(SelectTest, MessagesCarryTheSelection) {
  int x_value = 7;
  ExportedVariable<int> x("pb_x", nullptr, &x_value);
  // The call returns false, but the message is still written, and the missing name becomes a pair
  // of its own.
  EXPECT_FALSE(ExportedVariableList::PrintSelectedToPB({"pb_x", "pb_missing"}, &out_));
  EV_KeyValueList pairs;
  ASSERT_TRUE(proto2::bridge::ParseFromIOBuffer(&out_, &pairs));
  ASSERT_EQ(pairs.pair_size(), 2);
  EXPECT_EQ(pairs.pair(0).key(), "pb_x");
  EXPECT_EQ(pairs.pair(0).value(), "7");
  EXPECT_EQ(pairs.pair(1).key(), "pb_missing");
  EXPECT_EQ(pairs.pair(1).value(), "(Variable not found)");

  IOBuffer all(1024, 0, 1024);
  ExportedVariableList::PrintAllToPB(&all, kValues);
  EV_KeyValueList every;
  ASSERT_TRUE(proto2::bridge::ParseFromIOBuffer(&all, &every));
  std::vector<std::string> keys;
  for (const EV_KeyValuePair& pair : every.pair()) {
    // Other variables may be registered in the process, so just the pair of this test is picked
    // out.
    if (pair.key() == "pb_x") keys.push_back(pair.value());
  }
  EXPECT_THAT(keys, ElementsAre("7"));

  expvar::ListProto list;
  EXPECT_TRUE(ExportedVariableList::ExtractSelected({"pb_x"}, &list));
  ASSERT_EQ(list.variable_size(), 1);
  EXPECT_EQ(list.variable(0).int_value(), 7);
}

}  // namespace
