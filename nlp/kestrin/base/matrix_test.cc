/*
 * Checks the matrix's element layout, its handling of empty and negative dimensions, and the exact
 * bytes of the serialized matrix message.
 */
#include "nlp/kestrin/base/matrix.h"

#include <string>

#include "gtest/gtest.h"
#include "nlp/kestrin/base/matrix.pb.h"

namespace kestrin_base {
namespace {

TEST(MatrixTest, StoresColumnByColumn) {
  Matrix<float> m(2, 3, -1.0f);
  ASSERT_EQ(m.data.size(), 6u);
  m(1, 2) = 5.0f;
  m(0, 1) = 7.0f;
  EXPECT_EQ(m.data[1 + 2 * 2], 5.0f);
  // This element tells the layouts apart: by columns it is at 2, by rows it would be at 1, whereas
  // (1, 2) lands on 5 either way.
  EXPECT_EQ(m.data[0 + 1 * 2], 7.0f);
  EXPECT_EQ(m(1, 0), -1.0f);
}

TEST(MatrixTest, EmptyDimensionKeepsBothDimensions) {
  for (const auto& [rows, cols] : {std::pair<int64_t, int64_t>{0, 4}, {3, 0}, {0, 0}}) {
    Matrix<float> m(rows, cols, 1.0f);
    EXPECT_TRUE(m.data.empty()) << rows << "x" << cols;
    EXPECT_EQ(m.rows, rows);
    EXPECT_EQ(m.cols, cols);
  }
}

TEST(MatrixDeathTest, NegativeDimensionStops) {
  EXPECT_DEATH(Matrix<float>(-1, 2, 0.0f), "-1 x 2");
}

TEST(MatrixPBTest, DataIsPacked) {
  MatrixPB pb;
  pb.set_rows(1);
  pb.set_cols(2);
  pb.add_data(1.0);
  pb.add_data(0.5);
  // rows, cols, then one length-delimited field of 16 bytes.
  const std::string expected = std::string("\x08\x01\x10\x02\x1a\x10", 6) +
                               std::string("\x00\x00\x00\x00\x00\x00\xf0\x3f", 8) +
                               std::string("\x00\x00\x00\x00\x00\x00\xe0\x3f", 8);
  // The expected pieces are built with explicit lengths because a plain C string would end at the
  // first zero byte.
  EXPECT_EQ(pb.SerializeAsString(), expected);
}

}  // namespace
}  // namespace kestrin_base
