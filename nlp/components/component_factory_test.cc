/*
 * Tests ComponentFactory and its NLPComponentFactoryImpl helpers against a small group of Widget
 * types whose static counters record live objects and Initialize calls. A typical test creates
 * components from spec text "Type/short:options", then checks the returned pointer or status, the
 * short names held and the counters. The counters are shared by the whole process, so tests
 * compare them with a value read beforehand. LogCapture objects collect log lines where the
 * wording matters. Widget types must be registered in the group before a factory can create them
 * by name.
 */
#include "nlp/components/component_factory.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace factory_test {

// A component group of its own, so that these tests control every type in
// it.
class Widget : public RegistrableNLPComponent {
 public:
  // Atomic because the concurrency test creates widgets from several threads. The constructor and
  // destructor keep this count exact, so a return to an earlier value proves that refused, failed
  // or cleared components were destroyed.
  static std::atomic<int> live;
  static std::atomic<int> initializations;

  Widget() { ++live; }
  ~Widget() override { --live; }

  // The call is counted before the options are looked at, so a failed initialisation counts too.
  // The options text "fail" is the tests' way to provoke an error, and options_ then stays empty.
  absl::Status Initialize(absl::string_view options) {
    ++initializations;
    if (options == "fail") return absl::DataLossError("widget says no");
    options_ = std::string(options);
    return absl::OkStatus();
  }
  void SetSpec(std::unique_ptr<ComponentWorkerSpec> spec) { spec_ = std::move(spec); }
  // Needs SetSpec to have run first, since spec_ is null until then. A widget built by hand has to
  // be given its spec before it is registered.
  std::string GetShortName() const { return spec_->GetShortName(); }
  const std::string& options() const { return options_; }
  void Touch(int* count) { ++*count; }

 private:
  std::unique_ptr<ComponentWorkerSpec> spec_;
  std::string options_;
};

std::atomic<int> Widget::live{0};
std::atomic<int> Widget::initializations{0};

class PlainWidget : public Widget {};
class OtherWidget : public Widget {};

}  // namespace factory_test
}  // namespace nlp

// The string is the group name that lookups and error messages use. It has to equal kWidgetGroup
// below, which the tests pass to the lookup helpers.
DEFINE_NLP_COMPONENT_REGISTRAR_GROUP(nlp::factory_test::Widget, "nlp::factory_test::Widget");

