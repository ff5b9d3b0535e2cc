#include "nlp/preproc/pipeline/extended_preprocessor.h"

#include <list>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace epp_test {

// Components that leave visible traces, so that tests see which ran, in
// which phase and with which options.

// Tokenize: upper-cases every token.
class PreprocEppTestUpper : public PreprocComponent {
 public:
  absl::Status Initialize(absl::string_view options) override {
    SetMode(PREPROC_TOKENIZE);
    return absl::OkStatus();
  }
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override {
    for (TokenizableSegment* segment : segments) {
      for (int i = 0; i < segment->tokens_size(); ++i) {
        // Texts are replaced one for one, so the token count and the loop index stay valid. Only
        // ASCII letters change.
        segment->SetTokenText(i, absl::AsciiStrToUpper(segment->raw(i)));
      }
    }
    // Counts calls of Tokenize, not tokens or segments. The counter leaves the preprocessor as
    // "upp-calls", with the component's short name in front.
    IncrementCounter("calls");
    return absl::OkStatus();
  }
};
REGISTER_NLP_COMPONENT(PreprocComponent, PreprocEppTestUpper);

// Tokenize: lower-cases every token.
class PreprocEppTestLower : public PreprocComponent {
 public:
  absl::Status Initialize(absl::string_view options) override {
    SetMode(PREPROC_TOKENIZE);
    return absl::OkStatus();
  }
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override {
    for (TokenizableSegment* segment : segments) {
      for (int i = 0; i < segment->tokens_size(); ++i) {
        segment->SetTokenText(i, absl::AsciiStrToLower(segment->raw(i)));
      }
    }
    return absl::OkStatus();
  }
};
REGISTER_NLP_COMPONENT(PreprocComponent, PreprocEppTestLower);

// Annotate: a "." to the right of every segment's last token.
class PreprocEppTestPeriod : public PreprocComponent {
 public:
  absl::Status Initialize(absl::string_view options) override {
    SetMode(PREPROC_ANNOTATE);
    return absl::OkStatus();
  }
  absl::Status Annotate(const ExtendedPreprocOptions& options,
                        const std::vector<AnnotatableSegment*>& segments) const override {
    for (AnnotatableSegment* segment : segments) {
      // A segment without tokens has no last token, and the index would be -1. The "." is first
      // kept as an annotation; it joins the surface when the run rearranges surfaces at its end,
      // turning "cd" into "cd .".
      if (segment->tokens_size() > 0)
        segment->InsertTokenSurfaceToRight(segment->tokens_size() - 1, ".");
    }
    return absl::OkStatus();
  }
};
REGISTER_NLP_COMPONENT(PreprocComponent, PreprocEppTestPeriod);

// Split: cuts every piece after each '|', and inside a word before each
// '^'.
class PreprocEppTestBar : public PreprocComponent {
 public:
  absl::Status Initialize(absl::string_view options) override {
    SetMode(PREPROC_SPLIT);
    return absl::OkStatus();
  }
  absl::Status Split(const ExtendedPreprocOptions& options,
                     SplittableSegment* segment) const override {
    // The loop header has no step: Split returns the position to go on from, and the loop relies
    // on that value to move past the piece it has just cut.
    for (auto it = segment->begin(); it != segment->end();) {
      const absl::string_view piece = segment->GetText(it);
      std::list<int> offsets;
      std::set<int> inside_word;
      // Offsets are byte positions within the piece, collected from left to right. For
      // "ab^cd|ef^gh ij" they are 2, 6 and 8, of which 2 and 8 also go into inside_word. The
      // pieces are "ab", "^cd|", "ef" and "^gh ij".
      for (size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == '|') offsets.push_back(static_cast<int>(i) + 1);
        // A '^' at the very start of a piece has nothing before it to cut off, so offset 0 is
        // never requested.
        if (piece[i] == '^' && i > 0) {
          offsets.push_back(static_cast<int>(i));
          inside_word.insert(static_cast<int>(i));
        }
      }
      absl::StatusOr<SplittableSegment::Iterator> next =
          segment->Split(it, offsets, inside_word);
      // A failed split has no position to continue from, so the status must be checked before the
      // result is dereferenced.
      if (!next.ok()) return next.status();
      it = *next;
    }
    return absl::OkStatus();
  }
};
REGISTER_NLP_COMPONENT(PreprocComponent, PreprocEppTestBar);

// Arbitrary: splits off the first byte, appends the meta token "tok" or
// annotates the last token "ann", by the phase it runs in.
class PreprocEppTestAnyPhase : public PreprocComponent {
 public:
  absl::Status Initialize(absl::string_view options) override {
    SetMode(PREPROC_ARBITRARY);
    return absl::OkStatus();
  }
  absl::Status Split(const ExtendedPreprocOptions& options,
                     SplittableSegment* segment) const override {
    // With fewer than two bytes, cutting after the first would leave nothing for a second piece,
    // so such a segment is left whole and the call still succeeds.
    if (segment->GetText().size() < 2) return absl::OkStatus();
    // One cut is all this component makes, so the returned iterator is dropped and only the status
    // is passed on.
    return segment->Split(segment->begin(), {1}).status();
  }
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override {
    // Adds a token instead of changing one, so "AB" reads "AB tok" and the trace cannot be
    // mistaken for the work of the other tokenizers.
    for (TokenizableSegment* segment : segments) segment->AppendMetaToken("tok");
    return absl::OkStatus();
  }
  absl::Status Annotate(const ExtendedPreprocOptions& options,
                        const std::vector<AnnotatableSegment*>& segments) const override {
    for (AnnotatableSegment* segment : segments) {
      if (segment->tokens_size() > 0) {
        // The annotation shows in the surface after "~~", as in "ab~~ann". The guard above keeps
        // the index from becoming -1 on a segment without tokens.
        segment->AnnotateTokenSurface(segment->tokens_size() - 1, "ann");
      }
    }
    return absl::OkStatus();
  }
};
REGISTER_NLP_COMPONENT(PreprocComponent, PreprocEppTestAnyPhase);

// Tokenize: appends the meta token "todo=" + the run's "preproc_todo", and
// "nested=" + what a preprocessor over the run's factory makes of "ab"
// with the todo "upp".
class PreprocEppTestProbe : public PreprocComponent {
 public:
  absl::Status Initialize(absl::string_view options) override {
    SetMode(PREPROC_TOKENIZE);
    return absl::OkStatus();
  }
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override {
    const std::string todo = options.GetOption(ExtendedPreprocOptions::kPreprocTodo).value_or("-");
    std::string nested = "none";
    ExtendedPreprocSpec spec;
    spec.factory = options.component_factory;
    // With an expired factory the constructor would fall back to creating components from the
    // empty spec list, and "upp" would be unknown. The check keeps "none" for that case, apart
    // from "failed" for a nested run that went wrong.
    if (!spec.factory.expired()) {
      ExtendedPreprocessor inner(spec, /*use_shared_factory=*/false);
      std::vector<Segment> inner_segments;
      ExtendedPreprocOptions inner_options;
      const absl::Status status =
          inner.PreprocessUsingText(inner_options, "upp", "ab", &inner_segments);
      nested = status.ok() ? PreprocUtilities::GetSurfaceText(inner_segments) : "failed";
    }
    for (TokenizableSegment* segment : segments) {
      segment->AppendMetaToken(absl::StrCat("todo=", todo));
      segment->AppendMetaToken(absl::StrCat("nested=", nested));
    }
    return absl::OkStatus();
  }
};
REGISTER_NLP_COMPONENT(PreprocComponent, PreprocEppTestProbe);

// Tokenize: fails.
class PreprocEppTestFail : public PreprocComponent {
 public:
  absl::Status Initialize(absl::string_view options) override {
    SetMode(PREPROC_TOKENIZE);
    // Refusing in Initialize lets one class cover both a component that cannot be created and one
    // that fails during a run. Only the start of the options is compared, so "refuse:m=..." is
    // refused too.
    return absl::StartsWith(options, "refuse")
               ? absl::InvalidArgumentError("Unknown option 'refuse'")
               : absl::OkStatus();
  }
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override {
    return absl::InternalError("tokenizer broke");
  }
};
REGISTER_NLP_COMPONENT(PreprocComponent, PreprocEppTestFail);

constexpr char kEppTestSpecs[] =
    "PreprocEppTestUpper/upp,PreprocEppTestLower/lc,PreprocEppTestPeriod/add_period30,"
    "PreprocEppTestPeriod/add_period150,PreprocEppTestPeriod/wpm,PreprocEppTestBar/sss,"
    "PreprocEppTestAnyPhase/any,PreprocEppTestProbe/probe,PreprocEppTestFail/fail";

