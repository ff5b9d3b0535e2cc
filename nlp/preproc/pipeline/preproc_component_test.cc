/*
 * Exercises the base component directly, without a factory: the mode names, the names read from
 * the spec, the counters and the replies of operations that nobody has overridden. A helper hands
 * over the spec by hand where a test depends on it, since the name getters require one. Log output
 * is captured where a logged error is the only visible effect. Expected messages are compared as
 * whole strings, so rewording a status or log text in the component means changing it here too.
 */
#include "nlp/preproc/pipeline/preproc_component.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// A base component with the spec a factory would give it.
std::unique_ptr<PreprocComponent> ComponentTestWithSpec(absl::string_view spec) {
  // The base class has no pure virtual methods left open, so it can be created by itself and its
  // default behaviour tested without a subclass.
  auto component = std::make_unique<PreprocComponent>();
  component->SetSpec(std::make_unique<ComponentWorkerSpec>(spec));
  return component;
}

TEST(PreprocComponentTest, ModesByName) {
  struct Case {
    const char* name;
    PreprocComponentProcessMode mode;
  };
  // Each mode appears in its short and its prefixed form, with letter case varied between entries.
  const Case cases[] = {
      {"Annotate", PREPROC_ANNOTATE},   {"preproc_annotate", PREPROC_ANNOTATE},
      {"SPLIT", PREPROC_SPLIT},         {"PREPROC_SPLIT", PREPROC_SPLIT},
      {"tokenize", PREPROC_TOKENIZE},   {"Preproc_Tokenize", PREPROC_TOKENIZE},
      {"arbitrary", PREPROC_ARBITRARY}, {"PREPROC_ARBITRARY", PREPROC_ARBITRARY},
  };
  for (const Case& c : cases) {
    PreprocComponent component;
    // The component is first put into a mode other than the expected one, so a SetMode call that
    // returned OK without changing anything would be caught. This line uses the overload that
    // takes the enum; the next one parses a name.
    component.SetMode(PREPROC_SPLIT == c.mode ? PREPROC_ANNOTATE : PREPROC_SPLIT);
    ASSERT_TRUE(component.SetMode(c.name).ok()) << c.name;
    EXPECT_EQ(component.GetMode(), c.mode) << c.name;
  }

  PreprocComponent component;
  EXPECT_EQ(component.GetMode(), PREPROC_TOKENIZE);
  EXPECT_EQ(component.GetModeName(), "PREPROC_TOKENIZE");
  // These are near misses: a longer word, an empty name and the bare prefix. Names must match in
  // full, and after each failure the mode is still the default from construction.
  for (const char* bad : {"annotation", "", "preproc_"}) {
    const absl::Status status = component.SetMode(bad);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(), std::string("Unknown mode '") + bad + "'");
    EXPECT_EQ(component.GetMode(), PREPROC_TOKENIZE);
  }

  LogCapture log;
  EXPECT_EQ(PreprocComponentProcessModeName(static_cast<PreprocComponentProcessMode>(7)), "");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("Unknown mode: '7'"));
}

TEST(PreprocComponentTest, IsInModes) {
  PreprocComponent component;
  component.SetMode(PREPROC_ARBITRARY);
  EXPECT_TRUE(component.IsInModes({PREPROC_SPLIT}));
  // An arbitrary component belongs even to an empty list, because its mode is tested before the
  // list is searched.
  EXPECT_TRUE(component.IsInModes({}));
  component.SetMode(PREPROC_TOKENIZE);
  EXPECT_FALSE(component.IsInModes({PREPROC_SPLIT}));
  EXPECT_TRUE(component.IsInModes({PREPROC_SPLIT, PREPROC_TOKENIZE}));
}

TEST(PreprocComponentTest, NamesComeFromTheSpec) {
  const std::unique_ptr<PreprocComponent> component =
      ComponentTestWithSpec("PreprocThing/thing:a=1:client_name=cl");
  EXPECT_EQ(component->GetName(), "PreprocThing");
  EXPECT_EQ(component->GetShortName(), "thing");
  EXPECT_EQ(component->GetClientName(), "cl");
  // With no slash in the spec, the type name doubles as the short name.
  EXPECT_EQ(ComponentTestWithSpec("PreprocThing")->GetShortName(), "PreprocThing");
  EXPECT_EQ(PreprocComponent().spec(), nullptr);
}