namespace nlp {
namespace factory_test {

REGISTER_NLP_COMPONENT(Widget, PlainWidget);
REGISTER_NLP_COMPONENT(Widget, OtherWidget);

// Names for the type matching: "AlphaThing" and "ABThing" in the group.
class AlphaThing : public Widget {};
// Found from "ab" plus "Thing" only through upper-casing: title case would give "AbThing", which
// is not registered.
class ABThing : public Widget {};
REGISTER_NLP_COMPONENT(Widget, AlphaThing);
REGISTER_NLP_COMPONENT(Widget, ABThing);

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using WidgetFactory = ComponentFactory<Widget>;

constexpr char kWidgetGroup[] = "nlp::factory_test::Widget";

// The text is cut at the first colon, so later colons stay in the options: "A/a:x=1:y" gives "A/a"
// and "x=1:y". Both outputs start as "old" to show that a spec without options clears the options
// string instead of leaving it. A spec with nothing before the colon is rejected.
TEST(ComponentFactoryTest, ParseSpec) {
  std::string type = "old";
  std::string options = "old";
  EXPECT_TRUE(NLPComponentFactoryImpl::ParseSpec("A/a:x=1:y", &type, &options));
  EXPECT_EQ(type, "A/a");
  EXPECT_EQ(options, "x=1:y");
  EXPECT_TRUE(NLPComponentFactoryImpl::ParseSpec("A", &type, &options));
  EXPECT_EQ(type, "A");
  EXPECT_EQ(options, "");
  EXPECT_FALSE(NLPComponentFactoryImpl::ParseSpec(":x", &type, &options));
  EXPECT_EQ(NLPComponentFactoryImpl::FullName("g", "n", "o=1"), "g::n:o=1");
}

// Each case gives a type, a suffix and the registered name it should resolve to. On a miss the
// output string must keep its "unset" value and exactly one warning must be logged; on a match
// there is no warning.
TEST(ComponentFactoryTest, TypeMatchingTriesFourSpellings) {
  struct Case {
    const char* type;
    const char* suffix;
    const char* match;  // null: none
  };
  const Case cases[] = {
      {"PlainWidget", "", "PlainWidget"},
      {"Alpha", "Thing", "AlphaThing"},
      {"alpha", "Thing", "AlphaThing"},
      {"ab", "Thing", "ABThing"},
      {"aB", "Thing", "ABThing"},
      // Without a suffix the title-cased name is the one tried third.
      {"plainWidget", "", "PlainWidget"},
      {"plainwidget", "", nullptr},
      // With the group name as suffix only the name as written can match.
      {"plainWidget", kWidgetGroup, nullptr},
      {"PlainWidget", kWidgetGroup, "PlainWidget"},
  };
  for (const Case& c : cases) {
    std::string match = "unset";
    // A new capture for each case, so one case's warning can't be counted in the next.
    LogCapture log;
    EXPECT_EQ(NLPComponentFactoryImpl::FindValidTypeImpl(kWidgetGroup, c.type, c.suffix, &match),
              c.match != nullptr)
        << c.type;
    if (c.match != nullptr) {
      EXPECT_EQ(match, c.match);
      EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), IsEmpty());
    } else {
      EXPECT_EQ(match, "unset");
      // The expected list comes from the registry itself, so registering another Widget type does
      // not break this check.
      EXPECT_THAT(
          log.Messages(absl::LogSeverity::kWarning),
          ElementsAre(absl::StrCat(
              "Couldn't match type ", c.type, " in group ", kWidgetGroup,
              " (should compile components with 'alwayslink = 1'). Available types: ",
              absl::StrJoin(NLPComponentRegistrarImpl::ListComponents(kWidgetGroup), ","))));
    }
  }
}

// Follows one component through repeated requests. The spec text is the key: the same text gives
// the same pointer, and Initialize runs once however often it is asked for.
TEST(ComponentFactoryTest, OneInstancePerSpecInitialisedOnce) {
  WidgetFactory factory;
  const int initialized = Widget::initializations;
  absl::StatusOr<Widget*> first = factory.CreateComponentWithStatus("PlainWidget/w:x=1");
  ASSERT_TRUE(first.ok()) << first.status();
  EXPECT_EQ((*first)->options(), "x=1");
  absl::StatusOr<Widget*> second = factory.CreateComponentWithStatus("PlainWidget/w:x=1");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);
  // A short name the factory holds stands for its spec.
  EXPECT_EQ(factory.CreateComponent("w"), *first);
  EXPECT_EQ(factory.GetComponent("w"), *first);
  EXPECT_EQ(factory.GetComponent("PlainWidget/w:x=1"), *first);
  // "PlainWidget/w" is neither the spec text used at creation nor a short name. Dropping the
  // options makes it a different spec, so the lookup finds nothing.
  EXPECT_EQ(factory.GetComponent("PlainWidget/w"), nullptr);
  EXPECT_EQ(Widget::initializations - initialized, 1);

  ASSERT_NE(factory.CreateComponent("OtherWidget"), nullptr);
  // Without a slash the type doubles as the short name. The list is sorted, and in ASCII "O" comes
  // before "w".
  EXPECT_THAT(factory.GetShortNames(), ElementsAre("OtherWidget", "w"));
  int touched = 0;
  // Apply calls the method once on each held component, passing the pointer along: two components,
  // so the count ends at 2.
  factory.Apply(&Widget::Touch, &touched);
  EXPECT_EQ(touched, 2);
}

