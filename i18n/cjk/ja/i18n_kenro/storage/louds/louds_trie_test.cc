/*
 * Tests the trie over images built by a dictionary writer and over hand-made broken ones. The
 * well-formed cases search for each key, compare the id and restore the key from it, with
 * different index settings. The others check that Open logs one reason for a bad header, and that
 * bits which pass the header checks but describe no proper tree are answered without reading
 * outside the image. Most of them hold the image in a guarded buffer that outlives the trie.
 */
#include "i18n/cjk/ja/i18n_kenro/storage/louds/louds_trie.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/cjk_data/kenro_dictionary_writer.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_kenro {
namespace storage {
namespace louds {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A trie opened over a guarded copy of its image, so any read past the
// image faults.
class OpenTrie {
 public:
  explicit OpenTrie(const std::string& image) : image_(image) {}
  // Kept apart from the constructor so that tests can expect a refusal as well as a success.
  bool Open() {
    return trie_.Open(reinterpret_cast<const uint8_t*>(image_.data()), image_.size(), 0, 0, 0, 0,
                      0);
  }
  const LoudsTrie& trie() const { return trie_; }

 private:
  // Declared before the trie, and so destroyed after it, because the trie reads these bytes in
  // place.
  GuardedBuffer image_;
  LoudsTrie trie_;
};

TEST(LoudsTrieTest, TwoKeysSearchAndRestore) {
  OpenTrie t(tolva_testing::KenroLoudsTrieImage({"a", "ab"}));
  ASSERT_TRUE(t.Open());
  const LoudsTrie& trie = t.trie();
  EXPECT_EQ(trie.ExactSearch("a"), 0);
  EXPECT_EQ(trie.ExactSearch("ab"), 1);
  EXPECT_EQ(trie.ExactSearch("b"), -1);
  // The empty key stops at the root, which is not marked terminal here.
  EXPECT_EQ(trie.ExactSearch(""), -1);
  // The walk reaches the leaf of "ab" and finds no child for 'c'.
  EXPECT_EQ(trie.ExactSearch("abc"), -1);
  char buffer[LoudsTrie::kKeyBufferSize];
  EXPECT_EQ(trie.RestoreKeyString(1, buffer), "ab");
  EXPECT_EQ(trie.RestoreKeyString(0, buffer), "a");
  EXPECT_EQ(trie.RestoreKeyString(-1, buffer), "");
  // Two keys have ids 0 and 1, so 2 is the first id out of range.
  EXPECT_EQ(trie.RestoreKeyString(2, buffer), "");
  // A leaf has no children.
  LoudsTrie::Node node;
  ASSERT_TRUE(trie.Traverse("ab", &node));
  EXPECT_FALSE(trie.MoveToChildByLabel('c', &node));
}

// The select blocks and caches of both indexes tune the trie; every key
// still finds its id and restores from it.
TEST(LoudsTrieTest, EveryKeyOfALargerSetRoundTripsWithCaches) {
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) {
    // 10007 is prime and larger than 3000, so the numbers do not repeat. The suffix adds 0 to 4
    // bytes from 0x80 up, which exercises labels that are negative where char is signed. For i = 6
    // the key is "7486" followed by one 0x86.
    std::string key = std::to_string(i * 7919 % 10007);
    key += std::string(i % 5, static_cast<char>('\x80' + i % 100));
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<int> ids;
  const std::string image = tolva_testing::KenroLoudsTrieImage(keys, &ids);
  // The rows mix 0 (one kept position, or no cache), moderate counts, and counts far above the
  // number of bits, where the select step falls to 1 and a cache is cut to the number of entries
  // there are.
  struct Sizes {
    size_t select0_blocks, select1_blocks, select0_cache, select1_cache, terminal_blocks;
  } sizes[] = {
      {0, 0, 0, 0, 0},          {1024, 1024, 0, 0, 1024}, {0, 0, 100, 100, 0},
      {3, 7, 1 << 20, 1 << 20, 5}, {1 << 20, 0, 1, 5000, 1 << 20}, {0, 64, 5000, 0, 1},
  };
  for (const Sizes& z : sizes) {
    SCOPED_TRACE(testing::Message() << z.select0_blocks << " " << z.select1_blocks << " "
                                    << z.select0_cache << " " << z.select1_cache << " "
                                    << z.terminal_blocks);
    LoudsTrie trie;
    ASSERT_TRUE(trie.Open(reinterpret_cast<const uint8_t*>(image.data()), image.size(),
                          z.select0_blocks, z.select1_blocks, z.select0_cache, z.select1_cache,
                          z.terminal_blocks));
    const SimpleSuccinctBitVectorIndex& louds = trie.louds().index();
    EXPECT_EQ(trie.louds().first_child_cache_size(),
              static_cast<int>(std::min<size_t>(louds.CountZeros(), z.select0_cache)));
    EXPECT_EQ(trie.louds().parent_cache_size(),
              static_cast<int>(std::min<size_t>(louds.CountOnes(), z.select1_cache)));
    // The terminal bits keep no select-0 table beyond their first zero.
    EXPECT_EQ(trie.terminal_bits().select0_step(),
              std::max(1, trie.terminal_bits().CountZeros()));
    EXPECT_EQ(trie.NumKeys(), static_cast<int>(keys.size()));
    char buffer[LoudsTrie::kKeyBufferSize];
    for (size_t i = 0; i < keys.size(); ++i) {
      ASSERT_EQ(trie.ExactSearch(keys[i]), ids[i]) << keys[i];
      ASSERT_EQ(trie.RestoreKeyString(ids[i], buffer), keys[i]);
    }
    // Every key starts with a digit, so this search fails at the root's children.
    EXPECT_EQ(trie.ExactSearch("x"), -1);
  }
}

// Searching has no depth limit, so both keys are found; the limit applies to restoring. The
// 256-byte key fills the buffer up to its terminator, while the 300-byte one runs out of room and
// comes back empty.
TEST(LoudsTrieTest, KeyDeeperThanTheBufferGivesEmptyText) {
  const std::string deep(300, 'k');
  const std::string limit(256, 'k');
  OpenTrie t(tolva_testing::KenroLoudsTrieImage({limit, deep}));
  ASSERT_TRUE(t.Open());
  char buffer[LoudsTrie::kKeyBufferSize];
  std::memset(buffer, 0, sizeof(buffer));
  EXPECT_EQ(t.trie().RestoreKeyString(t.trie().ExactSearch(limit), buffer), limit);
  EXPECT_EQ(t.trie().RestoreKeyString(t.trie().ExactSearch(deep), buffer), "");
}

// Copies the four words in host byte order, which matches the image format on a little-endian
// machine.
std::string Header(int32_t louds, int32_t terminal, int32_t bits, int32_t edges) {
  std::string out(16, '\0');
  std::memcpy(&out[0], &louds, 4);
  std::memcpy(&out[4], &terminal, 4);
  std::memcpy(&out[8], &bits, 4);
  std::memcpy(&out[12], &edges, 4);
  return out;
}

// Each header passes the checks that come before the one it targets. With the 12-byte body an
// image has 28 bytes: sizes 4, 4 and 5 need 29 and run past it, while 6, 4 and 2 fit exactly and
// so reach the whole-word check. The two huge sizes add up to more than a 32-bit int holds.
TEST(LoudsTrieTest, RefusesBrokenHeadersWithAReason) {
  const std::string body(12, '\0');
  struct Case {
    std::string image;
    const char* reason;
  } cases[] = {
      {"", "has no header"},
      {Header(4, 4, 16, 4) + body, "num_character_bits == 8"},
      {Header(4, 4, 8, 0) + body, "edge_character_size > 0"},
      {Header(4, 4, 8, -3) + body, "edge_character_size > 0"},
      {Header(6, 4, 8, 2) + body, "not whole 32-bit words"},
      {Header(4, 4, 8, 5) + body, "run past"},
      {Header(-4, 4, 8, 1) + body, "run past"},
      {Header(0x7FFFFFF0, 0x7FFFFFF0, 8, 1) + body, "run past"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    OpenTrie t(c.image);
    EXPECT_FALSE(t.Open()) << c.reason;
    // ElementsAre with one matcher also demands that nothing else is logged as an error.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre(testing::HasSubstr(c.reason)));
    // A refused trie stays usable as an empty one.
    EXPECT_EQ(t.trie().ExactSearch(""), -1);
  }
}

TEST(LoudsTrieTest, MalformedBitsAnswerWithoutLeavingTheImage) {
  // LOUDS bits of all ones: children everywhere, no ends, few labels.
  const std::string image =
      Header(4, 4, 8, 2) + std::string(4, '\xFF') + std::string(4, '\xFF') + "ab";
  OpenTrie t(image);
  // Open checks sizes, not the shape of the tree, so this image is accepted.
  ASSERT_TRUE(t.Open());
  EXPECT_EQ(t.trie().ExactSearch("aaaa"), -1);
  char buffer[LoudsTrie::kKeyBufferSize];
  // The terminal word has 32 ones, so ids 0 to 31 name nodes, though there are labels for just
  // two, and 32 to 39 are out of range. The results are ignored; what matters is that no read
  // faults.
  for (int id = 0; id < 40; ++id) t.trie().RestoreKeyString(id, buffer);
  // Zeros only: the root has no children.
  OpenTrie zeros(Header(4, 4, 8, 1) + std::string(8, '\0') + "r");
  ASSERT_TRUE(zeros.Open());
  EXPECT_EQ(zeros.trie().ExactSearch("r"), -1);
  // With no terminal bit set there are no keys, so even id 0 is refused.
  EXPECT_THAT(zeros.trie().RestoreKeyString(0, buffer), IsEmpty());
}

}  // namespace
}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro
