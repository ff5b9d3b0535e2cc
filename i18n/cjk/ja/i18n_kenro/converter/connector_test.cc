/*
 * Checks connection costs against a plain dense table. Most tests fill a matrix, load its image
 * through Connected and compare LookupCost and GetTransitionCost with hand-picked numbers or with
 * ExpectedCost, which works the cost out without bit vectors or a cache. The last test feeds
 * damaged images straight to Create and looks for the logged reason.
 */
#include "i18n/cjk/ja/i18n_kenro/converter/connector.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/cjk_data/kenro_data_set_writer.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_kenro {
namespace {

using tolva_testing::AlignedBytes;
using tolva_testing::KenroConnectionMatrix;
using tolva_testing::KenroConnectionMatrixImage;
using ::testing::Contains;
using ::testing::HasSubstr;

// The connector over an aligned copy of the image of `matrix`.
class Connected {
 public:
  explicit Connected(const KenroConnectionMatrix& matrix, int cache_size = 1024)
      : image_(KenroConnectionMatrixImage(matrix)) {
    connector_ = Connector::Create(image_.view().data(), image_.view().size(), cache_size);
  }
  Connector* operator->() const { return connector_.get(); }
  Connector* get() const { return connector_.get(); }

 private:
  // Declared before connector_ so that it is destroyed after it: the connector reads these bytes
  // in place.
  AlignedBytes image_;
  std::unique_ptr<Connector> connector_;
};

// The cost the matrix means, from the dense table.
int ExpectedCost(const KenroConnectionMatrix& m, int rid, int lid) {
  const int v = m.values[rid][lid];
  if (v == KenroConnectionMatrix::kNone) return m.default_costs[rid];
  // 255 is special only in one-byte storage; at resolution 1 it is an ordinary cost of 255.
  if (m.resolution != 1 && v == 255) return 30000 * m.resolution;
  return v * m.resolution;
}

// The same seed gives the same matrix, so a failure can be repeated. Density is the chance that a
// cell is stored: 0 leaves only defaults, 1 fills every cell.
KenroConnectionMatrix RandomMatrix(int size, int resolution, double density, unsigned seed) {
  std::mt19937 random(seed);
  KenroConnectionMatrix m(size, resolution);
  for (int r = 0; r < size; ++r) {
    m.default_costs[r] = random() % 65536;
    for (int c = 0; c < size; ++c) {
      if (std::uniform_real_distribution<double>(0, 1)(random) >= density) continue;
      m.values[r][c] = resolution == 1 ? random() % 65536 : random() % 256;
    }
  }
  return m;
}

TEST(ConnectorTest, ResolutionOneStoresTwoByteValues) {
  KenroConnectionMatrix m(10, 1);
  for (int r = 0; r < 10; ++r) m.default_costs[r] = 1000 + r;
  // Above 32767, so a signed 16-bit read would come out negative.
  m.values[2][3] = 40000;
  m.values[2][9] = 7;  // in the second group of 8 columns
  m.values[2][0] = 255;
  // A stored zero must differ from an absent value, which would cost 1004.
  m.values[4][4] = 0;
  Connected c(m);
  ASSERT_NE(c.get(), nullptr);
  EXPECT_EQ(c->GetResolution(), 1);
  EXPECT_EQ(c->matrix_size(), 10);
  EXPECT_EQ(c->LookupCost(2, 3), 40000);
  // Row 2 marks columns 0, 3 and 9, so this is its third value, found past the marked first group.
  EXPECT_EQ(c->LookupCost(2, 9), 7);
  EXPECT_EQ(c->LookupCost(2, 0), 255);
  EXPECT_EQ(c->LookupCost(4, 4), 0);
  // No compact bit in a marked group, no chunk bit at all, an empty row.
  EXPECT_EQ(c->LookupCost(2, 4), 1002);
  EXPECT_EQ(c->LookupCost(4, 9), 1004);
  EXPECT_EQ(c->LookupCost(5, 3), 1005);
  EXPECT_EQ(c->GetTransitionCost(2, 3), 40000);
  EXPECT_EQ(c->GetTransitionCost(5, 3), 1005);
}

TEST(ConnectorTest, OtherResolutionsScaleOneByteValues) {
  KenroConnectionMatrix m(3, 3);
  m.default_costs = {500, 60000, 7};
  m.values[1][0] = 255;
  m.values[1][1] = 10;
  m.values[0][2] = 254;
  Connected c(m);
  ASSERT_NE(c.get(), nullptr);
  EXPECT_EQ(c->GetResolution(), 3);
  // 255 stands for 30000, then times 3. The 254 below is the largest byte taken literally: 254 * 3
  // = 762.
  EXPECT_EQ(c->LookupCost(1, 0), 90000);
  EXPECT_EQ(c->LookupCost(1, 1), 30);
  EXPECT_EQ(c->LookupCost(0, 2), 762);
  // Defaults are not scaled, and are unsigned.
  EXPECT_EQ(c->LookupCost(0, 0), 500);
  EXPECT_EQ(c->LookupCost(1, 2), 60000);
  EXPECT_EQ(c->GetTransitionCost(1, 0), 90000);
}

// Sizes around the group, word and padding boundaries, both value widths,
// every pair against the dense table.
TEST(ConnectorTest, EveryPairMatchesTheDenseTable) {
  // Size 0 has no rows at all; 9 needs a second group; 257 needs 33 groups, one more than a 32-bit
  // chunk word holds.
  for (int size : {0, 1, 3, 7, 8, 9, 63, 255, 257, 300}) {
    for (int resolution : {1, 2}) {
      for (double density : {0.0, 0.05, 0.5, 1.0}) {
        SCOPED_TRACE(::testing::Message() << size << " " << resolution << " " << density);
        const KenroConnectionMatrix m = RandomMatrix(size, resolution, density, size + resolution);
        Connected c(m, 64);
        ASSERT_NE(c.get(), nullptr);
        ASSERT_EQ(c->matrix_size(), size);
        for (int r = 0; r < size; ++r) {
          for (int l = 0; l < size; ++l) {
            ASSERT_EQ(c->LookupCost(r, l), ExpectedCost(m, r, l)) << r << " " << l;
            // Each pair is asked for once through the cache, so this covers misses and replaced
            // slots; hits are left to the next test.
            ASSERT_EQ(c->GetTransitionCost(r, l), ExpectedCost(m, r, l)) << r << " " << l;
          }
        }
      }
    }
  }
}

TEST(ConnectorTest, PairsSharingACacheSlotKeepTheirCosts) {
  const KenroConnectionMatrix m = RandomMatrix(40, 1, 0.5, 7);
  for (int cache_size : {1, 4}) {
    SCOPED_TRACE(cache_size);
    Connected c(m, cache_size);
    ASSERT_NE(c.get(), nullptr);
    // (0, 1) and (1, 2) share slot 1 of 4; every pair shares the one slot of 1.
    const std::pair<int, int> pairs[] = {{0, 1}, {1, 2}, {0, 1}, {1, 2}, {1, 2}, {5, 9}, {0, 1}};
    // Repeating (1, 2) back to back gives a hit, while alternating it with (0, 1) forces
    // replacements. The second round starts on a cleared cache and must give the same costs.
    for (int round = 0; round < 2; ++round) {
      for (const auto& [r, l] : pairs) {
        EXPECT_EQ(c->GetTransitionCost(r, l), ExpectedCost(m, r, l)) << r << " " << l;
      }
      c->ClearCache();
    }
  }
}

TEST(ConnectorTest, ThreadsShareTheCache) {
  const KenroConnectionMatrix m = RandomMatrix(200, 2, 0.1, 11);
  // 16 slots for 40,000 possible pairs keep the threads overwriting each other's entries.
  Connected c(m, 16);
  ASSERT_NE(c.get(), nullptr);
  // One counter per thread, so that counting needs no lock; they are read after the joins.
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(t);
      for (int i = 0; i < 20000; ++i) {
        const int r = random() % 200, l = random() % 200;
        if (c->GetTransitionCost(r, l) != ExpectedCost(m, r, l)) ++wrong[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_THAT(wrong, ::testing::Each(0));
}

// Broken connection data is refused with a logged reason.
TEST(ConnectorTest, BrokenDataIsRefused) {
  KenroConnectionMatrix m(9, 1);
  m.values[0][1] = 5;
  m.values[8][8] = 6;
  const std::string good = KenroConnectionMatrixImage(m);
  // Rows start after the header and 10 default costs (9, padded to even).
  const size_t first_row = 8 + 2 * 10;
  const auto patch16 = [](std::string s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
    return s;
  };
  // Each case gets past the checks before the one it names. Cut to 20 bytes, the image ends before
  // the 28 that header and default costs take; a values size of 0 in row 0 leaves its one marked
  // column without a value.
  const struct {
    const char* name;
    std::string data;
    const char* message;
  } cases[] = {
      {"empty", "", "header"},
      {"header only", good.substr(0, 7), "header"},
      {"magic", patch16(good, 0, 0xABCD), "kConnectorMagicNumber"},
      {"not square", patch16(good, 6, 10), "should be square"},
      {"no default costs", good.substr(0, 20), "default costs"},
      {"compact bits size", patch16(good, first_row, 2), "compact_bits_size % 4 == 0"},
      {"values size", patch16(good, first_row + 2, 6), "values_size % 4 == 0"},
      {"no row header", good.substr(0, first_row + 2), "before row 0"},
      {"last row cut", good.substr(0, good.size() - 1), "Row 8"},
      {"row too long", patch16(good, first_row + 2, 0x1000), "Row 0"},
      {"values missing", patch16(good, first_row + 2, 0), "marks 1 columns but stores 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    AlignedBytes bytes(c.data);
    EXPECT_EQ(Connector::Create(bytes.view().data(), bytes.view().size(), 8), nullptr);
    EXPECT_THAT(log.Messages(), Contains(HasSubstr(c.message)));
  }
  // The undamaged image loads, so the refusals above come from the damage.
  AlignedBytes bytes(good);
  EXPECT_NE(Connector::Create(bytes.view().data(), bytes.view().size(), 8), nullptr);
}

}  // namespace
}  // namespace i18n_kenro
