/*
 * Tests the registry behind ExportedVariableList, the typed variables built on it, and the
 * exporters with their message helpers. Most registry tests create small variable classes, sweep
 * them through the shared GlobalState with a formatter that records what it receives, and compare
 * the record. The typed tests call PrintMe directly, without a sweep. As all tests of the process
 * share one registry, a variable has to be gone when its test ends, which its destructor takes
 * care of.
 */
#include "stats/io/exported_variable.h"

#include <string>
#include <thread>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/synchronization/notification.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "re2/re2.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using expvar::internal::GlobalState;

class TextVariable : public ExportedVariableList {
 public:
  TextVariable(absl::string_view name, std::string value, const char* doc = nullptr)
      : ExportedVariableList(name, nullptr, doc), value_(std::move(value)) {
    // Registers the object, so it comes last: from here on a sweep may call PrintMe, which reads
    // value_.
    Initialize();
  }
  // Destroy has to run in this destructor, while value_ and the override of PrintMe still exist.
  // In the base destructor a sweep on another thread could reach an object that is already half
  // gone.
  ~TextVariable() override { Destroy(); }
  void PrintMe(IOBuffer* out) override { out->Append(value_.data(), value_.size()); }

 private:
  std::string value_;
};

// Records "name=value" of every variable it receives.
class RecordingFormatter : public ExpVarFormatter {
 public:
  RecordingFormatter() : ExpVarFormatter(ExportedVariableList::EMIT_VALUES) {}
  bool Add(ExportedVariableList* variable) override {
    IOBuffer out(1024, 0, 1024);
    variable->PrintMe(&out);
    seen.push_back(variable->name() + "=" + out.ToString());
    return true;
  }
  bool Add(const expvar::VariableProto* variable) override {
    // For a variable from an exporter only the name is recorded, without a value.
    seen.push_back(variable->name());
    return true;
  }
  void AddNotFound(const std::string& name) override { seen.push_back("missing " + name); }
  std::vector<std::string> seen;
};

std::string Quoted(absl::string_view s) {
  IOBuffer out(1024, 0, 1024);
  ExportedVariableList::PrintQuotedString(s, &out);
  return out.ToString();
}

TEST(ExportedVariableListTest, NamesAndHiddenVariables) {
  struct Case {
    const char* name;
    const char* canonical;
    const char* base;
  };
  // The labels reach from the first '{' to the last '}', and the text after them moves in front:
  // in "a{x}b{y}c" the c joins the a and "{x}b{y}" goes to the end. In "x}y{" no '}' follows the
  // '{', so the name stays, though the base name still stops at the brace.
  for (const Case& c : {Case{"foo{a=1}_bar", "foo_bar{a=1}", "foo_bar"},
                        Case{"foo{a=1}", "foo{a=1}", "foo"}, Case{"a{x}b{y}c", "ac{x}b{y}", "ac"},
                        Case{"plain", "plain", "plain"}, Case{"x}y{", "x}y{", "x}y"}}) {
    TextVariable v(c.name, "1");
    EXPECT_EQ(v.name(), c.canonical) << c.name;
    EXPECT_EQ(v.base_name(), c.base) << c.name;
  }
  EXPECT_TRUE(TextVariable("hidden_debug", "").hidden());
  // One letter short of the prefix, and below a capital letter, are both not hidden: the prefix
  // has to match exactly.
  EXPECT_FALSE(TextVariable("hidde", "").hidden());
  EXPECT_FALSE(TextVariable("Hidden_x", "").hidden());
}

TEST(ExportedVariableListTest, DocstringsNeedTheMarker) {
  EXPECT_STREQ(TextVariable("d1", "", EV_DOC("Files opened.")).docstring(), "Files opened.");
  // The marker byte alone is a valid, empty docstring and is not part of the result; text without
  // it gives nullptr and one error in the log.
  EXPECT_STREQ(TextVariable("d2", "", "\001").docstring(), "");
  LogCapture log;
  EXPECT_EQ(TextVariable("d3", "", "plain text").docstring(), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("/varz docstrings should be created with the EV_DOC macro.  Ignoring "
                          "d3: \"plain text\""));
}