// GoogleTest constructs a new fixture for each test, and the preprocessor has a factory of its
// own, so counters, options and segments do not carry over from one test to the next.
class ExtendedPreprocessorTest : public ::testing::Test {
 protected:
  ExtendedPreprocessorTest() : epp_(kEppTestSpecs, "", "", "", false, false) {}

  // The run's surface texts, one per segment.
  std::vector<std::string> Run(absl::string_view todo, absl::string_view text) {
    segments_.clear();
    const absl::Status status = epp_.PreprocessUsingText(options_, todo, text, &segments_);
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be used
    // here. After a failure the surfaces of whatever segments exist are still returned.
    EXPECT_TRUE(status.ok()) << todo << ": " << status;
    std::vector<std::string> surfaces;
    for (const Segment& segment : segments_) {
      surfaces.push_back(PreprocUtilities::GetSurfaceText(segment));
    }
    return surfaces;
  }

  // Passed to every call of Run, so a test can change an option between two runs and compare the
  // results.
  ExtendedPreprocOptions options_;
  ExtendedPreprocessor epp_;
  // Keeps the segments of the latest Run, so a test can look at tokens and user input beyond the
  // returned surfaces.
  std::vector<Segment> segments_;
};

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

TEST_F(ExtendedPreprocessorTest, RunsTheTodoInPhaseOrder) {
  ASSERT_TRUE(epp_.status().ok()) << epp_.status();
  EXPECT_THAT(Run("upp:lc:add_period30", "Ab cD"), ElementsAre("ab cd ."));
  EXPECT_THAT(Run("lc:upp:add_period30", "Ab cD"), ElementsAre("AB CD ."));
  // The user input stays what was entered; the surface carries the edits.
  ASSERT_EQ(segments_.size(), 1);
  EXPECT_EQ(PreprocUtilities::GetRawText(segments_[0]), "Ab cD");
  EXPECT_EQ(segments_[0].token(1).surface(), "CD .");
  // Segments at the options' delimiters; the caller's vector is replaced.
  segments_.assign(3, Segment());
  // The three segments assigned before must be gone afterwards: the tab cuts "a\tb" into exactly
  // two.
  EXPECT_TRUE(epp_.PreprocessUsingText(options_, "upp", "a\tb", &segments_).ok());
  ASSERT_EQ(segments_.size(), 2);
  // Given a whole vector, GetSurfaceText puts a tab between segments, which is why the result
  // reads like the input with its tab.
  EXPECT_EQ(PreprocUtilities::GetSurfaceText(segments_), "A\tB");
  // An empty todo only converts and rearranges.
  EXPECT_THAT(Run("", "x  y"), ElementsAre("x y"));
  // Empty items are dropped.
  EXPECT_EQ(Run("upp::lc", "Ab"), Run("upp:lc", "Ab"));
}

TEST_F(ExtendedPreprocessorTest, AnnotatorBeforeTokenizerFailsAfterRunningIt) {
  LogCapture log;
  std::vector<Segment> segments;
  // The order is checked when the run reaches upp, not before it starts, so the annotator has
  // already left its mark when the error comes back.
  const absl::Status status =
      epp_.PreprocessUsingText(options_, "add_period30:upp", "ab cd", &segments);
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(status.message(),
            "Wrong order of components in: add_period30:upp for component PreprocEppTestUpper");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre(HasSubstr("Wrong order of components in: add_period30:upp")));
  // add_period30 ran; the surfaces were not rearranged and upp did not run.
  ASSERT_EQ(segments.size(), 1);
  EXPECT_TRUE(PreprocUtilities::HasAnnotation(segments[0].token(1),
                                              TokenAnnotation::SURFACE_INSERTION_RIGHT));
  EXPECT_EQ(segments[0].token(1).surface(), "cd");
}

TEST_F(ExtendedPreprocessorTest, UnknownOperatorListsTheShortNames) {
  std::vector<Segment> segments;
  // The available names come in alphabetical order, not in spec order. Adding an entry to
  // kEppTestSpecs therefore changes the text expected here.
  const absl::Status status = epp_.PreprocessUsingText(options_, "nope", "ab", &segments);
  EXPECT_EQ(status.code(), absl::StatusCode::kAborted);
  EXPECT_EQ(status.message(),
            "Could not find preproc operator 'nope'. List of available operators: add_period150, "
            "add_period30, any, fail, lc, probe, sss, upp, wpm");
}

