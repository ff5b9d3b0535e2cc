/*
 * Pins the exact results, error texts and log lines of the static spec-text functions. Inputs that
 * share one check sit in tables of text and expected outcome, and loops print the failing text;
 * the rest are single expectations. Where a function writes to an argument, the tests often fill
 * it first with a marker such as "kept", so that appending, replacing and leaving alone can be
 * told apart. Log checks hold a LogCapture that must be alive before the call under test. Apart
 * from the log verbosity, which one test raises and puts back, the tests share no state.
 */
#include "nlp/components/component_utilities.h"

#include <set>
#include <string>
#include <vector>

#include "absl/log/globals.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;

using CU = ComponentUtilities;

struct OptionsCase {
  std::string text;
  char separator;
  // Compared as a whole vector, so order and repeated keys count: "k=a:k=b" must give both pairs.
  ComponentOptionList want;
};

// Items are cut at the separator first and then at their first "=", so "c=x=y" gives the value
// "x=y". A block is measured, not searched: in "data=#BINDATA#3:a:b:c=1" the 3 bytes after the
// length's ":" are "a:b", and the next ":" ends the item.
TEST(ComponentOptionsTest, ParsesItemsQuotesAndBlocks) {
  const OptionsCase cases[] = {
      {"a=1:b:c=x=y", ':', {{"a", "1"}, {"b", ""}, {"c", "x=y"}}},
      {"a=:b=2", ':', {{"a", ""}, {"b", "2"}}},
      {"::a=1::", ':', {{"a", "1"}}},
      {"k=a:k=b", ':', {{"k", "a"}, {"k", "b"}}},
      {"k=\"\":n=1", ':', {{"k", ""}, {"n", "1"}}},
      {"k=\"a\"\"b\"", ':', {{"k", "a\"b"}}},
      {"k=\"x:y\":n=1", ':', {{"k", "x:y"}, {"n", "1"}}},
      {"k=\"", ':', {{"k", ""}}},
      // A quote never closed swallows the rest of the text.
      {"k=\"x:y:z", ':', {{"k", "x:y:z"}}},
      // A value that begins with "--" keeps its quotes and separators.
      {"f=--opt=\"a:b\":n=1", ':', {{"f", "--opt=\"a:b\""}, {"n", "1"}}},
      {"data=#BINDATA#3:a:b:c=1", ':', {{"data", "a:b"}, {"c", "1"}}},
      {"v=#BINDATA#0:", ':', {{"v", ""}}},
      // A block inside a value stays encoded; quotes around it still go.
      {"v=x#BINDATA#2:ab", ':', {{"v", "x#BINDATA#2:ab"}}},
      {"v=\"q\"#BINDATA#3:\":\"", ':', {{"v", "q#BINDATA#3:\":\""}}},
      // Bytes after a leading block up to the separator are dropped.
      {"v=#BINDATA#1:xyz:w", ':', {{"v", "x"}, {"w", ""}}},
      {"a=1,b=\"x,y\",c", ',', {{"a", "1"}, {"b", "x,y"}, {"c", ""}}},
      {"a=x:y,b", ',', {{"a", "x:y"}, {"b", ""}}},
  };
  for (const OptionsCase& c : cases) {
    absl::StatusOr<ComponentOptionList> got = CU::ParseOptions(c.text, c.separator);
    // ASSERT rather than EXPECT, because the next line dereferences the result, which must not
    // happen on an error status.
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.status();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// The block is built with an explicit size because a plain C string would end at the NUL: 9 bytes
// of prefix, 2 for "6:" and 6 of data make 17.
TEST(ComponentOptionsTest, BlockBytesAreOpaque) {
  // Separators, quotes, "=" and NUL inside a block are data.
  const std::string block("#BINDATA#6:a\":=\0b", 17);
  const std::string text = "m=" + block + ":z=1";
  absl::StatusOr<ComponentOptionList> got = CU::ParseOptions(text, ':');
  ASSERT_TRUE(got.ok()) << got.status();
  // The expected value needs its size too; without the 6 it would stop after "=" and lose the NUL
  // and the "b".
  EXPECT_THAT(*got, ElementsAre(Pair("m", std::string("a\":=\0b", 6)), Pair("z", "1")));
}

struct FailureCase {
  std::string text;
  // The complete status message, not a fragment; the spec list test reuses this type.
  std::string message;
};

// Key errors quote the failing item alone, so "a=1:=2" reports '=2'. Of the length errors,
// 99999999999 is refused as a number because it exceeds 32 bits, while 9 parses and is then found
// longer than the text. "03" parses as 3, but the text does not begin with "3:", so a leading zero
// is refused as well.
TEST(ComponentOptionsTest, MalformedTextIsAnError) {
  const FailureCase cases[] = {
      {"=x", "Found empty key in '=x'"},
      {"a=1:=2", "Found empty key in '=2'"},
      {"v=#BINDATA#9:abc", "len <= orig_len"},
      {"v=#BINDATA#3", "len <= orig_len"},
      {"v=#BINDATA#x:abc", "Could not parse length in 'x'"},
      {"v=#BINDATA#", "Could not parse length in ''"},
      {"v=#BINDATA#-2:abc", "Could not parse length in '-2'"},
      {"v=#BINDATA#99999999999:a", "Could not parse length in '99999999999'"},
      // Near the 32-bit limit the block length must not wrap around.
      {"v=#BINDATA#2147483647:ab", "len <= orig_len"},
      {"v=#BINDATA#03:abc", "Could not consume 3: in 03:abc"},
  };
  for (const FailureCase& c : cases) {
    absl::StatusOr<ComponentOptionList> got = CU::ParseOptions(c.text, ':');
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.status().code(), absl::StatusCode::kInvalidArgument) << c.text;
    EXPECT_EQ(got.status().message(), c.message) << c.text;
  }
}

TEST(ComponentOptionsTest, StringFormsReplaceOnlyOnSuccess) {
  ComponentOptionList list = {{"old", "1"}};
  // The first item is good and the second has no key, so a parser writing straight into the list
  // would leave (a, 1) behind.
  EXPECT_FALSE(CU::ParseOptionsString("a=1:=2", &list).ok());
  EXPECT_THAT(list, ElementsAre(Pair("old", "1")));
  ASSERT_TRUE(CU::ParseOptionsString("a=1:b", &list).ok());
  EXPECT_THAT(list, ElementsAre(Pair("a", "1"), Pair("b", "")));

  // With "," as separator a ":" is an ordinary value byte and needs no quotes.
  absl::StatusOr<ComponentOptionList> comma = CU::ParseOptionsStringWithComma("a=x:y,b=2");
  ASSERT_TRUE(comma.ok());
  EXPECT_THAT(*comma, ElementsAre(Pair("a", "x:y"), Pair("b", "2")));
}

TEST(ComponentOptionsTest, FindOptionValueTakesTheFirst) {
  const ComponentOptionList list = {{"a", "1"}, {"b", "2"}, {"a", "3"}};
  const std::string fallback = "none";
  EXPECT_EQ(CU::FindOptionValue("a", list, fallback), "1");
  // Compares addresses: the fallback itself comes back, not a copy, so a caller must keep it alive
  // as long as the reference is used.
  EXPECT_EQ(&CU::FindOptionValue("c", list, fallback), &fallback);
}

TEST(ComponentOptionsTest, TracesAtVerbosityOne) {
  // The call returns the previous level, which is put back once the parse is done so that later
  // tests do not log at this level.
  const int old = absl::SetVLogLevel("component_utilities", 1);
  LogCapture log;
  ASSERT_TRUE(CU::ParseOptions("a=1:b", ':').ok());
  absl::SetVLogLevel("component_utilities", old);
  // A superset match: further messages and a different order are accepted. "str: b" is the text
  // left after the first item has been taken off.
  EXPECT_THAT(log.Messages(), testing::IsSupersetOf({"str: a=1:b", "str: b", "Value: 1",
                                                     "Options: result = [(a, 1), (b, )]"}));
}

// One spec with the expected answer of each of the four getters.
struct SpecPartsCase {
  std::string spec;
  std::string name;
  std::string short_name;
  std::string id;
  std::string options;
};

// The head ends at the first ":", so the "/" in "x=a/b" plays no part. Within the head the first
// "/" decides: "A/b/c" has type "A" and short name "b/c". A bare "Type" serves as its own short
// name, which makes its id "Type/Type".
TEST(ComponentSpecTextTest, TakesSpecsApart) {
  const SpecPartsCase cases[] = {
      {"Type", "Type", "Type", "Type/Type", ""},
      {"Type/s:x=a/b", "Type", "s", "Type/s", "x=a/b"},
      {"Type:o=1", "Type", "Type", "Type/Type", "o=1"},
      {"Type/s", "Type", "s", "Type/s", ""},
      {"A/b/c:x", "A", "b/c", "A/b/c", "x"},
  };
  for (const SpecPartsCase& c : cases) {
    EXPECT_EQ(CU::GetComponentName(c.spec, ':'), c.name) << c.spec;
    absl::StatusOr<std::string> short_name = CU::GetComponentShortName(c.spec, ':');
    ASSERT_TRUE(short_name.ok()) << c.spec;
    EXPECT_EQ(*short_name, c.short_name) << c.spec;
    EXPECT_EQ(CU::GetComponentId(c.spec, ':'), c.id) << c.spec;
    EXPECT_EQ(CU::GetComponentOptions(c.spec, ':'), c.options) << c.spec;
  }
  // A "/" that ends the head is an error even though options follow; the message quotes the whole
  // spec.
  absl::StatusOr<std::string> missing = CU::GetComponentShortName("Type/:x=1", ':');
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.status().message(),
            "The separator '/' is not followed by a short name in Type/:x=1");
}