TEST(ExportedVariableListTest, PrintQuotedString) {
  struct Case {
    const char* in;
    const char* out;
  };
  // White space brings the surrounding quotes, double quotes inside are dropped, a line feed
  // becomes a blank, and one at the end disappears. So "a\"b" needs no quotes and prints as ab,
  // while "a\n" prints as a in quotes.
  for (const Case& c : {Case{"a\nb", "\"a b\""}, Case{"a\"b", "ab"}, Case{"", ""},
                        Case{"x", "x"}, Case{"a\n", "\"a\""}, Case{"say \"hi\"", "\"say hi\""},
                        Case{"a\"\n\"b", "\"a b\""}}) {
    EXPECT_EQ(Quoted(c.in), c.out) << c.in;
  }
  IOBuffer out(1024, 0, 1024);
  // The cast gives the null pointer the type of a C string, which is printed as "(null)" without
  // quotes.
  ExportedVariableList::PrintQuotedString(static_cast<const char*>(nullptr), &out);
  EXPECT_EQ(out.ToString(), "(null)");
  absl::SetFlag(&FLAGS_expvar_retain_newlines_in_varz_output, true);
  // The line feed is kept, but it still causes the surrounding quotes.
  EXPECT_EQ(Quoted("a\nb"), "\"a\nb\"");
  absl::SetFlag(&FLAGS_expvar_retain_newlines_in_varz_output, false);
}

TEST(ExportedVariableListDeathTest, SecondDestroyDies) {
  class Twice : public ExportedVariableList {
   public:
    Twice() : ExportedVariableList("twice", nullptr, nullptr) { Initialize(); }
    void PrintMe(IOBuffer*) override {}
    void DestroyNow() { Destroy(); }
  };
  // The statement runs in a child process, so no variable called twice is left in the registry of
  // the other tests.
  EXPECT_DEATH(
      {
        Twice t;
        t.DestroyNow();
        t.DestroyNow();
      },
      "Destroy\\(\\) called twice");
}

TEST(RegistryTest, SweepsByNameAndBaseName) {
  TextVariable a1("x{a=1}", "1");
  TextVariable a2("x{a=2}", "2");
  RecordingFormatter raw;
  std::vector<absl::string_view> not_found;
  // The result counts the names that were found, not the variables: x is one name with two
  // variants.
  EXPECT_EQ(GlobalState::Get()->SweepExportedVariableListRawNames(&raw, {"x"}, &not_found), 1);
  EXPECT_THAT(raw.seen, UnorderedElementsAre("x{a=1}=1", "x{a=2}=2"));
  EXPECT_THAT(not_found, IsEmpty());
  RecordingFormatter named;
  EXPECT_EQ(GlobalState::Get()->SweepExportedVariableListNames(&named, {"x", "x{a=2}", "x"}, false,
                                                               &not_found),
            1);
  EXPECT_THAT(named.seen, ElementsAre("x{a=2}=2"));
  // A lookup by full name does not find label variants, so x is missing, and it is listed as often
  // as it was requested.
  EXPECT_THAT(not_found, ElementsAre("x", "x"));
}

TEST(ExportedStringTest, PrintsTheCurrentTextQuoted) {
  std::string dir = "/data dir";
  std::vector<std::string> seen;
  {
    // Declared before the variables that use them, mu and calls are destroyed after those have
    // left the registry.
    absl::Mutex mu;
    ExportedVariable<std::string> by_value("string_by_value", &mu, &dir);
    int calls = 0;
    ExportedVariable<std::string> by_getter("string_by_getter", nullptr,
                                            [&calls] { return "call " + std::to_string(++calls); });
    RecordingFormatter first;
    std::vector<absl::string_view> not_found;
    GlobalState::Get()->SweepExportedVariableListRawNames(
        &first, {"string_by_value", "string_by_getter"}, &not_found);
    // A later change shows in the next print; line feeds fold to a blank.
    dir = "two\nlines";
    RecordingFormatter second;
    GlobalState::Get()->SweepExportedVariableListRawNames(&second, {"string_by_value"},
                                                          &not_found);
    // The getter runs once for each print. The second sweep does not name it, so only "call 1" is
    // ever seen.
    EXPECT_THAT(first.seen, UnorderedElementsAre("string_by_value=\"/data dir\"",
                                                 "string_by_getter=\"call 1\""));
    EXPECT_THAT(second.seen, ElementsAre("string_by_value=\"two lines\""));
  }
  RecordingFormatter gone;
  std::vector<absl::string_view> not_found;
  // The scope has ended and taken both variables out of the registry, so no name is found.
  EXPECT_EQ(GlobalState::Get()->SweepExportedVariableListRawNames(&gone, {"string_by_value"},
                                                                  &not_found),
            0);
}