TEST_F(ExtendedPreprocessorTest, ComponentFailureIsReturned) {
  std::vector<Segment> segments;
  const absl::Status status = epp_.PreprocessUsingText(options_, "upp:fail:lc", "ab", &segments);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(status.message(), "tokenizer broke");
  // The edit made before the failure stays, and the run stops there: had lc still run, the text
  // would be "ab".
  EXPECT_EQ(PreprocUtilities::GetTokenizedText(segments), "AB");
}

TEST_F(ExtendedPreprocessorTest, TodoOptionAndFactoryReachTheComponents) {
  EXPECT_THAT(Run("probe", "a"), ElementsAre("a todo=probe nested=AB"));
  options_.options[ExtendedPreprocOptions::kPreprocTodo] = "x";
  EXPECT_THAT(Run("probe", "a"), ElementsAre("a todo=x nested=AB"));
  options_.options[ExtendedPreprocOptions::kPreprocTodo] = "";
  EXPECT_THAT(Run("lc:probe", "a"), ElementsAre("a todo=lc:probe nested=AB"));
  // The run's reference does not keep the factory of a finished run alive.
  EXPECT_EQ(epp_.factory().use_count(), 1);
}

TEST_F(ExtendedPreprocessorTest, SplitPiecesBecomeSegmentsOnce) {
  // The cuts fall at offsets 2 and 6, after each bar, so a bar stays with the piece before it. The
  // pieces are already segments of their own when upp runs.
  EXPECT_THAT(Run("sss:upp", "a|b c|d"), ElementsAre("A|", "B C|", "D"));
  // Without a later phase the pieces are flushed at the end.
  EXPECT_THAT(Run("sss", "a|b"), ElementsAre("a|", "b"));
  // Each piece is re-made from its text: tokens and user input of its own.
  ASSERT_EQ(segments_.size(), 2);
  EXPECT_EQ(PreprocUtilities::GetRawText(segments_[1]), "b");
  EXPECT_TRUE(PreprocUtilities::IsUserInputConsistent(segments_));
  // Without a split component the segments keep the tokens made from text.
  EXPECT_THAT(Run("upp", "a|b"), ElementsAre("A|B"));
}

// A run says which of its segments a split cut from the one before inside
// a word, whatever the steps after the split do.
TEST_F(ExtendedPreprocessorTest, SaysWhichSegmentsWereCutInsideAWord) {
  // A cut at '|' starts a segment that continues nothing, while a cut at '^' starts one that
  // continues a word. That gives false, true, false, true for the four pieces of the first text,
  // and a first segment is false in each case.
  const struct {
    std::string todo;
    std::string text;
    std::vector<bool> continues;
  } cases[] = {
      {"sss", "ab^cd|ef^gh ij", {false, true, false, true}},
      {"sss:upp", "ab^cd|ef^gh ij", {false, true, false, true}},
      {"sss:add_period30", "ab^cd|ef^gh ij", {false, true, false, true}},
      {"sss", "ab|cd", {false, false}},
      // Without a split, one segment that continues nothing.
      {"upp", "ab^cd", {false}},
  };
  for (const auto& c : cases) {
    std::vector<Segment> segments;
    // Six stale true values, more than a case expects, show that the run replaces the vector
    // instead of appending to it or overwriting only its front.
    std::vector<bool> continues = {true, true, true, true, true, true};
    ASSERT_TRUE(epp_.PreprocessUsingText(options_, c.todo, c.text, &segments, &continues).ok());
    EXPECT_EQ(continues, c.continues) << c.todo << " on " << c.text;
    EXPECT_EQ(continues.size(), segments.size());
  }
}

TEST_F(ExtendedPreprocessorTest, ArbitraryComponentRunsInThePhaseInForce) {
  // First: split phase, so "ab" is cut after its first byte.
  EXPECT_THAT(Run("any:upp", "ab"), ElementsAre("A", "B"));
  // After a tokenizer the phase in force is tokenize, so the same component appends "tok" and "ab"
  // is not cut.
  EXPECT_THAT(Run("upp:any", "ab"), ElementsAre("AB tok"));
  // The annotation belongs to the token "ab" and the period goes to its right, so the period comes
  // last although it was added first.
  EXPECT_THAT(Run("add_period30:any", "ab"), ElementsAre("ab~~ann ."));
  // It does not set the phase: a tokenizer may follow it after an annotator.
  std::vector<Segment> segments;
  // The annotate phase set by add_period30 stays in force across the arbitrary component. If that
  // component moved the phase, upp would be accepted here.
  EXPECT_EQ(epp_.PreprocessUsingText(options_, "add_period30:any:upp", "ab", &segments).code(),
            absl::StatusCode::kFailedPrecondition);
}

