/*
 * Answers how sensitive a word is by testing one fingerprint against four filters, and reads and
 * writes those filters as a single block. The filters are set together, either by
 * InitializeWithFilters or by a load that succeeded, so a null gate_ stands for "nothing set yet"
 * in both the look-up and Persist. Load and Persist must agree on the order gate, context, block,
 * stop, because the stored form does not label the filters.
 */
#include "i18n/input/engine/hmm/internal/storage/word_attributes/bloom_filter_blacklist.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "absl/status/status.h"
#include "absl/strings/str_format.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "util/hash/fingerprint2011.h"

namespace i18n_input::engine::hmm {

BloomFilterBlacklist::BloomFilterBlacklist() = default;

BloomFilterBlacklist::~BloomFilterBlacklist() = default;

// Combines one sensitivity level with an independent stop bit. A word in all four filters gives 2
// | 4 = 6; one in the gate alone gives 0, and so does one the gate lacks, whatever the others
// hold.
int BloomFilterBlacklist::GetSensitiveFlag(absl::string_view word) const {
  if (gate_ == nullptr) return 0;
  const uint64_t fp = Fingerprint2011(word.data(), word.size());
  if (!gate_->Exists(fp)) return 0;
  int flag = 0;
  // Block is tested first, so a word in both block and context gets 2 and never 1 | 2.
  if (block_->Exists(fp)) {
    flag = kAlwaysSensitive;
  } else if (context_->Exists(fp)) {
    flag = kSensitiveInContext;
  }
  if (stop_->Exists(fp)) flag |= kStopsPrediction;
  return flag;
}

void BloomFilterBlacklist::InitializeWithFilters(std::unique_ptr<ExistenceFilter> gate,
                                                 std::unique_ptr<ExistenceFilter> context,
                                                 std::unique_ptr<ExistenceFilter> block,
                                                 std::unique_ptr<ExistenceFilter> stop) {
  // A missing filter holds nothing: its look-ups answer "absent".
  auto or_empty = [](std::unique_ptr<ExistenceFilter> f) {
    if (f == nullptr) {
      f = std::make_unique<ExistenceFilter>();
      // The smallest filter that can be queried. With every slot filled, the look-up needs no null
      // checks beyond gate_, and Persist can write all four.
      f->Initialize(1, 1);
    }
    return f;
  };
  gate_ = or_empty(std::move(gate));
  context_ = or_empty(std::move(context));
  block_ = or_empty(std::move(block));
  stop_ = or_empty(std::move(stop));
}

absl::StatusOr<uint64_t> BloomFilterBlacklist::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*load_options*/) {
  const uint8_t* base = chunk.GetConstBasePointer();
  const size_t size = chunk.GetSize();
  size_t offset = 0;
  uint32_t magic = 0;
  // Each aligned read moves offset on to a multiple of 8: the magic number takes it to 8, the
  // version to 16, where the first filter starts.
  if (!buffer_utils::ReadFromPtrAligned(base, size, 4, 8, &offset, &magic) ||
      magic != kMagicNumber) {
    return absl::InvalidArgumentError(
        "Failed to read and verify magic number from given memory chunk.");
  }
  int32_t version = -1;
  // A chunk that ends before the version is reported as version -1, through the same error as an
  // unsupported one.
  if (!buffer_utils::ReadFromPtrAligned(base, size, 4, 8, &offset, &version)) version = -1;
  if (version != static_cast<int32_t>(kFileVersion)) {
    return absl::InvalidArgumentError(absl::StrFormat("Unsupported file version: %d.", version));
  }
  // Filters are read into locals first, so a failure on the third, say, leaves the members
  // untouched.
  std::unique_ptr<ExistenceFilter> filters[4];
  for (auto& filter : filters) {
    filter = std::make_unique<ExistenceFilter>();
    // A return of 0 is taken as failure; otherwise offset has moved to the next filter.
    if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, filter.get()) == 0) {
      return absl::InvalidArgumentError("Failed to load bloom filter.");
    }
  }
  gate_ = std::move(filters[0]);
  context_ = std::move(filters[1]);
  block_ = std::move(filters[2]);
  stop_ = std::move(filters[3]);
  return offset;
}

bool BloomFilterBlacklist::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || gate_ == nullptr) return false;
  const uint32_t magic = kMagicNumber;
  const uint32_t version = kFileVersion;
  // The && chain stops at the first failed write, so the output may be left holding only part of
  // the data.
  return buffer_utils::PersistAligned(&magic, sizeof(magic), 8, persister) &&
         buffer_utils::PersistAligned(&version, sizeof(version), 8, persister) &&
         storage_utils::PersistModelAligned(*gate_, 8, persister) &&
         storage_utils::PersistModelAligned(*context_, 8, persister) &&
         storage_utils::PersistModelAligned(*block_, 8, persister) &&
         storage_utils::PersistModelAligned(*stop_, 8, persister);
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, BloomFilterBlacklist, "BloomFilterBlacklist");
// The alias is a look-up key, so its spelling has to stay exactly as it is.
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "PostprocesseTable", "BloomFilterBlacklist");

}  // namespace i18n_input::engine::hmm
