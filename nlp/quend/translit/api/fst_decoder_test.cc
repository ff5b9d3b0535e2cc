#include "nlp/quend/translit/api/fst_decoder.h"

#include <fst/const-fst.h>
#include <fst/vector-fst.h>

#include <cstdint>
#include <cstring>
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

TEST(FstDecoder, LongRunsGoThroughInNearlyEqualPieces) {
  FstDecoder decoder;
  ASSERT_TRUE(LoadOne(&decoder, Loop({{'a', 'a', 0}}, '#'), /*inverted=*/false).ok());
  const std::string want = std::string(834, 'a') + "#" + std::string(834, 'a') + "#" +
                           std::string(832, 'a') + "#";
  EXPECT_EQ(decoder.Transduce(std::string(2500, 'a')), want);
  // 1001 characters: 501 and 500.
  EXPECT_EQ(decoder.Transduce(std::string(1001, 'a')),
            std::string(501, 'a') + "#" + std::string(500, 'a') + "#");
  EXPECT_EQ(decoder.Transduce(std::string(1000, 'a')), std::string(1000, 'a') + "#");
  // The lattice cuts the same way.
  EXPECT_THAT(decoder.TransduceTopK(std::string(2500, 'a'), 1), ElementsAre(Pair(want, 0)));
}

TEST(FstDecoder, TextOutsideTheAlphabetComesBackUnchanged) {
  FstDecoder decoder;
  ASSERT_TRUE(LoadOne(&decoder, Loop({{'a', 'a', 0}}, '#'), false).ok());
  EXPECT_THAT(decoder.alphabet(), UnorderedElementsAre("a"));
  EXPECT_EQ(decoder.Transduce("zz"), "zz");
  EXPECT_THAT(decoder.TransduceTopK("zz", 3), ElementsAre(Pair("zz", 0)));
  EXPECT_EQ(decoder.Transduce("zaz"), "za#z");
  // A byte that is no character stays as it was.
  EXPECT_EQ(decoder.Transduce("\xff" "a"), "\xff" "a#");
  EXPECT_THAT(decoder.TransduceTopK("\xff", 2), ElementsAre(Pair("\xEF\xBF\xBD", 0)));
  EXPECT_EQ(decoder.Transduce(""), "");
}

TEST(FstDecoder, OutputLabelsWithoutTextLeaveTheRunAlone) {
  FstDecoder decoder;
  ASSERT_TRUE(LoadOne(&decoder, Loop({{'a', 0x110000, 0}, {'b', 'c', 0}}), false).ok());
  EXPECT_EQ(decoder.Transduce("ab"), "ab");
  EXPECT_EQ(decoder.Transduce("bb"), "cc");
  EXPECT_THAT(decoder.TransduceTopK("ab", 2), ElementsAre(Pair("ab", 0)));
}

TEST(FstDecoder, SpaceAfterDigitsOnlyBeforeWordsWhenAsked) {
  FstDecoder decoder;
  ASSERT_TRUE(LoadOne(&decoder, Loop({{'a', 'a', 0}, {'b', 'b', 0}, {'c', 'c', 0}}), false).ok());
  EXPECT_EQ(decoder.Transduce("12abc"), "12abc");
  decoder.set_space_after_digits(true);
  EXPECT_EQ(decoder.Transduce("12abc"), "12 abc");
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
  EXPECT_EQ(decoder.Transduce("aa"), "aa");
  EXPECT_THAT(decoder.TransduceTopK("aa", 2), ElementsAre(Pair("aa", 0)));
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
  EXPECT_THAT(decoder.TransduceTopK("a", 2), ElementsAre(Pair("Y", 1), Pair("X", 2)));
  EXPECT_EQ(decoder.Transduce("ab"), "YX");
}

TEST(FstDecoder, InvertedFilesRunFromTheLastToTheFirst) {
  tolva_testing::ScratchDir dir;
  const std::string one = dir.Write("one.fst", Bytes(Loop({{'c', 'b', 0}})));
  const std::string two = dir.Write("two.fst", Bytes(Loop({{'b', 'a', 0}})));
  FstDecoder decoder;
  ASSERT_TRUE(decoder.Load(std::vector<std::string>{one, two}, /*inverted=*/true).ok());
  EXPECT_THAT(decoder.alphabet(), UnorderedElementsAre("a"));
  EXPECT_EQ(decoder.Transduce("aq"), "cq");
}

TEST(FstDecoder, TopKListsDistinctStringsWithTheirCosts) {
  FstDecoder decoder;
  ASSERT_TRUE(LoadOne(&decoder, Loop({{'a', 'x', 1}, {'a', 'y', 2}}), false).ok());
  EXPECT_THAT(decoder.TransduceTopK("a", 1), ElementsAre(Pair("x", 1)));
  EXPECT_THAT(decoder.TransduceTopK("a", 3), ElementsAre(Pair("x", 1), Pair("y", 2)));
  const auto top = decoder.TransduceTopK("a-aa", 3);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0], std::make_pair(std::string("x-xx"), 3.0f));
  const std::vector<std::pair<std::string, float>> rest(top.begin() + 1, top.end());
  EXPECT_THAT(rest, ::testing::IsSubsetOf({Pair("y-xx", 4), Pair("x-yx", 4), Pair("x-xy", 4)}));
  EXPECT_EQ(decoder.Transduce("a-aa"), "x-xx");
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
  EXPECT_EQ(decoder.Transduce("ab"), "ab");
}

}  // namespace
}  // namespace api
}  // namespace translit