TEST_F(ExtendedPreprocessorTest, ReducedTodoStrings) {
  LogCapture log;
  // The mode comes from the component behind the short name: wpm goes because its class is an
  // annotator.
  EXPECT_EQ(epp_.GetReducedTodoString("sss:upp:wpm", PREPROC_ANNOTATE), "sss:upp");
  // Here upp goes as a tokenizer and zz because no component has that name. The arbitrary
  // component stays, as its mode is not tokenize even though it can run in that phase.
  EXPECT_EQ(epp_.GetReducedTodoString("sss:any:zz:upp", PREPROC_TOKENIZE), "sss:any");
  EXPECT_EQ(epp_.GetReducedTodoString("sss:any", PREPROC_ARBITRARY), "sss");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Ignoring undefined extended preprocessor operation 'zz'"));

  struct Case {
    const char* todo;
    const char* operations;
    const char* reduced;
  };
  // This overload is static and compares text only, so zz can be removed without being a known
  // component and nothing is logged for it. Empty items are skipped on both sides: "upp::lc:zz"
  // less "zz" gives "upp:lc", and "a::b" removes just a and b.
  const Case cases[] = {
      {"upp:add_period30:add_period150:lc", "add_period.*:lc", "upp"},
      {"upp::lc:zz", "zz", "upp:lc"},
      {"upp:lc", "", "upp:lc"},
      // Patterns match whole items only.
      {"xupp:upp:uppx", "up.*", "xupp"},
      {"a:b", "a::b", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtendedPreprocessor::GetReducedTodoString(c.todo, c.operations), c.reduced)
        << c.todo << " less " << c.operations;
  }
}

TEST_F(ExtendedPreprocessorTest, CountersMoveOut) {
  Run("upp:lc:upp", "a");
  // Starting from 1 shows that extraction adds to what the map holds: two calls of upp in the run
  // above make it 3.
  PreprocComponent::Counters counters = {{"upp-calls", 1}};
  epp_.ExtractAndClearCounters(&counters);
  EXPECT_EQ(counters["upp-calls"], 3);
  // The first extraction cleared the component's counter, so this one adds nothing and the total
  // stays 3.
  epp_.ExtractAndClearCounters(&counters);
  EXPECT_EQ(counters["upp-calls"], 3);
}

TEST_F(ExtendedPreprocessorTest, RunsConcurrently) {
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized. Each thread writes only its own element, so
  // the vector needs no lock.
  std::vector<std::string> results(4);
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop goes on changing t while the threads run.
    // The preprocessor is shared through this; segments and options are made anew in each pass.
    threads.emplace_back([this, t, &results] {
      for (int k = 0; k < 50; ++k) {
        std::vector<Segment> segments;
        ExtendedPreprocOptions options;
        const std::string text = absl::StrCat("w", t, "|x y");
        if (!epp_.PreprocessUsingText(options, "sss:upp:add_period30", text, &segments).ok())
          return;
        results[t] = PreprocUtilities::GetSurfaceText(segments);
      }
    });
  }
  // The results may be read only after all threads are joined, since nothing else orders the
  // writes before the reads.
  for (std::thread& thread : threads) thread.join();
  // For t = 0, "w0|x y" is cut into "w0|" and "x y", upper-cased, and each segment gets its own
  // period: "W0| ." and "X Y .", joined by a tab.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(results[t], absl::StrCat("W", t, "| .\tX Y .")) << t;
}

