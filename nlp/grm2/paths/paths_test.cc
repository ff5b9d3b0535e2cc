#include "nlp/grm2/paths/paths.h"

#include <fst/vector-fst.h>

#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace nlp_fst {
namespace {

using fst::StdArc;
using fst::StdVectorFst;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// (output string, weights as floats) of every path, in walk order.
std::vector<std::pair<std::string, std::vector<float>>> AllPaths(const StdVectorFst& f) {
  std::vector<std::pair<std::string, std::vector<float>>> out;
  StringPathIterator<StdArc> it(f, fst::TokenType::UTF8, fst::TokenType::UTF8);
  for (; !it.Done(); it.Next()) {
    std::vector<float> weights;
    for (const auto& w : it.Weights()) weights.push_back(w.Value());
    out.emplace_back(it.OString(), weights);
  }
  EXPECT_FALSE(it.Error());
  return out;
}

// 0 -a:x/1-> 1 -b:y/2-> 2(final 0.5)
//   \-c:ε/3-> 3(final 0) -d:z/4-> 2
//   \-e:e/5-> 4 (dead end)
// with 0 final at 7.
StdVectorFst Diamond() {
  StdVectorFst f;
  for (int i = 0; i < 5; ++i) f.AddState();
  f.SetStart(0);
  f.SetFinal(0, 7);
  f.AddArc(0, StdArc('a', 'x', 1, 1));
  f.AddArc(1, StdArc('b', 'y', 2, 2));
  f.AddArc(0, StdArc('c', 0, 3, 3));
  f.AddArc(3, StdArc('d', 'z', 4, 2));
  f.AddArc(0, StdArc('e', 'e', 5, 4));
  f.SetFinal(2, 0.5);
  f.SetFinal(3, 0);
  return f;
}

TEST(PathIterator, WalksDepthFirstReportingFinalStatesOnArrival) {
  EXPECT_THAT(AllPaths(Diamond()),
              ElementsAre(std::make_pair("", std::vector<float>{7}),  // the final start
                          std::make_pair("xy", std::vector<float>{1, 2, 0.5}),
                          // 3 is final: reported before its own arc is taken
                          std::make_pair("", std::vector<float>{3, 0}),
                          std::make_pair("z", std::vector<float>{3, 4, 0.5})));
}

TEST(PathIterator, GivesBothLabelSidesOfThePath) {
  StdVectorFst f = Diamond();
  PathIterator<StdArc> it(f);
  it.Next();  // past the start
  it.Next();  // past "xy"
  ASSERT_FALSE(it.Done());
  EXPECT_THAT(it.ILabels(), ElementsAre('c'));
  EXPECT_THAT(it.OLabels(), ElementsAre(0));
}

TEST(PathIterator, NoStartMeansNoPath) {
  StdVectorFst f;
  f.AddState();
  PathIterator<StdArc> it(f);
  EXPECT_TRUE(it.Done());
  EXPECT_FALSE(it.Error());
}

TEST(PathIterator, CyclicFstIsAnErrorWhenChecked) {
  StdVectorFst f;
  f.AddState();
  f.AddState();
  f.SetStart(0);
  f.AddArc(0, StdArc('a', 'a', 0, 1));
  f.AddArc(1, StdArc('b', 'b', 0, 0));
  f.SetFinal(1, 0);
  // The error is logged, not fatal, while OpenFst is told so.
  FLAGS_fst_error_fatal = false;
  PathIterator<StdArc> checked(f);
  FLAGS_fst_error_fatal = true;
  EXPECT_TRUE(checked.Error());
  EXPECT_TRUE(checked.Done());
  // Unchecked, the walk goes on along the cycle: the first paths are there.
  PathIterator<StdArc> unchecked(f, /*check_acyclic=*/false);
  ASSERT_FALSE(unchecked.Done());
  EXPECT_THAT(unchecked.OLabels(), ElementsAre('a'));
}

TEST(StringPathIterator, LabelWithoutTextPutsTheIteratorInError) {
  StdVectorFst f;
  f.AddState();
  f.AddState();
  f.SetStart(0);
  f.AddArc(0, StdArc('a', 0xD800, 0, 1));  // a surrogate, no character
  f.SetFinal(1, 0);
  StringPathIterator<StdArc> it(f, fst::TokenType::UTF8, fst::TokenType::UTF8);
  ASSERT_FALSE(it.Done());
  EXPECT_EQ(it.IString(), "a");
  EXPECT_FALSE(it.Error());
  EXPECT_EQ(it.OString(), "");
  EXPECT_TRUE(it.Error());
  it.Next();
  EXPECT_TRUE(it.Done());
  StdVectorFst empty;
  EXPECT_THAT(AllPaths(empty), IsEmpty());
}

}  // namespace
}  // namespace nlp_fst