TEST(PreprocComponentTest, CountersAddUpAndMoveOut) {
  const std::unique_ptr<PreprocComponent> component = ComponentTestWithSpec("T/lc");
  component->IncrementCounter("x");
  component->IncrementCounter("x");
  // The map already holds 5, so the two increments have to give 7 and not 2.
  PreprocComponent::Counters counters = {{"lc-x", 5}};
  component->ClearCounters(&counters);
  EXPECT_THAT(counters, UnorderedElementsAre(Pair("lc-x", 7)));
  PreprocComponent::Counters again;
  component->ClearCounters(&again);
  EXPECT_THAT(again, IsEmpty());

  // Without a map the counters are dropped.
  component->IncrementCounter("z");
  component->ClearCounters(nullptr);
  // `again` was empty before and stays so: the call with null had already discarded the count for
  // "z".
  component->ClearCounters(&again);
  EXPECT_THAT(again, IsEmpty());

  // Counters may be incremented from concurrent runs.
  const std::unique_ptr<PreprocComponent> busy = ComponentTestWithSpec("T/b");
  std::vector<std::thread> threads;
  // Four threads each add 2 a thousand times, so the total must be 4 * 1000 * 2 = 8000. An update
  // lost between threads would leave it lower.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&busy] {
      for (int k = 0; k < 1000; ++k) busy->IncrementCounterBy("y", 2);
    });
  }
  // All threads must finish before the counters are taken, or later increments would be missing
  // from the total.
  for (std::thread& thread : threads) thread.join();
  busy->ClearCounters(&again);
  EXPECT_THAT(again, UnorderedElementsAre(Pair("b-y", 8000)));
}

TEST(PreprocComponentTest, UnimplementedPhasesAreInternalErrors) {
  const std::unique_ptr<PreprocComponent> component = ComponentTestWithSpec("PreprocThing/t");
  // The base Initialize ignores its text, so even an option nobody knows succeeds.
  EXPECT_TRUE(component->Initialize("any=thing").ok());
  const ExtendedPreprocOptions options;
  SplittableSegment splittable("a b");
  // Empty lists are enough here, because the base operations return their error without looking at
  // the segments.
  const std::vector<TokenizableSegment*> tokenizable;
  const std::vector<AnnotatableSegment*> annotatable;

  // For one mode, the message expected from each of the three operations. Only the operation that
  // belongs to the mode reports a missing implementation; the other two report the wrong mode.
  struct Case {
    PreprocComponentProcessMode mode;
    const char* split;
    const char* tokenize;
    const char* annotate;
  };
  const char kNoImplementation[] =
      "You need to provide an implementation for component PreprocThing";
  const Case cases[] = {
      {PREPROC_SPLIT, kNoImplementation,
       "Tokenize method should only be used in PREROC_TOKENIZE mode but got PREPROC_SPLIT",
       "Annotate method should only be used in PREPROC_ANNOTATE mode but got PREPROC_SPLIT"},
      {PREPROC_TOKENIZE,
       "Split method should only be used in PREROC_SPLIT mode but got PREPROC_TOKENIZE",
       kNoImplementation,
       "Annotate method should only be used in PREPROC_ANNOTATE mode but got PREPROC_TOKENIZE"},
      {PREPROC_ANNOTATE,
       "Split method should only be used in PREROC_SPLIT mode but got PREPROC_ANNOTATE",
       "Tokenize method should only be used in PREROC_TOKENIZE mode but got PREPROC_ANNOTATE",
       kNoImplementation},
  };
  for (const Case& c : cases) {
    // One component is reused for every row, which works because the base operations read the mode
    // at each call and keep nothing between calls.
    component->SetMode(c.mode);
    const absl::Status split = component->Split(options, &splittable);
    const absl::Status tokenize = component->Tokenize(options, tokenizable);
    const absl::Status annotate = component->Annotate(options, annotatable);
    EXPECT_EQ(split.code(), absl::StatusCode::kInternal);
    EXPECT_EQ(split.message(), c.split);
    EXPECT_EQ(tokenize.code(), absl::StatusCode::kInternal);
    EXPECT_EQ(tokenize.message(), c.tokenize);
    EXPECT_EQ(annotate.code(), absl::StatusCode::kInternal);
    EXPECT_EQ(annotate.message(), c.annotate);
  }

  PreprocComponent::ServedPairs pairs = {{"k", {"v"}}};
  // The base Lookup leaves the map alone, so the one entry put in above is still the only one.
  component->Lookup(options, {}, &pairs);
  EXPECT_EQ(pairs.size(), 1u);
  LogCapture log;
  component->CacheServedPairs(pairs);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Should be implemented if a client was used"));
}

}  // namespace
}  // namespace nlp