TEST(ExtendedPreprocessorBuildTest, FailedConstructionFailsEveryRun) {
  struct Case {
    const char* specs;
    const char* message_start;
  };
  // The cases are an unregistered class, a component whose Initialize refuses, a short name used
  // twice and a list that cannot be parsed. For the repeated name the message quotes the first
  // spec that uses it.
  const Case cases[] = {
      {"PreprocEppTestUpper/upp,PreprocEppTestNoSuchThing/x",
       "Failed to create preproc component based on spec: PreprocEppTestNoSuchThing/x: "},
      {"PreprocEppTestFail/f:refuse",
       "Failed to create preproc component based on spec: "
       "PreprocEppTestFail/f:refuse: Unknown option 'refuse'"},
      {"PreprocEppTestUpper/a,PreprocEppTestLower/a",
       "Failed to create preproc component based on spec: PreprocEppTestUpper/a: "},
      {"PreprocEppTestUpper/u:m=#BINDATA#99:x", "Malformed preproc spec list: "},
  };
  for (const Case& c : cases) {
    LogCapture log;
    ExtendedPreprocessor epp(c.specs, "", "", "", false, false);
    // The code is the same whatever the cause: the refused option started as an invalid-argument
    // error, of which only the message text is kept.
    EXPECT_EQ(epp.status().code(), absl::StatusCode::kFailedPrecondition) << c.specs;
    EXPECT_TRUE(absl::StartsWith(epp.status().message(), c.message_start)) << epp.status();
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Not(IsEmpty()));

    std::vector<Segment> segments(2);
    ExtendedPreprocOptions options;
    // The stored status is returned before the text is converted, so the two segments put in
    // beforehand are still there. A working run would have replaced them.
    EXPECT_EQ(epp.PreprocessUsingText(options, "", "text", &segments), epp.status());
    EXPECT_EQ(segments.size(), 2);
    EXPECT_EQ(epp.PreprocessUsingSegments(options, "", &segments), epp.status());
  }
  // Data blocks stay out of the message.
  ExtendedPreprocessor epp("PreprocEppTestFail/f:refuse:m=#BINDATA#4:abcd", "", "", "", false,
                           false);
  EXPECT_THAT(std::string(epp.status().message()), Not(HasSubstr("abcd")));
}

TEST(ExtendedPreprocessorBuildTest, PrepopulatedAndSharedFactories) {
  ExtendedPreprocessor outer("PreprocEppTestUpper/upp", "", "", "", false, false);
  ExtendedPreprocSpec spec;
  // The spec holds only a weak reference, so outer must still exist when inner is built. After
  // that, inner shares ownership of the factory.
  spec.factory = outer.factory();
  ExtendedPreprocessor inner(spec, false);
  ASSERT_TRUE(inner.status().ok());
  // Compares pointers: both preprocessors use the very same factory, not a copy of it.
  EXPECT_EQ(inner.factory(), outer.factory());

  // A shared factory holds the components of every preprocessor built on it.
  ExtendedPreprocessor first("PreprocEppTestUpper/shared_upp", "", "", "", true, false);
  ExtendedPreprocessor second("PreprocEppTestLower/shared_lc", "", "", "", true, false);
  std::vector<Segment> segments;
  ExtendedPreprocOptions options;
  // first was built with shared_upp alone, yet it finds shared_lc, which second added to the
  // process-wide factory later. Components are therefore looked up at run time: "aB" becomes "ab",
  // then "AB".
  ASSERT_TRUE(first.PreprocessUsingText(options, "shared_lc:shared_upp", "aB", &segments).ok());
  EXPECT_EQ(PreprocUtilities::GetSurfaceText(segments), "AB");
  // A private factory does not see them.
  EXPECT_EQ(outer.PreprocessUsingText(options, "shared_lc", "aB", &segments).code(),
            absl::StatusCode::kAborted);
}

TEST(ExtendedPreprocessorDeathTest, PrepopulatedFactoryWithSpecsIsAProgrammingError) {
  // outer has to stay alive up to the failing construction. With an expired factory a non-empty
  // spec list would be allowed, and the process would not die.
  ExtendedPreprocessor outer("PreprocEppTestUpper/upp", "", "", "", false, false);
  ExtendedPreprocSpec spec;
  spec.factory = outer.factory();
  spec.preproc_spec = "PreprocEppTestLower/lc";
  // EXPECT_DEATH runs the construction in a child process, so the test itself survives the abort,
  // and it matches the text as a regular expression against the child's error output.
  EXPECT_DEATH(ExtendedPreprocessor(spec, false),
               "Expected empty preproc_spec when using a prepopulated factory, but got: "
               "'PreprocEppTestLower/lc'");
}

}  // namespace epp_test
}  // namespace nlp