TEST(ComponentSpecTextTest, SplitsSpecLists) {
  std::vector<std::string> out = {"kept"};
  // The empty items from ",," and from the trailing "," are dropped, and "kept" shows that the
  // call appends.
  ASSERT_TRUE(CU::SplitArguments("A/a:x=\"1,2\",,B/b,", ',', &out).ok());
  EXPECT_THAT(out, ElementsAre("kept", "A/a:x=\"1,2\"", "B/b"));

  // A "," (or a quote) among a block's bytes neither splits nor quotes.
  out.clear();
  // The length 3 covers a, the comma and the quote. If that quote counted, the comma before "E/e"
  // would lie inside a quotation and not split.
  ASSERT_TRUE(CU::SplitArguments("D/d:m=#BINDATA#3:a,\",E/e:t=\"x,y\"", ',', &out).ok());
  EXPECT_THAT(out, ElementsAre("D/d:m=#BINDATA#3:a,\"", "E/e:t=\"x,y\""));

  // The set sorts and merges the repeated "B/b"; the list form below keeps text order and repeats.
  absl::StatusOr<std::set<std::string>> set = CU::GetComponentSpecs("B/b,A/a,B/b");
  ASSERT_TRUE(set.ok());
  EXPECT_THAT(*set, ElementsAre("A/a", "B/b"));
  out = {"x"};
  ASSERT_TRUE(CU::GetComponentListFromString("B/b,A/a,B/b", &out).ok());
  EXPECT_THAT(out, ElementsAre("x", "B/b", "A/a", "B/b"));
}

