#include "nlp/components/component_spec.h"

#include <string>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace nlp {
namespace {

using ::testing::ElementsAre;

TEST(ComponentBaseSpecTest, NormalisesReservedOptionsToTheEnd) {
  EXPECT_EQ(ComponentBaseSpec("A/a:is_sequential:x=1").GetSpec(), "A/a:x=1:is_sequential");

  const ComponentBaseSpec spec("A/a:cell=c1:x=1::service_name=\"p,q\":y=\"u:v\":tarnuser=");
  ASSERT_TRUE(spec.status().ok());
  EXPECT_EQ(spec.GetOptions(), "x=1:y=\"u:v\"");
  EXPECT_EQ(spec.GetSpec(), "A/a:x=1:y=\"u:v\":cell=c1:service_name=\"p,q\":tarnuser");
  EXPECT_EQ(spec.GetValue("y"), "u:v");
  EXPECT_EQ(spec.GetReservedValue("service_name"), "p,q");
  EXPECT_TRUE(spec.HasReservedValue("tarnuser"));
  // Reserved and ordinary options do not see each other.
  EXPECT_EQ(spec.GetValue("cell"), "");
  EXPECT_FALSE(spec.HasValue("cell"));
  EXPECT_EQ(spec.GetReservedValue("x"), "");
  EXPECT_FALSE(spec.HasReservedValue("x"));
  EXPECT_TRUE(spec.HasValue("x"));
}

TEST(ComponentBaseSpecTest, TypeShortNameAndId) {
  struct Case {
    const char* text;
    const char* name;
    const char* short_name;
    const char* id;
    const char* spec;
  };
  const Case cases[] = {
      {"T", "T", "T", "T/T", "T/T"},
      {"T/", "T", "T", "T/T", "T/T"},
      {"T/s/t:k", "T", "s/t", "T/s/t", "T/s/t:k"},
      {":x=1", "", "", "", ":x=1"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<ComponentBaseSpec> spec = ComponentBaseSpec::Create(c.text);
    ASSERT_TRUE(spec.ok()) << c.text;
    EXPECT_EQ(spec->GetName(), c.name) << c.text;
    EXPECT_EQ(spec->GetShortName(), c.short_name) << c.text;
    EXPECT_EQ(spec->GetId(), c.id) << c.text;
    EXPECT_EQ(spec->GetSpec(), c.spec) << c.text;
  }
  EXPECT_EQ(ComponentBaseSpec("T").GetOptions(), "");
}

TEST(ComponentBaseSpecTest, IterationIsReadOrRefused) {
  EXPECT_EQ(ComponentBaseSpec("A/a:iteration=1:iteration=2").iteration(), 2);
  EXPECT_EQ(ComponentBaseSpec("A/a:iteration=").iteration(), 0);

  absl::StatusOr<ComponentWorkerSpec> bad = ComponentWorkerSpec::Create("A/a:iteration=x:y=1");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(bad.status().message(), "Could not parse iteration 'x' in spec A/a:y=1:iteration=x");

  // The constructor keeps nothing of a text it could not read.
  const ComponentWorkerSpec empty("A/a:iteration=x:y=1");
  EXPECT_EQ(empty.status(), bad.status());
  EXPECT_EQ(empty.GetSpec(), "");
  EXPECT_EQ(empty.GetName(), "");
  EXPECT_FALSE(empty.HasValue("y"));
}

TEST(ComponentBaseSpecTest, MalformedOptionsAreAnError) {
  EXPECT_EQ(ComponentBaseSpec::Create("A/a:x=1:=2").status().message(), "Found empty key in '=2'");
  EXPECT_EQ(ComponentClientSpec::Create("A/a:m=#BINDATA#9:ab").status().message(),
            "len <= orig_len");
  EXPECT_FALSE(ComponentServiceSpec("A/a:iteration=1x").status().ok());
}

TEST(ComponentWorkerSpecTest, SequencingFromTheItinerary) {
  const ComponentWorkerSpec spec("A/a:x=1:iteration=3:is_sequential:itinerary=\"P:a:R:a\"");
  ASSERT_TRUE(spec.status().ok());
  EXPECT_EQ(spec.GetOptions(), "x=1");
  EXPECT_EQ(spec.iteration(), 3);
  EXPECT_EQ(spec.itinerary_start(), 1);
  EXPECT_EQ(spec.itinerary_end(), 3);
  EXPECT_TRUE(spec.IsSequentialComponent());
  EXPECT_FALSE(spec.IsStartCondition());
  EXPECT_TRUE(spec.IsEndCondition());
  EXPECT_TRUE(spec.IsFinalIteration());
  EXPECT_FALSE(spec.IsFinalItinerary());
  EXPECT_EQ(spec.GetSpec(), "A/a:x=1:is_sequential:iteration=3:itinerary=\"P:a:R:a\"");

  // The type and the id name the component in an itinerary too; empty
  // entries do not count.
  const ComponentWorkerSpec by_id("A/a:is_sequential:itinerary=\"A::x:A/a\"");
  EXPECT_EQ(by_id.itinerary_start(), 0);
  EXPECT_EQ(by_id.itinerary_end(), 2);
  EXPECT_TRUE(by_id.IsStartCondition());
  EXPECT_FALSE(by_id.IsFinalIteration());
}

TEST(ComponentWorkerSpecTest, PredicatesTestThatIsSequentialWasGiven) {
  const ComponentWorkerSpec off("A/a:is_sequential=false:iteration=1:itinerary=\"a:a\"");
  EXPECT_FALSE(off.IsSequentialComponent());
  EXPECT_TRUE(off.IsEndCondition());
  EXPECT_TRUE(off.IsFinalIteration());

  const ComponentWorkerSpec absent("A/a:iteration=1:itinerary=\"a:a\"");
  EXPECT_FALSE(absent.IsEndCondition());
  EXPECT_FALSE(absent.IsFinalIteration());

  EXPECT_TRUE(ComponentWorkerSpec("A/a:is_final_itinerary").IsFinalItinerary());
  EXPECT_TRUE(ComponentWorkerSpec("A/a:is_final_itinerary=maybe").IsFinalItinerary());
  EXPECT_FALSE(ComponentWorkerSpec("A/a:is_final_itinerary=No").IsFinalItinerary());
}

TEST(ComponentClientSpecTest, ServiceNames) {
  const ComponentClientSpec none("C/c:x=1");
  EXPECT_THAT(none.GetServiceNames(), ElementsAre("NONE"));
  EXPECT_EQ(none.GetSpec(), "C/c:x=1:service_name=NONE");
  EXPECT_THAT(ComponentClientSpec("C/c:service_name=NONE").GetServiceNames(),
              ElementsAre("NONE"));

  const ComponentClientSpec named("C/c:service_name=A|B:service_name2=C:service_name5=");
  EXPECT_THAT(named.GetServiceNames(), ElementsAre("A|B", "C"));
  EXPECT_THAT(ComponentClientSpec("C/c:service_name3=S").GetServiceNames(), ElementsAre("S"));
}

TEST(ComponentClientSpecTest, StartConditionIsTheTextZero) {
  EXPECT_TRUE(ComponentClientSpec("C/c:is_sequential=false:iteration=0").IsStartCondition());
  EXPECT_TRUE(ComponentClientSpec("C/c:is_sequential=false").IsSequentialClient());
  EXPECT_FALSE(ComponentClientSpec("C/c:is_sequential:iteration=00").IsStartCondition());
  EXPECT_FALSE(ComponentClientSpec("C/c:iteration=0").IsStartCondition());
  EXPECT_FALSE(ComponentClientSpec("C/c").IsSequentialClient());

  EXPECT_TRUE(ComponentServiceSpec("S/s:is_sequential=0").IsSequentialService());
  EXPECT_FALSE(ComponentServiceSpec("S/s").IsSequentialService());
}

TEST(ComponentBaseSpecTest, ReplaceValues) {
  ComponentWorkerSpec spec("A/a:x=1:y:iteration=3:is_sequential");
  ASSERT_TRUE(spec.ReplaceValue("z", "9").ok());
  EXPECT_EQ(spec.GetSpec(), "A/a:x=1:y:is_sequential:iteration=3");

  ASSERT_TRUE(spec.ReplaceValues({{"x", "p:q"}, {"y", "2"}, {"iteration", "5"}, {"cell", "c"}})
                  .ok());
  EXPECT_EQ(spec.GetOptions(), "x=\"p:q\":y=2");
  EXPECT_EQ(spec.GetValue("x"), "p:q");
  EXPECT_EQ(spec.iteration(), 5);
  EXPECT_FALSE(spec.HasReservedValue("cell"));
  EXPECT_EQ(spec.GetSpec(), "A/a:x=\"p:q\":y=2:is_sequential:iteration=5");

  // A value that does not read leaves the spec as it was.
  absl::Status bad = spec.ReplaceValues({{"x", "new"}, {"iteration", "y"}});
  EXPECT_EQ(bad.message(),
            "Could not parse iteration 'y' in spec A/a:x=new:y=2:is_sequential:iteration=y");
  EXPECT_EQ(spec.GetSpec(), "A/a:x=\"p:q\":y=2:is_sequential:iteration=5");
  EXPECT_EQ(spec.iteration(), 5);
}

}  // namespace
}  // namespace nlp
