#include "nlp/quend/translit/api/fst_decoder.h"

#include <fst/const-fst.h>
#include <fst/vector-fst.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/scratch_dir.h"

namespace translit {
namespace api {
namespace {

using fst::StdArc;
using fst::StdVectorFst;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// One state reading each (input, output, cost) and looping, with a final
// ε:`end` arc to the final state when `end` is not 0.
StdVectorFst Loop(const std::vector<std::tuple<int, int, float>>& arcs, int end = 0) {
  StdVectorFst f;
  f.AddState();
  f.SetStart(0);
  for (const auto& [in, out, cost] : arcs) f.AddArc(0, StdArc(in, out, cost, 0));
  if (end == 0) {
    f.SetFinal(0, 0);
  } else {
    f.AddState();
    f.AddArc(0, StdArc(0, end, 0, 1));
    f.SetFinal(1, 0);
  }
  return f;
}

std::string Bytes(const fst::StdFst& f) {
  std::ostringstream out;
  f.Write(out, fst::FstWriteOptions("test"));
  return out.str();
}

absl::Status LoadOne(FstDecoder* decoder, const StdVectorFst& f, bool inverted) {
  std::istringstream in(Bytes(f));
  return decoder->Load(in, inverted);
}

// The answers of calls expected to be answered.
std::string Best(const FstDecoder& decoder, absl::string_view text) {
  absl::StatusOr<std::string> best = decoder.Transduce(text);
  EXPECT_TRUE(best.ok()) << best.status();
  return best.ok() ? *best : "";
}
std::vector<std::pair<std::string, float>> Top(const FstDecoder& decoder, absl::string_view text,
                                               int k) {
  auto top = decoder.TransduceTopK(text, k);
  EXPECT_TRUE(top.ok()) << top.status();
  return top.ok() ? *top : std::vector<std::pair<std::string, float>>{};
}

TEST(FstDecoder, LongRunsGoThroughInNearlyEqualPieces) {
  FstDecoder decoder;
  ASSERT_TRUE(LoadOne(&decoder, Loop({{'a', 'a', 0}}, '#'), /*inverted=*/false).ok());
  const std::string want = std::string(834, 'a') + "#" + std::string(834, 'a') + "#" +
                           std::string(832, 'a') + "#";
  EXPECT_EQ(Best(decoder, std::string(2500, 'a')), want);
  // 1001 characters: 501 and 500.
  EXPECT_EQ(Best(decoder, std::string(1001, 'a')),
            std::string(501, 'a') + "#" + std::string(500, 'a') + "#");
  EXPECT_EQ(Best(decoder, std::string(1000, 'a')), std::string(1000, 'a') + "#");
  // The lattice cuts the same way.
  EXPECT_THAT(Top(decoder, std::string(2500, 'a'), 1), ElementsAre(Pair(want, 0)));
}

TEST(FstDecoder, TextOutsideTheAlphabetComesBackUnchanged) {
  FstDecoder decoder;
  ASSERT_TRUE(LoadOne(&decoder, Loop({{'a', 'a', 0}}, '#'), false).ok());
  EXPECT_THAT(decoder.alphabet(), UnorderedElementsAre("a"));
  EXPECT_EQ(Best(decoder, "zz"), "zz");
  EXPECT_THAT(Top(decoder, "zz", 3), ElementsAre(Pair("zz", 0)));
  EXPECT_EQ(Best(decoder, "zaz"), "za#z");
  // A byte that is no character stays as it was.
  EXPECT_EQ(Best(decoder, "\xff" "a"), "\xff" "a#");
  EXPECT_THAT(Top(decoder, "\xff", 2), ElementsAre(Pair("\xEF\xBF\xBD", 0)));
  EXPECT_EQ(Best(decoder, ""), "");
}

TEST(FstDecoder, OutputLabelsWithoutTextLeaveTheRunAlone) {
  FstDecoder decoder;
  ASSERT_TRUE(LoadOne(&decoder, Loop({{'a', 0x110000, 0}, {'b', 'c', 0}}), false).ok());
  EXPECT_EQ(Best(decoder, "ab"), "ab");
  EXPECT_EQ(Best(decoder, "bb"), "cc");
  EXPECT_THAT(Top(decoder, "ab", 2), ElementsAre(Pair("ab", 0)));
}

TEST(FstDecoder, SpaceAfterDigitsOnlyBeforeWordsWhenAsked) {
  FstDecoder decoder;
  ASSERT_TRUE(LoadOne(&decoder, Loop({{'a', 'a', 0}, {'b', 'b', 0}, {'c', 'c', 0}}), false).ok());
  EXPECT_EQ(Best(decoder, "12abc"), "12abc");
  decoder.set_space_after_digits(true);
  EXPECT_EQ(Best(decoder, "12abc"), "12 abc");
  struct Case {
    std::string output, piece, want;
  } cases[] = {
      {"12", ",x", "12,x"}, {"12", " x", "12 x"}, {"12", "x", "12 x"},
      {"", "x", "x"},       {"a", "x", "ax"},     {"1", "", "1"},
  };
  for (const Case& c : cases) {
    std::string output = c.output;
    decoder.StrAppendWithWhitespace(&output, c.piece);
    EXPECT_EQ(output, c.want) << c.output << " + " << c.piece;
  }
}

TEST(FstDecoder, StageWithoutPathLeavesTheRunAlone) {
  tolva_testing::ScratchDir dir;
  const std::string first = dir.Write("first.fst", Bytes(Loop({{'a', 'b', 0}})));
  const std::string second = dir.Write("second.fst", Bytes(Loop({{'c', 'c', 0}})));
  FstDecoder decoder;
  ASSERT_TRUE(decoder.Load(std::vector<std::string>{first, second}, false).ok());
  EXPECT_EQ(Best(decoder, "aa"), "aa");
  EXPECT_THAT(Top(decoder, "aa", 2), ElementsAre(Pair("aa", 0)));
}

TEST(FstDecoder, UnsortedStagesKeptAsReadStillCompose) {
  // The first stage's lattice has arcs out of output order; the second stage
  // is not sorted on its input either.
  tolva_testing::ScratchDir dir;
  const std::string first =
      dir.Write("first.fst", Bytes(Loop({{'a', 'y', 1}, {'a', 'x', 2}, {'b', 'x', 0}})));
  const std::string second =
      dir.Write("second.fst", Bytes(Loop({{'y', 'Y', 0}, {'x', 'X', 0}})));
  FstDecoder decoder;
  ASSERT_TRUE(decoder.Load(std::vector<std::string>{first, second}, false).ok());
  EXPECT_THAT(Top(decoder, "a", 2), ElementsAre(Pair("Y", 1), Pair("X", 2)));
  EXPECT_EQ(Best(decoder, "ab"), "YX");
}

TEST(FstDecoder, InvertedFilesRunFromTheLastToTheFirst) {
  tolva_testing::ScratchDir dir;
  const std::string one = dir.Write("one.fst", Bytes(Loop({{'c', 'b', 0}})));
  const std::string two = dir.Write("two.fst", Bytes(Loop({{'b', 'a', 0}})));
  FstDecoder decoder;
  ASSERT_TRUE(decoder.Load(std::vector<std::string>{one, two}, /*inverted=*/true).ok());
  EXPECT_THAT(decoder.alphabet(), UnorderedElementsAre("a"));
  EXPECT_EQ(Best(decoder, "aq"), "cq");
}

TEST(FstDecoder, TopKListsDistinctStringsWithTheirCosts) {
  FstDecoder decoder;
  ASSERT_TRUE(LoadOne(&decoder, Loop({{'a', 'x', 1}, {'a', 'y', 2}}), false).ok());
  EXPECT_THAT(Top(decoder, "a", 1), ElementsAre(Pair("x", 1)));
  EXPECT_THAT(Top(decoder, "a", 3), ElementsAre(Pair("x", 1), Pair("y", 2)));
  const auto top = Top(decoder, "a-aa", 3);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0], std::make_pair(std::string("x-xx"), 3.0f));
  const std::vector<std::pair<std::string, float>> rest(top.begin() + 1, top.end());
  EXPECT_THAT(rest, ::testing::IsSubsetOf({Pair("y-xx", 4), Pair("x-yx", 4), Pair("x-xy", 4)}));
  EXPECT_EQ(Best(decoder, "a-aa"), "x-xx");
}

// Where the header's counts lie in a file of the given type name.
size_t CountsOffset(const std::string& type) {
  return 4 + 4 + type.size() + 4 + std::string("standard").size() + 4 + 4 + 8 + 8;
}

template <typename T>
std::string Patched(std::string bytes, size_t offset, T value) {
  std::memcpy(&bytes[offset], &value, sizeof(value));
  return bytes;
}

TEST(FstDecoder, DamagedFilesAreRefusedBeforeOpenFstSizesAnything) {
  const StdVectorFst f = Loop({{'a', 'b', 0}}, '#');
  const std::string vector_bytes = Bytes(f);
  const std::string const_bytes = Bytes(fst::StdConstFst(f));
  const size_t vector_counts = CountsOffset("vector");
  const size_t const_counts = CountsOffset("const");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"type length", Patched<int32_t>(vector_bytes, 4, 0x7fffffff)},
      {"negative type length", Patched<int32_t>(vector_bytes, 4, -2)},
      {"vector state count", Patched<int64_t>(vector_bytes, vector_counts, int64_t{1} << 40)},
      {"arcs of a state", Patched<int64_t>(vector_bytes, vector_counts + 16 + 4,
                                           int64_t{1} << 40)},
      {"const state count", Patched<int64_t>(const_bytes, const_counts, int64_t{1} << 40)},
      {"const arc count", Patched<int64_t>(const_bytes, const_counts + 8, int64_t{1} << 40)},
      {"negative const count", Patched<int64_t>(const_bytes, const_counts, -5)},
      {"symbol table", Patched<int32_t>(vector_bytes, 4 + 4 + 6 + 4 + 8 + 4, 1)},
      {"truncated", vector_bytes.substr(0, vector_bytes.size() - 3)},
      {"arc to a missing state", Patched<int32_t>(vector_bytes, vector_bytes.size() - 4 - 12, 9)},
      {"not an FST", "hello"},
  };
  for (const Case& c : cases) {
    FstDecoder decoder;
    std::istringstream in(c.bytes);
    const absl::Status s = decoder.Load(in, false);
    EXPECT_EQ(s.code(), absl::StatusCode::kInternal) << c.what;
    EXPECT_THAT(s.message(), HasSubstr("Could not read FST input stream.")) << c.what;
  }
  // The undamaged forms load.
  for (const std::string& bytes : {vector_bytes, const_bytes}) {
    FstDecoder decoder;
    std::istringstream in(bytes);
    EXPECT_TRUE(decoder.Load(in, true).ok());
  }
}