// In the first case "A/a" is complete before the broken block is met, so items must not reach the
// output until the whole text has been split.
TEST(ComponentSpecTextTest, MalformedListsLeaveTheOutputAlone) {
  const FailureCase cases[] = {
      {"A/a,D/d:m=#BINDATA#3", "Found invalid #BINDATA# escape in 'A/a,D/d:m=#BINDATA#3'"},
      {"D/d:m=#BINDATA#5:ab", "Length encoding exceeds actual string 'D/d:m=#BINDATA#5:ab'"},
      {"#BINDATA#q:", "Could not parse length in 'q'"},
      {"#BINDATA#-1:ab", "Could not parse length in '-1'"},
  };
  for (const FailureCase& c : cases) {
    std::vector<std::string> out = {"kept"};
    absl::Status status = CU::SplitArguments(c.text, ',', &out);
    EXPECT_EQ(status.message(), c.message) << c.text;
    EXPECT_THAT(out, ElementsAre("kept")) << c.text;
    EXPECT_FALSE(CU::GetComponentSpecs(c.text).ok()) << c.text;
  }
}

// A "," needs quotes even when the separator is ":", since options also sit inside comma-separated
// spec lists; a ":" needs them only as the separator. A data block needs none because its length
// marks its end. In the last case the quotation closes at the second byte, leaving the comma
// outside.
TEST(ComponentSpecTextTest, NeedsEscaping) {
  EXPECT_FALSE(CU::NeedsEscaping("abc", ':'));
  EXPECT_FALSE(CU::NeedsEscaping("", ':'));
  EXPECT_FALSE(CU::NeedsEscaping("\"a,b\"", ':'));
  EXPECT_FALSE(CU::NeedsEscaping("#BINDATA#1:,", ':'));
  EXPECT_FALSE(CU::NeedsEscaping("a:b", ','));
  EXPECT_TRUE(CU::NeedsEscaping("a,b", ':'));
  EXPECT_TRUE(CU::NeedsEscaping("a=b", ':'));
  EXPECT_TRUE(CU::NeedsEscaping("a:b", ':'));
  // Starts and ends with a quote but is two stretches, not one.
  EXPECT_TRUE(CU::NeedsEscaping("\"\"a,b\"", ':'));
}