TEST(RegistryTest, SameNameKeepsBothNewestFirst) {
  TextVariable older("dup", "old");
  std::vector<absl::string_view> not_found;
  {
    TextVariable newer("dup", "new");
    RecordingFormatter one, all;
    GlobalState::Get()->SweepExportedVariableListNames(&one, {"dup"}, false, &not_found);
    GlobalState::Get()->SweepExportedVariableListNames(&all, {"dup"}, true, &not_found);
    EXPECT_THAT(one.seen, ElementsAre("dup=new"));
    // With the flag argument true both variables are given, the newer one first; with false the
    // newer one hides the older.
    EXPECT_THAT(all.seen, ElementsAre("dup=new", "dup=old"));
  }
  RecordingFormatter after;
  GlobalState::Get()->SweepExportedVariableListNames(&after, {"dup"}, false, &not_found);
  // Removing the newer variable brings the older one back under the same name.
  EXPECT_THAT(after.seen, ElementsAre("dup=old"));
  RecordingFormatter re;
  EXPECT_EQ(GlobalState::Get()->SweepExportedVariableListRE(&re, re2::RE2("du.")), 1);
  EXPECT_THAT(re.seen, ElementsAre("dup=old"));
}

TEST(RegistryTest, IdsAreReused) {
  auto first = std::make_unique<TextVariable>("ids_a", "");
  auto second = std::make_unique<TextVariable>("ids_b", "");
  // ids_a stays registered while the id of ids_b is given back, so the new variable has exactly
  // that free id to take again.
  const int freed = second->id();
  second.reset();
  TextVariable again("ids_c", "");
  EXPECT_EQ(again.id(), freed);
  TextVariable next("ids_d", "");
  // The freed id is in use again at this point, so the next variable needs another one.
  EXPECT_GT(next.id(), freed);
}

// A variable that blocks in PrintMe until told to go on.
class SlowVariable : public ExportedVariableList {
 public:
  SlowVariable() : ExportedVariableList("slow_variable", nullptr, nullptr) { Initialize(); }
  ~SlowVariable() override { Destroy(); }
  void PrintMe(IOBuffer* out) override {
    printing.Notify();
    // Both notifications are used up by one call, so the object can be printed only once.
    go_on.WaitForNotification();
    out->Append("done", 4);
  }
  absl::Notification printing, go_on;
};

TEST(RegistryTest, RemovalWaitsForAPrintInProgress) {
  // Made with new because another thread deletes it while the sweep is still running.
  auto* slow = new SlowVariable;
  std::vector<absl::string_view> not_found;
  RecordingFormatter formatter;
  std::thread sweep([&] {
    GlobalState::Get()->SweepExportedVariableListNames(&formatter, {"slow_variable"}, true,
                                                       &not_found);
  });
  // Without this wait the removal could come before the sweep reaches the variable, and nothing
  // would be left to wait for.
  slow->printing.WaitForNotification();
  absl::Notification removed;
  std::thread remove([&] {
    delete slow;
    removed.Notify();
  });
  // The removal cannot finish while the print is inside the variable.
  EXPECT_FALSE(removed.WaitForNotificationWithTimeout(absl::Milliseconds(50)));
  // slow can still be used here: its destructor is waiting in Destroy, and the members are
  // destroyed only after that.
  slow->go_on.Notify();
  sweep.join();
  remove.join();
  EXPECT_THAT(formatter.seen, ElementsAre("slow_variable=done"));
}