TEST(FstDecoder, LoadFailures) {
  tolva_testing::ScratchDir dir;
  const std::string good = dir.Write("good.fst", Bytes(Loop({{'a', 'b', 0}})));
  const std::string missing = dir.Path("missing.fst");
  FstDecoder decoder;
  absl::Status s = decoder.Load(std::vector<std::string>{good, missing}, true);
  EXPECT_EQ(s.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(s.message(), HasSubstr("Could not read FST file: " + missing));
  EXPECT_EQ(decoder.Load(std::vector<std::string>{}, true).code(),
            absl::StatusCode::kInvalidArgument);
  StdVectorFst empty;
  s = LoadOne(&decoder, empty, /*inverted=*/true);
  EXPECT_THAT(s.message(), HasSubstr("Could not load empty FST."));
  // A failed load leaves the decoder as it was: nothing loaded.
  EXPECT_TRUE(decoder.alphabet().empty());
  EXPECT_EQ(Best(decoder, "ab"), "ab");
}

// What a piece of work cost in a child process: whether it ran to its end
// and returned true, its peak resident memory and its time.
struct ChildCost {
  bool passed = false;
  double megabytes = 0;
  double seconds = 0;
};

ChildCost CostInChild(const std::function<bool()>& work) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    alarm(120);  // a search that never ends ends the child
#if !defined(__SANITIZE_ADDRESS__)
    // Past 2 GiB the search has failed: stop it before it takes the machine.
    const rlimit most = {2L << 30, 2L << 30};
    setrlimit(RLIMIT_AS, &most);
#endif
    const long passed = work() ? 1 : 0;
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const long report[2] = {passed, usage.ru_maxrss};
    const bool written = write(pipe_ends[1], report, sizeof report) == sizeof report;
    _exit(written ? 0 : 1);
  }
  close(pipe_ends[1]);
  long report[2] = {0, 0};
  const bool read_all = read(pipe_ends[0], report, sizeof report) == sizeof report;
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ChildCost cost;
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.passed = read_all && WIFEXITED(status) && WEXITSTATUS(status) == 0 && report[0] == 1;
  cost.megabytes = report[1] / 1024.0;
  return cost;
}

