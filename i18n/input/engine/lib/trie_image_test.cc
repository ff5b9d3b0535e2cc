/*
 * Runs CheckTrieImage over images that marisa itself builds, first intact and then damaged.
 * TrieImageOf turns a key list into image bytes and CheckImage hands them over in aligned memory.
 * Intact images of several shapes must pass, and chosen damage must be refused with the message of
 * the stage that finds it. Random damage may go either way, but marisa must then answer over
 * whatever was accepted.
 */
#include "i18n/input/engine/lib/trie_image.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "marisa/iostream.h"
#include "marisa/trie.h"

namespace i18n_input::engine::succinct {
namespace {

using ::testing::HasSubstr;

std::string TrieImageOf(const std::vector<std::string>& keys, int flags = 0) {
  marisa::Keyset keyset;
  // Passing the length keeps keys with zero bytes whole.
  for (const std::string& key : keys) keyset.push_back(key.data(), key.size());
  marisa::Trie trie;
  trie.build(keyset, flags);
  std::ostringstream image;
  marisa::write(image, trie);
  return image.str();
}

absl::Status CheckImage(const std::string& image) {
  // In 8-byte aligned memory, as in a dictionary file.
  std::vector<uint64_t> words(image.size() / 8 + 1);
  // The extra word covers a partial last one (20 bytes need 3 words) and gives an empty image a
  // valid pointer. The check gets the true size, so the padding does not count as image.
  std::memcpy(words.data(), image.data(), image.size());
  return CheckTrieImage(reinterpret_cast<const uint8_t*>(words.data()), image.size());
}

// Enough words for several rank blocks, select entries and nested tries.
std::vector<std::string> ManyTrieKeys() {
  std::vector<std::string> keys;
  std::mt19937 rng(3);
  for (int i = 0; i < 3000; ++i) {
    std::string key;
    // Lengths run from 1 to 12 over the letters a to f, and the shared ending gives the keys a
    // common suffix. Repeats are expected, as length 1 allows just six keys.
    const int length = 1 + static_cast<int>(rng() % 12);
    for (int j = 0; j < length; ++j) key += static_cast<char>('a' + rng() % 6);
    keys.push_back(key + "ung");
  }
  return keys;
}

TEST(TrieImageTest, ImagesMarisaWritesPass) {
  const std::vector<std::string> words = {"house", "home", "run", "running", "Haus", "laufen"};
  // The explicit lengths are needed because a string built from a bare literal stops at its first
  // zero byte.
  const std::vector<std::string> binary = {std::string("a\0b", 3), std::string("ab\0\0cd", 6),
                                           "abc"};
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    int flags;
  };
  const std::vector<Case> cases = {
      {"one key", {"x"}, 0},
      {"empty key only", {""}, 0},
      {"words", words, 0},
      {"one trie and a tail", words, 1},
      {"many keys", ManyTrieKeys(), 0},
      {"many keys, deep", ManyTrieKeys(), 8 | MARISA_TINY_CACHE},
      {"many keys, huge cache, weight order", ManyTrieKeys(),
       static_cast<int>(MARISA_HUGE_CACHE) | static_cast<int>(MARISA_WEIGHT_ORDER)},
      {"keys with zero bytes (binary tail)", binary, 0},
      {"binary tail asked for", words, MARISA_BINARY_TAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(CheckImage(TrieImageOf(c.keys, c.flags)).ok());
  }
}

TEST(TrieImageTest, DamageMarisaWouldTrustIsRefused) {
  const std::string good = TrieImageOf(ManyTrieKeys());
  // Without this, a refusal below could come from the image itself and not from the damage.
  ASSERT_TRUE(CheckImage(good).ok());
  // Layout: 16-byte header; the tree's bit vector (bytes of its units, the
  // units, ...); at the end the cache (12-byte entries: parent, child,
  // label and extra) and two 32-bit words.
  const size_t last_cache_entry = good.size() - 8 - 12;
  auto put32 = [](std::string& image, size_t at, uint32_t value) {
    std::memcpy(image.data() + at, &value, sizeof(value));
  };
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
    const char* message;
  };
  // The message tells the stages apart: the header comparison, a read that runs out of bytes, or
  // the consistency checks. Cutting 4 bytes takes away the last 32-bit word, so just the final
  // read fails. Offset 24 skips the header and the 8-byte size, and so lands in the tree's bits.
  const std::vector<Case> cases = {
      {"header", [](std::string& s) { s[3] ^= 1; }, "no trie header"},
      {"cut short", [](std::string& s) { s.resize(s.size() - 4); }, "runs past the image"},
      {"section size past the end",
       [](std::string& s) { std::memset(s.data() + 16, 0x7f, 8); }, "runs past the image"},
      {"tree bit flipped (rank index no longer true)", [](std::string& s) { s[24 + 3] ^= 0x10; },
       "inconsistent"},
      {"cache child past the nodes",
       [&](std::string& s) {
         // Nested tries are read before the cache, so the entry at the end of the image belongs to
         // the first trie. The child is compared with the node count before it indexes the parent
         // table.
         put32(s, last_cache_entry, 0);
         put32(s, last_cache_entry + 4, 0x7ffffff0);
       },
       "inconsistent"},
      {"cache parent that is not the child's",
       [&](std::string& s) {
         // Node 1 is the root's first child in level order, so its parent is 0 and an entry naming
         // 5 contradicts the tree.
         put32(s, last_cache_entry, 5);
         put32(s, last_cache_entry + 4, 1);
       },
       "inconsistent"},
      {"empty cache", [&](std::string& s) {
         // Shrinking the cache's byte count leaves bytes the reader then
         // takes for the two last words, so rebuild the tail of the image.
         const size_t cache_bytes = 12 * 256;
         std::string tail = s.substr(s.size() - 8);
         // Cuts the two last words, 256 entries (3072 bytes, a multiple of 8, so without padding)
         // and their 8-byte size. A zero size and the saved words then go back, which keeps the
         // reader aligned and leaves the empty cache as the reason for refusal.
         s.resize(s.size() - 8 - cache_bytes - 8);
         const uint64_t zero = 0;
         s.append(reinterpret_cast<const char*>(&zero), sizeof(zero));
         s += tail;
       },
       "inconsistent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so damage does not add up.
    std::string damaged = good;
    c.spoil(damaged);
    const absl::Status status = CheckImage(damaged);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_THAT(status.message(), HasSubstr(c.message));
  }
}

TEST(TrieImageTest, AcceptedDamagedImagesAnswerEveryLookup) {
  // Damage that keeps the image consistent (a label byte changed) is not
  // refused; marisa answers over it without leaving the image.
  const std::vector<std::string> keys = ManyTrieKeys();
  const std::string good = TrieImageOf(keys);
  std::mt19937 rng(11);
  int refused = 0;
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    std::string damaged = good;
    // The position skips the 16-byte header, and the XOR value is 1 to 255, never 0, so every
    // round really changes a byte.
    damaged[16 + rng() % (damaged.size() - 16)] ^= static_cast<char>(1 + rng() % 255);
    if (!CheckImage(damaged).ok()) {
      ++refused;
      continue;
    }
    ++accepted;
    // Declared before the trie so that it outlives it: map() leaves the trie pointing into this
    // memory.
    std::vector<uint64_t> words(damaged.size() / 8 + 1);
    std::memcpy(words.data(), damaged.data(), damaged.size());
    marisa::Trie trie;
    ASSERT_NO_THROW(trie.map(words.data(), damaged.size()));
    marisa::Agent agent;
    for (size_t id = 0; id < trie.size(); id += 7) {
      agent.set_query(id);
      // Answers are not compared, since a changed label may change them; the calls just have to
      // finish without throwing.
      ASSERT_NO_THROW(trie.reverse_lookup(agent));
    }
    for (size_t i = 0; i < keys.size(); i += 7) {
      agent.set_query(keys[i].data(), keys[i].size());
      ASSERT_NO_THROW(trie.lookup(agent));
    }
  }
  // Both counts must be above zero, or the rounds would have exercised one outcome only.
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace i18n_input::engine::succinct