// In the second text the block's 2 bytes are "#B", the start of another prefix, so the scan has to
// resume behind the block's bytes. A block of length 0 is replaced too. Errors quote the text
// behind the prefix, or behind the length once that is read, and not the whole spec.
TEST(ComponentSpecTextTest, BinEscapedSpecBlanksBlocks) {
  absl::StatusOr<std::string> one = CU::BinEscapedSpec("M/m:model=#BINDATA#4:abcd:x=1");
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(*one, "M/m:model=#BINDATA#<...>:x=1");
  absl::StatusOr<std::string> two =
      CU::BinEscapedSpec("A/a:p=#BINDATA#2:#B,B/b:q=#BINDATA#0:");
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(*two, "A/a:p=#BINDATA#<...>,B/b:q=#BINDATA#<...>");
  EXPECT_EQ(*CU::BinEscapedSpec("A/a:x=1"), "A/a:x=1");

  EXPECT_EQ(CU::BinEscapedSpec("m=#BINDATA#4").status().message(),
            "Found invalid #BINDATA# escape in '4'");
  EXPECT_EQ(CU::BinEscapedSpec("m=#BINDATA#4:ab").status().message(),
            "Length encoding exceeds actual string 'ab'");
  EXPECT_EQ(CU::BinEscapedSpec("m=#BINDATA#z:ab").status().message(),
            "Could not parse length in 'z'");
}

// The output follows the text and not the key set: keeping {"c", "a"} gives "a=1:c". A key in both
// sets is dropped. The raw value "x,y" gains quotes on the way out, or the comma would split a
// spec list.
TEST(ComponentOptionsWriterTest, ReduceOptionsString) {
  EXPECT_EQ(*CU::ReduceOptionsString("a=1:b=x,y:c", ':', {}, {"a"}), "b=\"x,y\":c");
  EXPECT_EQ(*CU::ReduceOptionsString("a=1:b=x,y:c", ':', {"c", "a"}, {}), "a=1:c");
  EXPECT_EQ(*CU::ReduceOptionsString("a=1:b=2", ':', {"a", "b"}, {"b"}), "a=1");
  // Raw values keep their quoting; empty items and empty values vanish.
  EXPECT_EQ(*CU::ReduceOptionsString("::u=\"l:r\"::e=:k", ':', {}, {}), "u=\"l:r\":e:k");
  EXPECT_EQ(*CU::ReduceOptionsString("m=#BINDATA#3:a:b:n", ':', {}, {}), "m=#BINDATA#3:a:b:n");
  EXPECT_EQ(CU::ReduceOptionsString("a=1:=2", ':', {}, {}).status().message(),
            "Found empty key in '=2'");
}

TEST(ComponentOptionsWriterTest, SetValuesInOptionsString) {
  EXPECT_EQ(*CU::SetValuesInOptionsString("a=1:b", ':', {{"b", "p:q"}}), "a=1:b=\"p:q\"");
  EXPECT_EQ(*CU::SetValuesInOptionsString("a=1:b", ':', {{"z", "9"}}), "a=1:b");
  // A value set to "" keeps its "=", whereas ReduceOptionsString writes an item with an empty
  // value as the bare key.
  EXPECT_EQ(*CU::SetValuesInOptionsString("a=1:b=2", ':', {{"a", ""}}), "a=:b=2");
  // Untouched items are rewritten as well, so "x,y" gains quotes although no value was set.
  EXPECT_EQ(*CU::SetValuesInOptionsString("a=x,y", ':', {}), "a=\"x,y\"");
}