class CountingExporter : public expvar::ExporterCallback {
 public:
  explicit CountingExporter(std::string name) : name_(std::move(name)) {}
  bool IsRepeatable() const override { return true; }
  // The value is fixed at 1; the tests look only at the name.
  void Run(expvar::ListProto* out) override { expvar::AddInt(name_, 1, out); }

 private:
  std::string name_;
};

class NamesExporter : public expvar::SelectiveExporterCallback {
 public:
  bool IsRepeatable() const override { return true; }
  void Run(const std::vector<absl::string_view>& names, expvar::ListProto* out) override {
    for (absl::string_view name : names) expvar::AddString(name, "selected", out);
  }
};

TEST(ExporterTest, AlternativesAndHandles) {
  CountingExporter plain("plain");
  NamesExporter selective, second;
  expvar::ExporterHandle handle = expvar::RegisterExporter(&plain);
  expvar::SelectiveExporterHandle alt =
      expvar::RegisterSelectiveExporterAsAlternative(handle, &selective);
  expvar::SelectiveExporterHandle alt2 =
      expvar::RegisterSelectiveExporterAsAlternative(handle, &second);
  expvar::ListProto all, without;
  GlobalState::Get()->SweepAllExporterCallback(&all);
  GlobalState::Get()->SweepExporterCallbackWithoutAlternatives(&without);
  auto names = [](const expvar::ListProto& list) {
    std::vector<std::string> out;
    for (const auto& v : list.variable()) out.push_back(v.name());
    return out;
  };
  // The full sweep asks the plain exporter alone; its alternatives add nothing to it.
  EXPECT_THAT(names(all), ElementsAre("plain"));
  // One alternative is enough for this sweep to leave the plain exporter out.
  EXPECT_THAT(names(without), IsEmpty());
  expvar::ListProto selected;
  // The result is the number of selective callbacks that ran. Both alternatives are asked and each
  // echoes q, so it appears twice.
  EXPECT_EQ(GlobalState::Get()->SweepSelectiveExporterCallback({"q"}, &selected), 2);
  EXPECT_THAT(names(selected), ElementsAre("q", "q"));
  // Removing the plain exporter leaves the selective ones registered.
  EXPECT_TRUE(expvar::UnregisterExporter(handle));
  expvar::ListProto after;
  EXPECT_EQ(GlobalState::Get()->SweepSelectiveExporterCallback({"r"}, &after), 2);
  EXPECT_TRUE(expvar::UnregisterSelectiveExporter(alt));
  EXPECT_TRUE(expvar::UnregisterSelectiveExporter(alt2));

  LogCapture log;
  EXPECT_FALSE(expvar::UnregisterExporter(expvar::ExporterHandle()));
  // An empty handle is refused without a message, while a filled one that belongs to no exporter,
  // as below, also logs a warning.
  EXPECT_THAT(log.Messages(), IsEmpty());
  EXPECT_FALSE(expvar::UnregisterExporter(expvar::ExporterHandle{5, nullptr}));
  ASSERT_EQ(log.Messages(absl::LogSeverity::kWarning).size(), 1u);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning)[0],
              ::testing::StartsWith("Attempting to unregister a corrupt ExporterHandle.\n"));
}

TEST(ExporterDeathTest, NullCallbackDies) {
  EXPECT_DEATH(expvar::RegisterExporter(nullptr), "callback != nullptr");
}

