/*
 * Runs the layout kernels through TfliteKernelHarness and checks each output element against the
 * input element it must be a copy of. The accepting tests follow one path: fill the inputs with
 * seeded random bytes, run the node, work out the expected shape, then map each output index back
 * to an input index. Unravel and Ravel do that mapping through coordinates, and SameElement
 * compares bytes, so one check serves all the types in kLayoutTypes. The refusing tests look for
 * an error status and its message from Prepare or Invoke. Each case gets a fresh harness, while
 * the seed runs on through a test.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/c/builtin_op_data.h"
#include "tensorflow/lite/schema/schema_generated.h"
#include "testing/inference/tflite_kernel_harness.h"

namespace tflite {
namespace {

using ::testing::HasSubstr;
using tolva_testing::BuiltinKernel;
using tolva_testing::ElementCount;
using tolva_testing::TfliteKernelHarness;

// Covers element widths of one, two and four bytes, since a layout kernel moves elements without
// reading their values.
const TfLiteType kLayoutTypes[] = {kTfLiteFloat32, kTfLiteInt32, kTfLiteUInt8, kTfLiteInt16,
                                   kTfLiteBool};

// A tensor of `type` whose elements are distinct where the type allows,
// filled byte by byte (bools 0 or 1).
int AddPatternTensor(TfliteKernelHarness& h, TfLiteType type, const std::vector<int>& dims,
                     uint32_t seed) {
  // The same seed gives the same bytes, so a failing case repeats exactly. A tensor with a zero
  // dimension has no bytes and is left as it is.
  const int t = h.AddTensor(type, dims);
  std::mt19937 rng(seed);
  char* raw = h.tensor(t)->data.raw;
  for (size_t i = 0; i < h.tensor(t)->bytes; ++i) {
    // A bool may hold only 0 or 1, so just the lowest bit of the draw is kept; the other types
    // accept any bit pattern, float NaNs included.
    raw[i] = static_cast<char>(type == kTfLiteBool ? rng() & 1 : rng());
  }
  return t;
}

// Turns a row-major index into coordinates by peeling off the last dimension first. For index 17
// in {2, 3, 4}: 17 % 4 = 1, then 4 % 3 = 1, then 1 % 2 = 1, giving {1, 1, 1}. No dimension may be
// zero, as it is a divisor; the tests call this only while looping over existing elements.
std::vector<int> Unravel(int64_t index, const std::vector<int>& dims) {
  std::vector<int> c(dims.size());
  // The test comes before the decrement takes effect in the body, so the unsigned d reaches 0 and
  // the loop ends without wrapping. Rank 0 skips it.
  for (size_t d = dims.size(); d-- > 0;) {
    c[d] = static_cast<int>(index % dims[d]);
    index /= dims[d];
  }
  return c;
}

// Inverse of Unravel: {1, 1, 1} in {2, 3, 4} gives 1, then 1 * 3 + 1 = 4, then 4 * 4 + 1 = 17.
// With no dimensions the result is 0, the one element of a scalar.
int64_t Ravel(const std::vector<int>& c, const std::vector<int>& dims) {
  int64_t index = 0;
  for (size_t d = 0; d < dims.size(); ++d) index = index * dims[d] + c[d];
  return index;
}

// Whether element `out_index` of tensor `out` equals element `in_index` of `in`.
bool SameElement(TfliteKernelHarness& h, int out, int64_t out_index, int in, int64_t in_index) {
  // The element size is taken from the output alone, so both tensors must have the same type.
  const size_t size = TfLiteTypeGetSize(h.tensor(out)->type);
  // Bits are compared, not values: random float bytes can form a NaN, which would differ from its
  // own copy under ==.
  return std::memcmp(h.tensor(out)->data.raw + out_index * size,
                     h.tensor(in)->data.raw + in_index * size, size) == 0;
}

TEST(LayoutOpsTest, TransposeMovesEveryElement) {
  // Includes a scalar, a shape with a zero dimension, for which only the output shape is left to
  // check, and dimensions of 1.
  const std::vector<std::vector<int>> shapes = {{}, {5}, {2, 3}, {2, 0, 3}, {2, 3, 4}, {1, 2, 1, 3},
                                                {2, 3, 1, 2, 2}};
  uint32_t seed = 1;
  for (TfLiteType type : kLayoutTypes) {
    for (const std::vector<int>& dims : shapes) {
      std::vector<int32_t> perm(dims.size());
      std::iota(perm.begin(), perm.end(), 0);
      // The permutation is drawn from the seed before the constant loop advances it, so both
      // passes use the same permutation on different data.
      std::shuffle(perm.begin(), perm.end(), std::mt19937(seed));
      // An entry may count from the end: at rank 3, a leading 2 becomes -1 and a leading 0 becomes
      // -3. The lookups below add the rank and take the remainder to undo this.
      if (perm.size() > 1) perm[0] -= static_cast<int>(perm.size());  // negative form
      for (bool constant : {true, false}) {
        TfliteKernelHarness h;
        const int in = AddPatternTensor(h, type, dims, seed++);
        const int p = h.AddTensor(kTfLiteInt32, {static_cast<int>(perm.size())}, perm);
        // The permutation is given once as a constant and once as an ordinary input; the expected
        // shape and contents are the same either way.
        if (constant) h.MakeConstant(p);
        const int out = h.AddTensor(type, {});
        h.SetNode(BuiltinKernel(BuiltinOperator_TRANSPOSE), {in, p}, {out});
        ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
        std::vector<int> want_dims(dims.size());
        for (size_t d = 0; d < dims.size(); ++d) {
          // Output dimension d has the size of input dimension perm[d]. For {2, 3} with {-1, 0},
          // -1 + 2 = 1 picks size 3 and 0 picks size 2, giving {3, 2}.
          want_dims[d] = dims[(perm[d] + dims.size()) % dims.size()];
        }
        ASSERT_EQ(h.Dims(out), want_dims);
        for (int64_t i = 0; i < ElementCount(want_dims); ++i) {
          const std::vector<int> oc = Unravel(i, want_dims);
          std::vector<int> ic(dims.size());
          // Each output coordinate goes back to the input dimension it came from. With {2, 3} and
          // {-1, 0}, output element 4 has coordinates {2, 0}, which become {0, 2} in the input,
          // element 2.
          for (size_t d = 0; d < dims.size(); ++d) ic[(perm[d] + dims.size()) % dims.size()] = oc[d];
          ASSERT_TRUE(SameElement(h, out, i, in, Ravel(ic, dims))) << i;
        }
      }
    }
  }
}

TEST(LayoutOpsTest, TransposeRefusesANonPermutation) {
  // For a rank of 2 these are a repeated entry, an entry past the end, a list that is too short,
  // and a negative entry below -2.
  for (const std::vector<int32_t>& perm : std::vector<std::vector<int32_t>>{{0, 0}, {0, 2}, {1}, {0, -3}}) {
    TfliteKernelHarness h;
    const int in = h.AddTensor(kTfLiteFloat32, {2, 3});
    const int p = h.AddTensor(kTfLiteInt32, {static_cast<int>(perm.size())}, perm);
    // With a constant permutation the error is expected from Prepare, before anything is invoked.
    h.MakeConstant(p);
    const int out = h.AddTensor(kTfLiteFloat32, {});
    h.SetNode(BuiltinKernel(BuiltinOperator_TRANSPOSE), {in, p}, {out});
    EXPECT_EQ(h.Prepare(), kTfLiteError);
    EXPECT_THAT(h.errors(), HasSubstr("the permutation is not one of 2 dimensions"));
  }
}

TEST(LayoutOpsTest, ConcatenationJoinsAlongTheAxis) {
  struct Case {
    std::vector<std::vector<int>> inputs;
    int axis;
  };
  // Negative axes count from the end, so -2 at rank 3 is axis 1. The cases also cover a single
  // input, and empty inputs both between and before others.
  const std::vector<Case> cases = {{{{2, 3}, {2, 1}}, 1},       {{{2, 3}, {4, 3}, {1, 3}}, 0},
                                   {{{2, 3, 4}, {2, 2, 4}}, -2}, {{{3}, {0}, {2}}, 0},
                                   {{{2, 0}, {2, 5}}, -1},       {{{1, 2, 2}}, 2}};
  uint32_t seed = 50;
  for (TfLiteType type : kLayoutTypes) {
    for (const Case& c : cases) {
      TfliteKernelHarness h;
      std::vector<int> ins;
      // Each input takes its own seed, so a copy from the wrong input shows up as a mismatch.
      for (const auto& dims : c.inputs) ins.push_back(AddPatternTensor(h, type, dims, seed++));
      const int out = h.AddTensor(type, {});
      TfLiteConcatenationParams params = {c.axis, kTfLiteActNone};
      h.SetNode(BuiltinKernel(BuiltinOperator_CONCATENATION), ins, {out}, &params);
      ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
      const int rank = static_cast<int>(c.inputs[0].size());
      const int axis = c.axis < 0 ? c.axis + rank : c.axis;
      std::vector<int> want = c.inputs[0];
      // The axis size is the sum over the inputs, and the other dimensions are those of the first:
      // {2, 3} and {2, 1} on axis 1 give {2, 4}.
      want[axis] = 0;
      for (const auto& dims : c.inputs) want[axis] += dims[axis];
      ASSERT_EQ(h.Dims(out), want);
      for (int64_t i = 0; i < ElementCount(want); ++i) {
        std::vector<int> oc = Unravel(i, want);
        // Walks past whole inputs until the axis coordinate falls inside one. In the {2, 4}
        // result, {1, 3} passes the first input of width 3 and becomes {1, 0} of the second. An
        // empty input is passed without changing the coordinate, and the walk ends because the
        // coordinate is below the sum of the sizes.
        size_t k = 0;
        while (oc[axis] >= c.inputs[k][axis]) oc[axis] -= c.inputs[k++][axis];
        ASSERT_TRUE(SameElement(h, out, i, ins[k], Ravel(oc, c.inputs[k]))) << i;
      }
    }
  }
}

TEST(LayoutOpsTest, SplitCutsEvenly) {
  struct Case {
    std::vector<int> dims;
    int axis;
    int splits;
  };
  const std::vector<Case> cases = {{{4, 3}, 0, 2}, {{2, 6}, 1, 3}, {{2, 3, 4}, -1, 4}, {{2, 0}, 0, 2},
                                   {{5}, 0, 1}};
  uint32_t seed = 80;
  for (TfLiteType type : kLayoutTypes) {
    for (const Case& c : cases) {
      for (bool constant : {true, false}) {
        TfliteKernelHarness h;
        // SPLIT takes the axis as its first input, ahead of the data, here as a scalar tensor.
        const int axis = h.AddTensor<int32_t>(kTfLiteInt32, {}, {c.axis});
        if (constant) h.MakeConstant(axis);
        const int in = AddPatternTensor(h, type, c.dims, seed++);
        std::vector<int> outs;
        for (int i = 0; i < c.splits; ++i) outs.push_back(h.AddTensor(type, {}));
        TfLiteSplitParams params = {c.splits};
        h.SetNode(BuiltinKernel(BuiltinOperator_SPLIT), {axis, in}, outs, &params);
        ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
        const int a = c.axis < 0 ? c.axis + static_cast<int>(c.dims.size()) : c.axis;
        std::vector<int> part = c.dims;
        // The cases use split counts that divide the axis size exactly, so the parts are equal.
        part[a] /= c.splits;
        for (int s = 0; s < c.splits; ++s) {
          ASSERT_EQ(h.Dims(outs[s]), part);
          for (int64_t i = 0; i < ElementCount(part); ++i) {
            std::vector<int> ic = Unravel(i, part);
            // Part s starts s * part[a] along the axis. Splitting {2, 6} on axis 1 into 3 gives
            // parts of {2, 2}; {1, 0} of part 2 is {1, 4} of the input, element 10.
            ic[a] += s * part[a];
            ASSERT_TRUE(SameElement(h, outs[s], i, in, Ravel(ic, c.dims)));
          }
        }
      }
    }
  }
}

TEST(LayoutOpsTest, SplitRefusesABadAxisOrSize) {
  // At rank 2 the valid axes are -2 to 1, so 2 and -3 are the nearest bad values on either side.
  // Axis 1 is valid, but its size of 3 is odd.
  for (auto [axis, message] : {std::pair{2, "SPLIT: axis 2 is out of range for rank 2."},
                               std::pair{-3, "SPLIT: axis -3 is out of range"},
                               std::pair{1, "SPLIT: dimension 3 does not split into 2."}}) {
    TfliteKernelHarness h;
    const int a = h.AddTensor<int32_t>(kTfLiteInt32, {1}, {axis});
    h.MakeConstant(a);
    const int in = h.AddTensor(kTfLiteFloat32, {4, 3});
    const int o1 = h.AddTensor(kTfLiteFloat32, {});
    const int o2 = h.AddTensor(kTfLiteFloat32, {});
    // No parameters are given, so the 2 expected in the last message has to come from the number
    // of outputs.
    h.SetNode(BuiltinKernel(BuiltinOperator_SPLIT), {a, in}, {o1, o2});
    EXPECT_EQ(h.Prepare(), kTfLiteError);
    EXPECT_THAT(h.errors(), HasSubstr(message));
  }
}

TEST(LayoutOpsTest, GatherTakesRowsAlongTheAxis) {
  struct Case {
    std::vector<int> params;
    std::vector<int> indices;
    int axis;
  };
  // An empty index shape is a scalar, which removes the axis: {2, 3, 4} on axis -1 gives {2, 3}. A
  // shape of {0} gathers nothing, and {3, 0} gathers rows with no elements.
  const std::vector<Case> cases = {{{5, 3}, {4}, 0},      {{5, 3}, {2, 2}, 1}, {{2, 3, 4}, {}, -1},
                                   {{7}, {3}, 0},         {{4, 2}, {0}, 0},    {{3, 0}, {2}, 0},
                                   {{6, 2, 2}, {2, 3}, 0}};
  uint32_t seed = 120;
  for (TfLiteType type : kLayoutTypes) {
    for (TfLiteType index_type : {kTfLiteInt32, kTfLiteInt64}) {
      for (const Case& c : cases) {
        const int rank = static_cast<int>(c.params.size());
        const int axis = c.axis < 0 ? c.axis + rank : c.axis;
        // The indices lie between 0 and the last position on the axis; std::max keeps the upper
        // bound from dropping below the lower one if an axis were empty.
        const std::vector<int32_t> idx = tolva_testing::RandomInts(
            ElementCount(c.indices), seed++, 0, std::max(c.params[axis] - 1, 0));
        TfliteKernelHarness h;
        const int params = AddPatternTensor(h, type, c.params, seed++);
        // The same index values are stored in either width, so idx serves as the reference for
        // both.
        const int indices = index_type == kTfLiteInt32
                                ? h.AddTensor(kTfLiteInt32, c.indices, idx)
                                : h.AddTensor(kTfLiteInt64, c.indices,
                                              std::vector<int64_t>(idx.begin(), idx.end()));
        const int out = h.AddTensor(type, {});
        TfLiteGatherParams p = {c.axis, 0};
        h.SetNode(BuiltinKernel(BuiltinOperator_GATHER), {params, indices}, {out}, &p);
        ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
        // The index shape takes the place of the axis: {6, 2, 2} gathered on axis 0 with indices
        // of {2, 3} gives {2, 3, 2, 2}.
        std::vector<int> want(c.params.begin(), c.params.begin() + axis);
        want.insert(want.end(), c.indices.begin(), c.indices.end());
        want.insert(want.end(), c.params.begin() + axis + 1, c.params.end());
        ASSERT_EQ(h.Dims(out), want);
        const int ir = static_cast<int>(c.indices.size());
        for (int64_t i = 0; i < ElementCount(want); ++i) {
          const std::vector<int> oc = Unravel(i, want);
          // The output coordinates are cut into those before the axis, those that select an index,
          // and the rest. In the {2, 3, 2, 2} result, {1, 2, 0, 1} selects idx[5] and reads
          // {idx[5], 0, 1}. A scalar index leaves the middle part empty and selects idx[0].
          std::vector<int> ic(oc.begin(), oc.begin() + axis);
          const std::vector<int> jc(oc.begin() + axis, oc.begin() + axis + ir);
          ic.push_back(idx[Ravel(jc, c.indices)]);
          ic.insert(ic.end(), oc.begin() + axis + ir, oc.end());
          ASSERT_TRUE(SameElement(h, out, i, params, Ravel(ic, c.params))) << i;
        }
      }
    }
  }
}

TEST(LayoutOpsTest, GatherIndexOutOfRangeFails) {
  // 5 is the first position past the end, and -1 shows that indices, unlike axes, do not count
  // from the end.
  for (int32_t bad : {5, -1}) {
    TfliteKernelHarness h;
    const int params = h.AddTensor(kTfLiteFloat32, {5, 2});
    const int indices = h.AddTensor<int32_t>(kTfLiteInt32, {3}, {0, bad, 1});
    const int out = h.AddTensor(kTfLiteFloat32, {});
    h.SetNode(BuiltinKernel(BuiltinOperator_GATHER), {params, indices}, {out});
    // The indices are not constant here, so Prepare succeeds and the bad value is reported by
    // Invoke.
    ASSERT_EQ(h.Prepare(), kTfLiteOk);
    EXPECT_EQ(h.Invoke(), kTfLiteError);
    EXPECT_THAT(h.errors(), HasSubstr("GATHER: index " + std::to_string(bad) +
                                      " is out of range [0, 5)."));
  }
}

TEST(LayoutOpsTest, TileRepeatsEachDimension) {
  struct Case {
    std::vector<int> dims;
    std::vector<int32_t> multiples;
  };
  // A multiple of 0 gives an empty output, a zero dimension stays zero whatever its multiple, and
  // a scalar goes with an empty list of multiples.
  const std::vector<Case> cases = {{{2, 3}, {1, 2}}, {{2, 3}, {3, 1}}, {{1, 2, 2}, {2, 2, 3}},
                                   {{4}, {0}},       {{2, 0}, {2, 3}}, {{}, {}},
                                   {{3, 1}, {1, 4}}};
  uint32_t seed = 200;
  for (TfLiteType type : kLayoutTypes) {
    for (const Case& c : cases) {
      for (bool constant : {true, false}) {
        TfliteKernelHarness h;
        const int in = AddPatternTensor(h, type, c.dims, seed++);
        const int m = h.AddTensor(kTfLiteInt32, {static_cast<int>(c.multiples.size())}, c.multiples);
        if (constant) h.MakeConstant(m);
        const int out = h.AddTensor(type, {});
        h.SetNode(BuiltinKernel(BuiltinOperator_TILE), {in, m}, {out});
        ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
        std::vector<int> want(c.dims.size());
        for (size_t d = 0; d < want.size(); ++d) want[d] = c.dims[d] * c.multiples[d];
        ASSERT_EQ(h.Dims(out), want);
        for (int64_t i = 0; i < ElementCount(want); ++i) {
          std::vector<int> ic = Unravel(i, want);
          // The remainder folds each repeat onto the input. Tiling {2, 3} by {1, 2} gives {2, 6},
          // where {1, 4} reads {1, 1}, element 4. A zero dimension makes the output empty, so it
          // is never a divisor.
          for (size_t d = 0; d < ic.size(); ++d) ic[d] %= c.dims[d];
          ASSERT_TRUE(SameElement(h, out, i, in, Ravel(ic, c.dims))) << i;
        }
      }
    }
  }
}

TEST(LayoutOpsTest, DynamicUpdateSliceClampsItsStarts) {
  struct Case {
    std::vector<int> operand, update;
    std::vector<int32_t> starts;
  };
  // The starts fit as given, run past the end, or are negative. The last two cases are an empty
  // update, which leaves the operand unchanged, and an update as large as the operand, which
  // replaces it whole.
  const std::vector<Case> cases = {{{4, 5}, {2, 2}, {1, 3}},     {{4, 5}, {2, 2}, {3, 4}},
                                   {{4, 5}, {2, 2}, {-2, -7}},   {{3, 8, 4}, {3, 1, 4}, {0, 5, 0}},
                                   {{3, 8, 4}, {3, 1, 4}, {0, 9, 0}}, {{6}, {0}, {2}},
                                   {{2, 2}, {2, 2}, {1, 1}}};
  uint32_t seed = 300;
  for (TfLiteType type : kLayoutTypes) {
    for (const Case& c : cases) {
      TfliteKernelHarness h;
      const int operand = AddPatternTensor(h, type, c.operand, seed++);
      const int update = AddPatternTensor(h, type, c.update, seed++);
      const int starts = h.AddTensor(kTfLiteInt32, {static_cast<int>(c.starts.size())}, c.starts);
      const int out = h.AddTensor(type, {});
      h.SetNode(BuiltinKernel(BuiltinOperator_DYNAMIC_UPDATE_SLICE), {operand, update, starts},
                {out});
      ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
      ASSERT_EQ(h.Dims(out), c.operand);
      std::vector<int> start(c.starts.size());
      for (size_t d = 0; d < start.size(); ++d) {
        // A start is moved so that the whole update fits. For {4, 5} with an update of {2, 2}, {3,
        // 4} becomes {2, 3} and {-2, -7} becomes {0, 0}. The update may not be larger than the
        // operand, or the bounds of std::clamp would cross.
        start[d] = std::clamp(c.starts[d], 0, c.operand[d] - c.update[d]);
      }
      for (int64_t i = 0; i < ElementCount(c.operand); ++i) {
        const std::vector<int> oc = Unravel(i, c.operand);
        std::vector<int> uc(oc.size());
        bool inside = true;
        for (size_t d = 0; d < oc.size(); ++d) {
          // The position relative to the update decides the source. With a start of {2, 3}, output
          // {3, 3} is {1, 0} in the update, its element 2; a negative or too large coordinate in
          // any dimension means the operand shows through at the same index.
          uc[d] = oc[d] - start[d];
          inside = inside && uc[d] >= 0 && uc[d] < c.update[d];
        }
        if (inside) {
          ASSERT_TRUE(SameElement(h, out, i, update, Ravel(uc, c.update))) << i;
        } else {
          ASSERT_TRUE(SameElement(h, out, i, operand, i)) << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tflite