// A miss is returned as kNotFound with the short names that exist, and the process goes on.
TEST(ComponentFactoryTest, GetComponentOrDieNamesTheShortNamesItHas) {
  WidgetFactory factory;
  Widget* const widget = factory.CreateComponent("PlainWidget/w:x=1");
  ASSERT_NE(widget, nullptr);
  // The quote in this short name checks that the listing escapes it, as a\"b, so that names stay
  // distinguishable in the message.
  ASSERT_NE(factory.CreateComponent("OtherWidget/a\"b"), nullptr);
  EXPECT_EQ(factory.GetComponentOrDie("w").value_or(nullptr), widget);
  EXPECT_EQ(factory.GetComponentOrDie("PlainWidget/w:x=1").value_or(nullptr), widget);
  const absl::StatusOr<Widget*> missing = factory.GetComponentOrDie("v");
  EXPECT_EQ(missing.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(missing.status().message(),
            "Unable to get nlp::factory_test::Widget for spec: 'v' Existing short names: "
            "'GetShortNames() = [\"a\\\"b\", \"w\"]'.");
}

// Eight threads ask for two specs, four threads each. Whichever thread comes first, there must be
// two initialisations in total and all threads with the same spec must get the same pointer.
TEST(ComponentFactoryTest, ConcurrentRequestsForOneSpecShareOneInstance) {
  WidgetFactory factory;
  const int initialized = Widget::initializations;
  std::vector<Widget*> results(8, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it. Each thread writes only its own element
    // and the vector is not resized, so the results need no lock; they are read after the joins.
    threads.emplace_back([&factory, &results, t] {
      results[t] = factory.CreateComponent(t % 2 == 0 ? "PlainWidget/p" : "OtherWidget/o");
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Widget::initializations - initialized, 2);
  for (int t = 0; t < 8; ++t) {
    ASSERT_NE(results[t], nullptr);
    // Threads 0 and 1 serve as references for the even and the odd ones: t = 6 is compared with
    // results[0], t = 7 with results[1].
    EXPECT_EQ(results[t], results[t % 2]);
  }
}

// Covers both kinds of clash: a new spec with a short name already taken, and a spec text already
// held. The inner scope destroys the factory, after which the live count must be back where it
// began.
TEST(ComponentFactoryTest, ShortNamesMustBeUnique) {
  const int live = Widget::live;
  {
    WidgetFactory factory;
    ASSERT_NE(factory.CreateComponent("PlainWidget/w:x=1"), nullptr);
    const absl::StatusOr<Widget*> clash = factory.CreateComponentWithStatus("OtherWidget/w:x=2");
    EXPECT_EQ(clash.status().code(), absl::StatusCode::kAlreadyExists);
    EXPECT_EQ(clash.status().message(),
              "Double insertion of nlp::factory_test::Widget 'OtherWidget/w:x=2' and short name "
              "'w'. Short names must be unique. Check if you have used the short name 'w' twice "
              "in your list of component specs. Existing short names: GetShortNames() = "
              "[\"w\"]");
    // The refused component is gone.
    EXPECT_EQ(Widget::live, live + 1);
    EXPECT_EQ(factory.GetComponent("OtherWidget/w:x=2"), nullptr);

    // This widget's own short name "v" is free, so only the spec text clashes, and the message
    // ends without the part about short names.
    std::unique_ptr<Widget> again(new PlainWidget());
    again->SetSpec(std::make_unique<ComponentWorkerSpec>("PlainWidget/v"));
    EXPECT_EQ(factory.RegisterComponent("PlainWidget/w:x=1", std::move(again)).message(),
              "Double insertion of nlp::factory_test::Widget 'PlainWidget/w:x=1'");
    // RegisterComponent took ownership through the unique_ptr, so the refused widget is destroyed
    // and just the first one is left.
    EXPECT_EQ(Widget::live, live + 1);
  }
  EXPECT_EQ(Widget::live, live);
}

// Goes through the ways a creation can fail: unknown type, failing callback, failing Initialize
// and malformed text. None may leave a live widget or a short name behind.
TEST(ComponentFactoryTest, FailuresAreStatusesAndNothingIsKept) {
  WidgetFactory factory;
  const int live = Widget::live;
  LogCapture log;

  // Not registered: the callback still sees the (null) component.
  int calls = 0;
  // The callback returns OK here, yet the creation still fails: its approval can't make up for a
  // component that doesn't exist.
  const absl::StatusOr<Widget*> unknown = factory.CreateComponentWithStatus<ComponentWorkerSpec>(
      "T/t", [&calls](const ComponentWorkerSpec& spec, Widget* widget) {
        ++calls;
        EXPECT_EQ(spec.GetShortName(), "t");
        EXPECT_EQ(widget, nullptr);
        return absl::OkStatus();
      });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(unknown.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(unknown.status().message(),
            absl::StrCat(
                "Failed to create nlp::factory_test::Widget with spec 'T/t' Available "
                "components are '",
                absl::StrJoin(NLPComponentRegistrarImpl::ListComponents(kWidgetGroup), ", "), "'"));
  EXPECT_THAT(unknown.status().message(), HasSubstr("nlp::factory_test::Widget::PlainWidget"));

  // A failing callback fails the creation and destroys the component.
  const absl::StatusOr<Widget*> refused = factory.CreateComponentWithStatus<ComponentWorkerSpec>(
      "PlainWidget/r", [](const ComponentWorkerSpec&, Widget* widget) {
        EXPECT_NE(widget, nullptr);
        return absl::NotFoundError("no");
      });
  EXPECT_EQ(refused.status(), absl::NotFoundError("no"));

  // Initialisation failures come back unchanged.
  const absl::StatusOr<Widget*> failed = factory.CreateComponentWithStatus("PlainWidget/f:fail");
  EXPECT_EQ(failed.status(), absl::DataLossError("widget says no"));
  EXPECT_EQ(factory.GetComponent("f"), nullptr);

  // Malformed spec text (an option without a key).
  const absl::StatusOr<Widget*> malformed = factory.CreateComponentWithStatus<ComponentWorkerSpec>(
      "PlainWidget/m:=1", [&calls](const ComponentWorkerSpec&, Widget*) {
        ++calls;
        return absl::OkStatus();
      });
  EXPECT_EQ(malformed.status().code(), absl::StatusCode::kInvalidArgument);
  // Still 1 from the unknown type above: malformed text is refused before the callback runs.
  EXPECT_EQ(calls, 1);

  EXPECT_EQ(Widget::live, live);
  EXPECT_THAT(factory.GetShortNames(), IsEmpty());

  // CreateComponent logs what went wrong.
  log.Clear();
  // CreateComponent returns a bare pointer, so the log is where the status of a failure can be
  // seen.
  EXPECT_EQ(factory.CreateComponent("PlainWidget/f:fail"), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Component creation failed: DATA_LOSS: widget says no"));
}

TEST(ComponentFactoryTest, DataBlocksStayOutOfMessages) {
  WidgetFactory factory;
  // The length covers 24 characters of text and the 4 bytes of the block, whose size is the 4
  // before the last colon. In the error message the size and the bytes are both replaced by <...>.
  const std::string spec("Nope/n:model=#BINDATA#4:\x01\x02\x03\x04", 28);
  const absl::StatusOr<Widget*> unknown = factory.CreateComponentWithStatus(spec);
  EXPECT_THAT(unknown.status().message(),
              HasSubstr("with spec 'Nope/n:model=#BINDATA#<...>' Available"));
}

// Clear destroys the components, so pointers obtained earlier, such as first, must not be used
// afterwards. The same spec can then be created again.
TEST(ComponentFactoryTest, ClearStartsAgain) {
  WidgetFactory factory;
  const int live = Widget::live;
  Widget* first = factory.CreateComponent("PlainWidget/w");
  ASSERT_NE(first, nullptr);
  bool called = false;
  factory.Clear([&called] { called = true; });
  EXPECT_TRUE(called);
  EXPECT_EQ(Widget::live, live);
  EXPECT_THAT(factory.GetShortNames(), IsEmpty());
  EXPECT_EQ(factory.GetComponent("w"), nullptr);
  const int initialized = Widget::initializations;
  EXPECT_NE(factory.CreateComponent("PlainWidget/w"), nullptr);
  // The new initialisation is what proves a new object. Comparing pointers would not, as the
  // allocator may reuse the old address.
  EXPECT_EQ(Widget::initializations - initialized, 1);
}

// The singleton and the shared factory are separate objects. The shared one lives as long as
// someone holds a shared_ptr to it: dropping a leaves it alive through b, and dropping b destroys
// it with its components.
TEST(ComponentFactoryTest, SingletonAndSharedFactories) {
  EXPECT_EQ(WidgetFactory::GetSingletonFactory(), WidgetFactory::GetSingletonFactory());

  const int live = Widget::live;
  std::shared_ptr<WidgetFactory> a = WidgetFactory::GetSharedFactory();
  std::shared_ptr<WidgetFactory> b = WidgetFactory::GetSharedFactory();
  EXPECT_EQ(a, b);
  EXPECT_NE(a.get(), WidgetFactory::GetSingletonFactory());
  Widget* widget = a->CreateComponent("PlainWidget/shared");
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(b->GetComponent("shared"), widget);
  a.reset();
  EXPECT_EQ(b->GetComponent("shared"), widget);
  b.reset();
  EXPECT_EQ(Widget::live, live);
  // With no holder left, this call makes a new, empty factory.
  EXPECT_EQ(WidgetFactory::GetSharedFactory()->GetComponent("shared"), nullptr);
}

// Shared components carry a use count under their group, type and options. Two creations here need
// two releases before the widget is destroyed.
TEST(ComponentFactoryTest, SharedComponentsAreCounted) {
  const int live = Widget::live;
  bool is_new = false;
  RegistrableNLPComponent* first = nullptr;
  RegistrableNLPComponent* second = nullptr;
  {
    // Held across the creation calls; the scope ends it before the releases below.
    absl::MutexLock lock(&NLPComponentFactoryImpl::create_shared_lock_);
    first = NLPComponentFactoryImpl::CreateSharedNoInitializeImpl(kWidgetGroup, "PlainWidget",
                                                                  "x=1", &is_new);
    EXPECT_TRUE(is_new);
    // The same group, type and options give the existing object and raise its count to 2. is_new
    // turns false, which tells a caller that the object isn't one it still has to initialise.
    second = NLPComponentFactoryImpl::CreateSharedNoInitializeImpl(kWidgetGroup, "PlainWidget",
                                                                   "x=1", &is_new);
    EXPECT_FALSE(is_new);
    RegistrableNLPComponent* other = NLPComponentFactoryImpl::CreateSharedNoInitializeImpl(
        kWidgetGroup, "Missing", "x=1", &is_new);
    EXPECT_EQ(other, nullptr);
    EXPECT_FALSE(is_new);
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(Widget::live, live + 1);

  LogCapture log;
  EXPECT_TRUE(NLPComponentFactoryImpl::ReleaseSharedImpl(first));
  // The count fell from 2 to 1, so the widget is still alive; the next release deletes it and logs
  // its full name.
  EXPECT_EQ(Widget::live, live + 1);
  EXPECT_TRUE(NLPComponentFactoryImpl::ReleaseSharedImpl(first));
  EXPECT_EQ(Widget::live, live);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              ElementsAre("Delete shared component nlp::factory_test::Widget::PlainWidget:x=1"));
  // The entry went with the last release, so another one returns false and logs an error.
  EXPECT_FALSE(NLPComponentFactoryImpl::ReleaseSharedImpl(first));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Trying to delete non-shared component"));
}

}  // namespace factory_test
}  // namespace nlp