TEST(MessageHelpersTest, MapAndDocstrings) {
  expvar::ListProto list;
  expvar::MapProto* map = expvar::AddMap("m", "l", &list, EV_DOC("A map."));
  EXPECT_EQ(map->pairs_size(), 0);
  // AddMap returns the map inside the list, so entries added through this pointer show up in list
  // without a further step.
  expvar::AddMapInt("a", 1, map);
  EXPECT_EQ(list.variable(0).docstring(), "A map.");
  EXPECT_EQ(list.variable(0).value_map().label(), "l");
  EXPECT_EQ(list.variable(0).value_map().pairs(0).int_value(), 1);
  LogCapture log;
  expvar::AddInt("n", 3, &list, "no marker");
  // The variable itself is added all the same; only the docstring without the marker is dropped.
  EXPECT_FALSE(list.variable(1).has_docstring());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("/varz docstrings should be created with the EV_DOC macro.  name = [n]. "
                          "Ignoring: no marker"));
}

}  // namespace

namespace typed_variables {

template <typename T>
std::string Printed(ExportedVariable<T>* variable) {
  IOBuffer out(1024, 0, 1024);
  variable->PrintMe(&out);
  return out.ToString();
}

TEST(TypedExportedVariableTest, PrintsEachType) {
  absl::Mutex mu;
  bool flag = true;
  // The getter is called at each print, so the change of flag below shows without any call to the
  // variable.
  ExportedVariable<bool> by_bool("typed_bool", nullptr, [&flag] { return flag; });
  EXPECT_EQ(Printed(&by_bool), "1");
  flag = false;
  EXPECT_EQ(Printed(&by_bool), "0");

  int n = -5;
  ExportedVariable<int> by_int("typed_int", &mu, &n, EV_DOC("An int."));
  EXPECT_EQ(Printed(&by_int), "-5");
  // The values are chosen to break a wrong type: 4294967295 would turn negative as a signed int,
  // and -9000000000 does not fit into 32 bits.
  ExportedVariable<unsigned int> by_unsigned("typed_unsigned", nullptr,
                                             [] { return 4294967295u; });
  EXPECT_EQ(Printed(&by_unsigned), "4294967295");
  ExportedVariable<long> by_long("typed_long", nullptr, [] { return -9000000000L; });
  EXPECT_EQ(Printed(&by_long), "-9000000000");
  const long long big = 9223372036854775807LL;
  ExportedVariable<long long> by_long_long("typed_long_long", nullptr, &big);
  EXPECT_EQ(Printed(&by_long_long), "9223372036854775807");

  // The C-string form stops at a NUL; a view prints whole.
  const std::string inner_nul("ab\0cd", 5);
  ExportedVariable<std::string> by_string("typed_string", nullptr, &inner_nul);
  EXPECT_EQ(Printed(&by_string), "ab");
  // The view refers to the bytes of inner_nul, which is declared earlier and so outlives the
  // variable.
  ExportedVariable<absl::string_view> by_view("typed_view", nullptr,
                                              [&inner_nul] { return absl::string_view(inner_nul); });
  EXPECT_EQ(Printed(&by_view), inner_nul);
}

TEST(TypedExportedVariableTest, FloatingFormats) {
  IOBuffer out(1024, 0, 1024);
  WriteExportedValue<double>(&out, 1.0 / 3);
  out.Append(" ", 1);
  WriteExportedValue<float>(&out, 1.0f / 3);
  // A double prints with twelve significant digits and a float with six.
  EXPECT_EQ(out.ToString(), "0.333333333333 0.333333");
}

TEST(EmitNameWithTooltipTest, EscapesAndBreaksAtFirstColon) {
  IOBuffer out(1024, 0, 1024);
  EmitNameWithTooltip(&out, "a<b", "src/x:12: the value: total");
  // The break comes at the first colon that is followed by a blank, and this blank is dropped. The
  // colon in "src/x:12" has none after it, and the later one in "value: total" is no longer looked
  // at.
  EXPECT_EQ(out.ToString(),
            "<span><b>a&lt;b</b><div>src/x:12:<br>the value: total</div></span> ");
  IOBuffer plain(1024, 0, 1024);
  EmitNameWithTooltip(&plain, "n", "<no colon>");
  // Without such a colon the text stays in one piece, and it is escaped just like the name.
  EXPECT_EQ(plain.ToString(), "<span><b>n</b><div>&lt;no colon&gt;</div></span> ");
}

}  // namespace typed_variables
