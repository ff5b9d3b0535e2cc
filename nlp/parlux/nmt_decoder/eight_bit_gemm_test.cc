#include "nlp/parlux/nmt_decoder/eight_bit_gemm.h"

#include <cstdint>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace nlp::nmt {
namespace {

// result(r, c) by the definition, column-major.
std::vector<int32_t> NaiveEightBitGemm(int m, int n, int k, const std::vector<uint8_t>& lhs,
                                       int lhs_offset, const std::vector<uint8_t>& rhs,
                                       int rhs_offset, const int32_t* bias) {
  std::vector<int32_t> result(int64_t{m} * n);
  for (int c = 0; c < n; ++c) {
    for (int r = 0; r < m; ++r) {
      int64_t sum = bias != nullptr ? bias[r] : 0;
      for (int t = 0; t < k; ++t) {
        sum += int64_t{lhs[int64_t{r} * k + t] + lhs_offset} * (rhs[int64_t{c} * k + t] + rhs_offset);
      }
      result[int64_t{c} * m + r] = static_cast<int32_t>(sum);
    }
  }
  return result;
}

TEST(EightBitGemmTest, EveryPathMatchesTheDefinition) {
  struct Shape {
    int m, n, k;
  };
  // Shapes below, at and beyond the kernels' tiles (up to 24 x 8, depth 2),
  // with odd depths, and the decoder's own (4N x B x 3N, Vt x B x N).
  const Shape shapes[] = {{1, 1, 1},   {4, 3, 5},    {13, 2, 7},  {24, 8, 16},
                          {25, 9, 33}, {96, 8, 72},  {100, 1, 64}, {3, 40, 9},
                          {1024, 8, 768}};
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> byte(0, 255);
  for (EightBitGemmPath path :
       {EightBitGemmPath::kPortable, EightBitGemmPath::kSse4, EightBitGemmPath::kAvx2}) {
    if (!EightBitGemmPathSupported(path)) {
      GTEST_LOG_(INFO) << EightBitGemmPathName(path) << " not supported here";
      continue;
    }
    EightBitGemmContext context;
    for (const Shape& s : shapes) {
      for (bool narrow : {false, true}) {
        for (bool with_bias : {false, true}) {
          SCOPED_TRACE(testing::Message() << EightBitGemmPathName(path) << " " << s.m << "x"
                                          << s.n << "x" << s.k << " narrow " << narrow
                                          << " bias " << with_bias);
          std::vector<uint8_t> lhs(int64_t{s.m} * s.k), rhs(int64_t{s.k} * s.n);
          for (uint8_t& v : lhs) v = static_cast<uint8_t>(narrow ? 1 + byte(rng) % 255 : byte(rng));
          for (uint8_t& v : rhs) v = static_cast<uint8_t>(byte(rng));
          std::vector<int32_t> bias(s.m);
          for (int32_t& b : bias) b = byte(rng) * 1000 - 128000;
          const int lhs_offset = narrow ? -128 : -byte(rng);
          const int rhs_offset = -byte(rng);
          const int32_t* bias_data = with_bias ? bias.data() : nullptr;
          std::vector<int32_t> result(int64_t{s.m} * s.n, -1);
          EightBitIntGemmInt32OnPath(path, s.m, s.n, s.k, lhs.data(), lhs_offset, rhs.data(),
                                     rhs_offset, bias_data, narrow, &context, result.data());
          EXPECT_EQ(result, NaiveEightBitGemm(s.m, s.n, s.k, lhs, lhs_offset, rhs, rhs_offset,
                                              bias_data));
        }
      }
    }
  }
}

TEST(EightBitGemmTest, BiasIsAddedOncePerColumnAndEmptySumsGiveIt) {
  EightBitGemmContext context;
  // lhs 2 x 3 row-major, rhs 3 x 2 column-major.
  const std::vector<uint8_t> lhs = {1, 2, 3, 4, 5, 6};
  const std::vector<uint8_t> rhs = {1, 0, 2, 3, 1, 1};
  const int32_t bias[] = {100, -100};
  std::vector<int32_t> result(4);
  EightBitIntGemmInt32(2, 2, 3, lhs.data(), 0, rhs.data(), 0, bias, false, &context,
                       result.data());
  // Columns: (1 + 0 + 6, 4 + 0 + 12) and (3 + 2 + 3, 12 + 5 + 6), plus bias.
  EXPECT_EQ(result, (std::vector<int32_t>{107, -84, 108, -77}));
  EightBitIntGemmInt32(2, 2, 0, lhs.data(), 0, rhs.data(), 0, bias, false, &context,
                       result.data());
  EXPECT_EQ(result, (std::vector<int32_t>{100, -100, 100, -100}));
  EightBitIntGemmInt32(2, 2, 0, lhs.data(), 0, rhs.data(), 0, nullptr, false, &context,
                       result.data());
  EXPECT_EQ(result, (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(EightBitGemmTest, SelectedPathIsSupportedAndNamed) {
  const EightBitGemmPath selected = SelectedEightBitGemmPath();
  EXPECT_TRUE(EightBitGemmPathSupported(selected));
  EXPECT_TRUE(EightBitGemmPathSupported(EightBitGemmPath::kPortable));
  EXPECT_STRNE(EightBitGemmPathName(selected), "?");
  GTEST_LOG_(INFO) << "8-bit GEMM path: " << EightBitGemmPathName(selected);
}

}  // namespace
}  // namespace nlp::nmt
