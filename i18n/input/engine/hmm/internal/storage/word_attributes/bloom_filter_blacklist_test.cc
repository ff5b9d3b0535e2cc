/*
 * Checks that four filters combine into one flag per word, and that the flags survive storage. A
 * small set of words, each present in a different mix of filters, drives the cases: the first
 * filter is a gate, the second gives 1, the third gives 2 and wins over the second, and the fourth
 * adds 4. The same blacklist is then persisted, loaded back and damaged in several ways, so the
 * flag table doubles as the expected answer after a round trip.
 */
#include "i18n/input/engine/hmm/internal/storage/word_attributes/bloom_filter_blacklist.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "util/hash/fingerprint2011.h"

namespace i18n_input::engine::hmm {
namespace {

using ::tolva_testing::ChunkBytes;
using ::tolva_testing::ChunkOf;

std::unique_ptr<ExistenceFilter> BlacklistFilterOf(std::initializer_list<const char*> words) {
  auto filter = std::make_unique<ExistenceFilter>();
  // A tiny false-positive rate matters because the tests expect exact flags: a chance hit in
  // another filter would change a word's flag.
  filter->InitializeWithOptimalParameters(10, 1e-6);
  for (absl::string_view w : words) filter->Insert(Fingerprint2011(w.data(), w.size()));
  return filter;
}

// "free" is in no filter; "ctxonly" is in the others but not the gate.
void FillTestBlacklist(BloomFilterBlacklist* blacklist) {
  // The argument order decides the flag. For example, "blkstop" passes the gate, misses the second
  // filter and hits the third and fourth, giving 2 + 4 = 6.
  blacklist->InitializeWithFilters(
      BlacklistFilterOf({"gated", "ctx", "blk", "both", "stop", "ctxstop", "blkstop"}),
      BlacklistFilterOf({"ctx", "both", "ctxstop", "ctxonly"}),
      BlacklistFilterOf({"blk", "both", "blkstop", "ctxonly"}),
      BlacklistFilterOf({"stop", "ctxstop", "blkstop", "ctxonly"}));
}

std::string PersistedBlacklist(const BloomFilterBlacklist& blacklist) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(blacklist.Persist(&persister));
  return ChunkBytes(out);
}

struct BlacklistFlagCase {
  const char* word;
  int flag;
};
// "both" expects 2 rather than 3, since the third filter overrides the second.
constexpr BlacklistFlagCase kBlacklistFlagCases[] = {
    {"free", 0},  {"gated", 0},   {"ctxonly", 0}, {"ctx", 1},
    {"blk", 2},   {"both", 2},    {"stop", 4},    {"ctxstop", 5},
    {"blkstop", 6},
};

TEST(BloomFilterBlacklistTest, FlagsFollowTheGate) {
  BloomFilterBlacklist blacklist;
  FillTestBlacklist(&blacklist);
  for (const auto& c : kBlacklistFlagCases) {
    EXPECT_EQ(blacklist.GetSensitiveFlag(c.word), c.flag) << c.word;
  }
  // With no filters set there is no gate to pass, so the flag is 0.
  EXPECT_EQ(BloomFilterBlacklist().GetSensitiveFlag("blk"), 0);
}

TEST(BloomFilterBlacklistTest, StoredBlacklistLoadsWithTheSameFlags) {
  BloomFilterBlacklist built;
  FillTestBlacklist(&built);
  const std::string stored = PersistedBlacklist(built);
  // The explicit length 16 is needed because the literal holds zero bytes; without it the string
  // would end after four.
  EXPECT_EQ(stored.substr(0, 16), std::string("\x4A\x6A\xE2\xA9\0\0\0\0\x01\0\0\0\0\0\0\0", 16));
  std::unique_ptr<DataModelInterface> model(DataModelFactory::CreateByTypeName("PostprocesseTable"));
  auto* loaded = dynamic_cast<BloomFilterBlacklist*>(model.get());
  ASSERT_NE(loaded, nullptr);
  // The extra "more" shows that loading stops at the end of the model and reports only its own
  // bytes.
  absl::StatusOr<uint64_t> consumed = loaded->LoadFromMemoryChunk(ChunkOf(stored + "more"), "");
  ASSERT_TRUE(consumed.ok()) << consumed.status();
  EXPECT_EQ(*consumed, stored.size());
  for (const auto& c : kBlacklistFlagCases) {
    EXPECT_EQ(loaded->GetSensitiveFlag(c.word), c.flag) << c.word;
  }
  EXPECT_EQ(PersistedBlacklist(*loaded), stored);
}

TEST(BloomFilterBlacklistTest, BrokenChunksFailAndKeepTheLoadedFilters) {
  BloomFilterBlacklist built;
  FillTestBlacklist(&built);
  const std::string stored = PersistedBlacklist(built);
  std::string version2 = stored;
  version2[8] = 2;
  std::string bad_magic = stored;
  bad_magic[0] ^= 1;
  // The last byte is cut off.
  const std::string cut = stored.substr(0, stored.size() - 1);
  std::string zero_bits = stored;
  // The 16-byte header comes first and the field starts 8 bytes into the first filter, so bytes 24
  // to 31 are all zeroed.
  zero_bits[16 + 8] = 0;  // the gate filter's num_bits
  for (int i = 1; i < 8; ++i) zero_bits[16 + 8 + i] = 0;
  struct Case {
    std::string bytes;
    std::string message;
  };
  // Ten bytes hold the whole magic number but only part of the version, hence -1; sixteen hold the
  // full header and no filter.
  const Case cases[] = {
      {"", "Failed to read and verify magic number from given memory chunk."},
      {bad_magic, "Failed to read and verify magic number from given memory chunk."},
      {version2, "Unsupported file version: 2."},
      {stored.substr(0, 10), "Unsupported file version: -1."},
      {stored.substr(0, 16), "Failed to load bloom filter."},
      {cut, "Failed to load bloom filter."},
      {zero_bits, "Failed to load bloom filter."},
  };
  BloomFilterBlacklist blacklist;
  FillTestBlacklist(&blacklist);
  for (const Case& c : cases) {
    absl::StatusOr<uint64_t> consumed = blacklist.LoadFromMemoryChunk(ChunkOf(c.bytes), "");
    EXPECT_EQ(consumed.status(), absl::InvalidArgumentError(c.message));
    // One blacklist goes through all the cases. A flag of 6 needs the gate, third and fourth
    // filters, so losing any of them would show.
    EXPECT_EQ(blacklist.GetSensitiveFlag("blkstop"), 6);
  }
}

TEST(BloomFilterBlacklistTest, MissingFiltersHoldNothing) {
  EXPECT_FALSE(BloomFilterBlacklist().Persist(nullptr));
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_FALSE(BloomFilterBlacklist().Persist(&persister));
  BloomFilterBlacklist blacklist;
  // Null filters count as holding nothing: "w" passes the gate and only the fourth filter adds its
  // 4. Such a blacklist can still be persisted.
  blacklist.InitializeWithFilters(BlacklistFilterOf({"w"}), nullptr, nullptr,
                                  BlacklistFilterOf({"w"}));
  EXPECT_EQ(blacklist.GetSensitiveFlag("w"), 4);
  BloomFilterBlacklist reloaded;
  ASSERT_TRUE(reloaded.LoadFromMemoryChunk(ChunkOf(PersistedBlacklist(blacklist)), "").ok());
  EXPECT_EQ(reloaded.GetSensitiveFlag("w"), 4);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