TEST(ComponentOptionsWriterTest, ReplaceStringsInValues) {
  const std::map<std::string, std::string> vars = {{"${a}", "v,w"}};
  // Quoting is decided after the replacement: "${a}b" becomes "v,wb", which then needs quotes. The
  // block's 4 bytes spell "${a}" but stay as they are, since a changed size would no longer match
  // the length.
  EXPECT_EQ(*CU::ReplaceStringsInValues("k=:x=${a}b:d=#BINDATA#4:${a}", ':', vars),
            "k:x=\"v,wb\":d=#BINDATA#4:${a}");
  // Earliest match first, the longest among those that start there.
  EXPECT_EQ(*CU::ReplaceStringsInValues("x=abcab", ':', {{"ab", "1"}, {"abc", "2"}}), "x=21");
  // Repeated search text in a brace list: the first pair wins.
  EXPECT_EQ(*CU::ReplaceStringsInValues("x=a", ':', {{"a", "1"}, {"a", "2"}}), "x=1");
  // Replacements see the raw text, quotes included; an emptied value keeps "=".
  EXPECT_EQ(*CU::ReplaceStringsInValues("x=\"q\":y=z", ':', {{"\"", "'"}, {"z", ""}}),
            "x='q':y=");
}

// The flags are skip_empty, unescape_quotes and strip_quotes, in that order. With all three set, a
// piece that is just two quotes becomes one quote, not an empty piece, so it survives skip_empty.
TEST(ComponentOptionsWriterTest, SplitEscapedStringUsing) {
  EXPECT_THAT(CU::SplitEscapedStringUsing("a|\"b|c\"|", "|", true, false, true),
              ElementsAre("a", "b|c"));
  EXPECT_THAT(CU::SplitEscapedStringUsing("a|\"b|c\"|", "|", false, false, false),
              ElementsAre("a", "\"b|c\"", ""));
  EXPECT_THAT(CU::SplitEscapedStringUsing("x\"\"y;\"p\"\"q\",\"\"", ";,", true, true, true),
              ElementsAre("x\"y", "p\"q", "\""));
  // Empty text has no pieces at all, although "|" at the end of a text gives an empty one when
  // skip_empty is off.
  EXPECT_THAT(CU::SplitEscapedStringUsing("", "|", false, false, false), IsEmpty());

  LogCapture log;
  std::vector<std::string> out = {"kept"};
  CU::SplitEscapedStringUsing("a|\"b", "|", &out, true, false, false);
  EXPECT_THAT(out, ElementsAre("kept", "a", "\"b"));
  // The log shows the text with its quote escaped, but counts the 4 bytes of the original.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Unclosed quotation in \"a|\\\"b\" (4 bytes)"));
}

// A name may hold "-" but not begin with a digit, so "${1x}" and "${}" are passed over. In
// "a=${b:c=..." the ":" ends the value of a before any "}".
TEST(ComponentVariablesTest, FindsVariableNamesInValues) {
  std::set<std::string> seen = {"earlier"};
  absl::StatusOr<std::set<std::string>> names =
      CU::GetVariables("p=${lang}_${x-1}:q=${1x}:r=${}", &seen);
  ASSERT_TRUE(names.ok());
  EXPECT_THAT(*names, ElementsAre("lang", "x-1"));
  // The caller's set is added to, while the returned set leaves out "earlier".
  EXPECT_THAT(seen, ElementsAre("earlier", "lang", "x-1"));

  // Keys are not searched; a reference without "}" ends the search; quoted
  // values are decoded first.
  EXPECT_THAT(*CU::GetVariables("${k}=1:a=${b:c=\"${d:e}\""), IsEmpty());
  EXPECT_THAT(*CU::GetVariables("c=\"${d}:${e_f}\""), ElementsAre("d", "e_f"));
  EXPECT_TRUE(*CU::HasVariables("a=${v}"));
  EXPECT_FALSE(*CU::HasVariables("a=$v"));
  EXPECT_EQ(CU::HasVariables("=${v}").status().message(), "Found empty key in '=${v}'");
}

TEST(ComponentSetsTest, MergeComponentSets) {
  std::set<std::string> merged = {"stale"};
  // The same spec in both sets is no conflict: "x" still stands for one text.
  absl::StatusOr<bool> ok = CU::MergeComponentSets({"A/x:p=1"}, {"A/x:p=1", "B/y"}, &merged);
  ASSERT_TRUE(ok.ok());
  EXPECT_TRUE(*ok);
  EXPECT_THAT(merged, ElementsAre("A/x:p=1", "B/y"));

  // An empty union is a success too and clears the two specs merged before.
  ASSERT_TRUE(*CU::MergeComponentSets({}, {}, &merged));
  EXPECT_THAT(merged, IsEmpty());
}