// A valid model (read inverted): x as a, then a ring of n epsilon arcs of
// cost 1, final at the ring's end. Every lap is one more path to "a", of n
// more arcs: asked for 300 paths, the search once built millions of states.
StdVectorFst EpsilonRing(int n) {
  StdVectorFst f;
  for (int s = 0; s <= n; ++s) f.AddState();
  f.SetStart(0);
  f.AddArc(0, StdArc('a', 'x', 0, 1));
  for (int s = 1; s < n; ++s) f.AddArc(s, StdArc(0, 0, 1, s + 1));
  f.AddArc(n, StdArc(0, 0, 1, 1));
  f.SetFinal(n, 0);
  return f;
}

TEST(FstDecoder, SearchesOverAnEpsilonRingStayWithinTheirBudget) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kMostMegabytes = 2048;  // the sanitizer's own memory
#else
  constexpr double kMostMegabytes = 256;
#endif
  for (int n : {12500, 50000}) {
    const std::string bytes = Bytes(EpsilonRing(n));
    for (const bool top : {true, false}) {
      const ChildCost cost = CostInChild([&] {
        FstDecoder decoder;
        std::istringstream in(bytes);
        if (!decoder.Load(in, /*inverted=*/true).ok()) return false;
        // The best path answers; the top paths answer with what they found.
        const float lap_cost = static_cast<float>(n - 1);
        if (top) {
          const auto found = decoder.TransduceTopK("x", 2);
          if (!found.ok() || found->empty() || found->front() != std::make_pair(std::string("a"), lap_cost)) {
            return false;
          }
        } else if (decoder.Transduce("x").value_or("") != "a") {
          return false;
        }
        // The decoder still answers the next call.
        const auto next = decoder.TransduceTopK("x", 1);
        return next.ok() && next->size() == 1 && next->front().first == "a";
      });
      const std::string what = (top ? "top paths, ring of " : "best path, ring of ") +
                               std::to_string(n) + ": " + std::to_string(cost.megabytes) +
                               " MB, " + std::to_string(cost.seconds) + " s";
      EXPECT_TRUE(cost.passed) << what;
      EXPECT_LT(cost.megabytes, kMostMegabytes) << what;
      EXPECT_LT(cost.seconds, 60) << what;  // about a second
      RecordProperty(top ? "top_" + std::to_string(n) : "best_" + std::to_string(n), what);
    }
  }
}

}  // namespace
}  // namespace api
}  // namespace translit
