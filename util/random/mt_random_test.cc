#include "util/random/mt_random.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "gtest/gtest.h"

namespace {

TEST(MTRandomTest, KnownStreams) {
  MTRandom single(5489);
  // The published single-seed start would give 3499211612 first.
  EXPECT_EQ(single.Rand32(), 458668616u);
  EXPECT_EQ(single.Rand32(), 2501616535u);
  EXPECT_EQ(single.Rand32(), 2204457650u);

  const uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
  MTRandom array_seeded(5489);
  array_seeded.InitArray(key, 4);
  EXPECT_EQ(array_seeded.Rand32(), 1067595299u);
  EXPECT_EQ(array_seeded.Rand32(), 955945823u);
  EXPECT_EQ(array_seeded.Rand32(), 477289528u);
}

TEST(MTRandomTest, RawStateRegeneratesLikeTheStandardEngine) {
  // Any 624 words serve as a raw state; the standard engine reads the same
  // state (and a position that asks for regeneration) from its text form.
  std::mt19937 words(12345);
  std::vector<uint32_t> state(MTRandom::kMTNumWords);
  for (uint32_t& w : state) w = static_cast<uint32_t>(words());
  MTRandom raw(state.data(), static_cast<int>(state.size()));
  std::stringstream text;
  for (uint32_t w : state) text << w << ' ';
  text << MTRandom::kMTNumWords;
  std::mt19937 reference;
  text >> reference;
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(raw.Rand32(), reference()) << i;
}

TEST(MTRandomTest, TextSeedPacksBytesLittleEndian) {
  MTRandom from_text(absl::string_view("abcde"));
  MTRandom from_words(1u);
  const uint32_t words[] = {0x64636261u, 0x00000065u};
  from_words.InitArray(words, 2);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(from_text.Rand32(), from_words.Rand32());
}

TEST(MTRandomTest, ByteStreamAndWideDraws) {
  MTRandom a(7), b(7), c(7);
  const uint32_t first = a.Rand32();
  const uint32_t second = a.Rand32();
  EXPECT_EQ(b.Rand64(), uint64_t{first} << 32 | second);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.Rand8(), (first >> (8 * i)) & 0xFF) << i;

  MTRandom d(7);
  EXPECT_EQ(d.Rand8(), first & 0xFF);
  // A whole-word draw in between does not disturb the byte stream.
  EXPECT_EQ(d.Rand32(), second);
  EXPECT_EQ(d.Rand16(), ((first >> 8) & 0xFF) << 8 | ((first >> 16) & 0xFF));

  std::unique_ptr<RandomBase> clone(d.Clone());
  EXPECT_EQ(clone->Rand8(), d.Rand8());
  EXPECT_EQ(clone->Rand32(), d.Rand32());
}

// Hands out a fixed list of draws.
class ScriptedRandom : public RandomBase {
 public:
  explicit ScriptedRandom(std::vector<uint32_t> draws) : draws_(draws.begin(), draws.end()) {}
  RandomBase* Clone() const override { return new ScriptedRandom(*this); }
  uint8_t Rand8() override { return static_cast<uint8_t>(Rand32()); }
  uint16_t Rand16() override { return static_cast<uint16_t>(Rand32()); }
  uint32_t Rand32() override {
    const uint32_t v = draws_.front();
    draws_.pop_front();
    return v;
  }
  uint64_t Rand64() override { return Rand32(); }
  size_t left() const { return draws_.size(); }

 private:
  std::deque<uint32_t> draws_;
};

TEST(RandomBaseTest, UnbiasedUniformRejectsTheBiasedLowDraws) {
  const struct {
    int n;
    std::vector<uint32_t> draws;
    uint32_t expected;
    size_t left;
  } kCases[] = {
      {10, {0, 5, 6, 99}, 6, 1},  // limit 5: 0 and 5 rejected
      {3, {0, 1, 99}, 1, 1},      // only 0 rejected
      {8, {0xFFFFFFF3u, 1}, 3, 1},  // power of two: low bits of one draw
      {0, {42, 1}, 0, 1},         // a draw is spent
  };
  for (const auto& c : kCases) {
    ScriptedRandom rnd(c.draws);
    EXPECT_EQ(rnd.UnbiasedUniform(c.n), c.expected) << c.n;
    EXPECT_EQ(rnd.left(), c.left) << c.n;
  }
}

TEST(RandomBaseTest, FloatsAndWeakSeeds) {
  ScriptedRandom rnd({0xFFFFFFFFu, 0});
  EXPECT_EQ(rnd.RandFloat(), 1.0f - 1.0f / (1 << 23));
  EXPECT_EQ(rnd.RandFloat(), 0.0f);
  uint8_t buffer[16] = {};
  EXPECT_EQ(RandomBase::WeakSeed(buffer, 1), 1);
  EXPECT_EQ(RandomBase::WeakSeed(buffer, 9), 9);
  EXPECT_EQ(RandomBase::WeakSeed(4).size(), 4u);
  MTRandom unseeded_a, unseeded_b;
  // The process counter differs between the two seeds.
  EXPECT_NE(unseeded_a.Rand64(), unseeded_b.Rand64());
}

}  // namespace