TEST(ComponentSetsTest, MergeConflictsAreLoggedAndChangeNothing) {
  std::set<std::string> merged = {"kept"};
  {
    // Each capture lives in its own block, so the second case does not see the messages of the
    // first.
    LogCapture log;
    EXPECT_FALSE(*CU::MergeComponentSets({"A/x:p=1"}, {"A/x:p=2"}, &merged));
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre("Reused short_name has different spec: x", "Original spec: A/x:p=1",
                            "Offending component set: component_set2 = [A/x:p=2]"));
  }
  {
    LogCapture log;
    // A clash within one set gets its own message and names that set; the case above is a clash
    // between the sets.
    EXPECT_FALSE(*CU::MergeComponentSets({"A/x:p=1", "B/x"}, {}, &merged));
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre("Double inclusion of short_name: x",
                            "Offending component set: component_set1 = [A/x:p=1, B/x]"));
  }
  EXPECT_THAT(merged, ElementsAre("kept"));
  // A spec without a short name gives an error status, not false, which is reserved for conflicts.
  absl::StatusOr<bool> bad = CU::MergeComponentSets({"A/"}, {}, &merged);
  EXPECT_EQ(bad.status().message(), "The separator '/' is not followed by a short name in A/");
  EXPECT_THAT(merged, ElementsAre("kept"));
}

TEST(ComponentSetsTest, HasValidComponentSpecs) {
  // The empty operation between the colons is ignored, and "B" is found under its type because it
  // has no short name.
  EXPECT_TRUE(CU::HasValidComponentSpecs({"A/x", "B"}, "x::B"));
  LogCapture log;
  EXPECT_FALSE(CU::HasValidComponentSpecs({"A/x", "B"}, "x:y"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("WARNING: Did not find component spec for operation 'y'\n"
                          "List of components: component_specs = [A/x, B]"));
  log.Clear();
  // Every problem is reported, not only the first.
  EXPECT_FALSE(CU::HasValidComponentSpecs({"/s", "A/", "A/x:p=1", "B/x"}, "x"));
  // Warnings follow the set's order, in which "/s" sorts before "A/". "A/x:p=1" comes first and
  // claims "x", so "B/x" is the one refused. The operation "x" is found, so it adds no warning.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Bad component spec: /s", "Bad component spec: A/",
                          "Could not insert: B/x\nList of components: component_specs = "
                          "[/s, A/, A/x:p=1, B/x]"));
}

TEST(ComponentTodoTest, GetOverrideTodo) {
  EXPECT_EQ(*CU::GetOverrideTodo("a:b:c", "b/x"), "a:x:c");
  // The empty operation vanishes, "b" takes "x" from its first pair and "c" takes "z".
  EXPECT_EQ(*CU::GetOverrideTodo("a::b:c", "b/x:b/y:c/z"), "a:x:z");
  const std::string message =
      "Could not parse key-value list. Expected a string of form: "
      "'shortname1/replace1:shortname2/replace2:...' but got ";
  EXPECT_EQ(CU::GetOverrideTodo("a:b", "bx").status().message(), message + "bx");
  EXPECT_EQ(CU::GetOverrideTodo("a:b", "b/").status().message(), message + "b/");
  // An empty override text is an error, not a request to change nothing.
  EXPECT_EQ(CU::GetOverrideTodo("a:b", "").status().message(), message);
}

TEST(ComponentTodoTest, ReduceComponentList) {
  EXPECT_EQ(*CU::ReduceComponentList("A/a,B/b,C/c", "c:a"), "A/a,C/c");
  EXPECT_EQ(*CU::ReduceComponentList("A/a:p=1,A/a:p=2,B/b:q=\"1,2\"", "b:a"),
            "A/a:p=1,B/b:q=\"1,2\"");
  EXPECT_EQ(*CU::ReduceComponentList("A/a", ""), "");

  absl::StatusOr<std::string> missing = CU::ReduceComponentList("A/a,B/b,C/c", "a:z");
  EXPECT_EQ(missing.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(missing.status().message(),
            "Could not find component specs for operations: 'z' while parsing component "
            "specs: A/a,B/b,C/c");
  EXPECT_THAT(std::string(CU::ReduceComponentList("A/a", "z:y:a").status().message()),
              HasSubstr("operations: 'y:z'"));
  EXPECT_FALSE(CU::ReduceComponentList("A/,B/b", "b").ok());
}

}  // namespace
}  // namespace nlp
