/*
 * Maps whole source token ids to runs of positions in two parallel arrays, the target ids and
 * their scores. Both the entry constructor and LoadFromMemoryChunk fill an ordered map with the
 * first and last position of each run. An iterator finds a value's run there and reads the arrays
 * position by position. Persist and GetSerializedSizeInBytes first rebuild compact tables from
 * that map, so both describe the same bytes even when the arrays hold runs that no key refers to.
 */
#include "i18n/input/engine/hmm/internal/storage/token_expanders/in_memory_token_expander.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr char kInMemoryMetaError[] = "[InMemoryTokenExpander] Failed to read in the meta_data.";
// Shared by two failures: the single key count and the table of counts per key.
constexpr char kInMemoryCountsError[] = "[InMemoryTokenExpander] Failed to read in the number of expansions.";

// The tables Persist writes: each key's run in ascending key order, so that
// runs of repeated or skipped source ids are left out and the counts
// describe the targets that follow them.
struct PersistedTables {
  FlatVector<64> keys;
  FlatVector<32> counts;
  FlatVector<64> targets;
  std::vector<float> scores;
  // Stays false when one of the flat vectors cannot be built, and Persist then writes nothing.
  bool built = false;
};

// Walks the map, not the arrays. With runs 7 at (0, 0) and 30 at (2, 2), the unreferenced position
// 1 is dropped and both counts are 1. An empty run such as (2, 1) gives count 1 - 2 + 1 = 0 and
// adds no targets.
PersistedTables MakePersistedTables(const InMemoryTokenExpander& expander) {
  std::vector<uint64_t> keys;
  std::vector<uint32_t> counts;
  std::vector<uint64_t> targets;
  PersistedTables tables;
  for (const auto& [key, range] : expander.ranges()) {
    keys.push_back(key);
    counts.push_back(static_cast<uint32_t>(range.second - range.first + 1));
    for (int32_t position = range.first; position <= range.second; ++position) {
      targets.push_back(expander.target_id(position));
      tables.scores.push_back(expander.score(position));
    }
  }
  tables.built =
      tables.keys.Build(keys) && tables.counts.Build(counts) && tables.targets.Build(targets);
  return tables;
}

}  // namespace

// Holds an inclusive range of positions and is done once the last lies before the current one, so
// (0, -1) is the empty state. It keeps a plain pointer, so the expander must outlive it, and a
// load in between would replace the tables under its positions.
class InMemoryTokenExpander::ExpanderIterator : public TokenExpanderInterface::Iterator {
 public:
  explicit ExpanderIterator(const InMemoryTokenExpander* expander) : expander_(expander) {}

  bool Reset(const TokenValue& value) override {
    // Cleared before the filters run, so that a refused value leaves the iterator done and not on
    // the previous run.
    position_ = 0;
    last_ = -1;
    pass_through_ = false;
    const proto::TokenExpanderMetaData& meta = expander_->meta_data();
    if (!token_expander_parts::PassesFilters(meta, value)) return false;
    const auto it = expander_->ranges().find(value.token_id());
    // An empty run counts as an entry: it sets a range that is already done and keeps pass-through
    // from applying.
    if (it != expander_->ranges().end()) {
      position_ = it->second.first;
      last_ = it->second.second;
    } else if (meta.pass_through()) {
      // Position 0 up to last 0 makes a run of one, so Next and Done need no special case. Id and
      // language are copied because Get receives no source value.
      last_ = 0;
      pass_through_ = true;
      language_ = value.language();
      token_id_ = value.token_id();
    }
    // True means the filters accepted the value, even if there is nothing to yield.
    return true;
  }
  bool Get(TokenValue* value, float* score) const override {
    if (Done()) return false;
    // Either output may be null. The text is cleared, and the prefix flag keeps whatever the
    // caller's object had.
    if (value != nullptr) {
      value->mutable_string()->clear();
      value->set_token_id(pass_through_ ? token_id_ : expander_->target_id(position_));
      value->set_language(pass_through_
                              ? language_
                              : static_cast<int16_t>(expander_->meta_data().language()));
    }
    if (score != nullptr) *score = pass_through_ ? 0 : expander_->score(position_);
    return true;
  }
  void Next() override {
    if (!Done()) ++position_;
  }
  bool Done() const override { return last_ < position_; }

 private:
  const InMemoryTokenExpander* expander_;
  int32_t position_ = 0;
  int32_t last_ = -1;
  bool pass_through_ = false;
  int16_t language_ = kUnknownLanguage;
  uint64_t token_id_ = 0;
};

// Creates an empty vector so that target_ids_ is not null and an unfilled expander can be
// persisted.
InMemoryTokenExpander::InMemoryTokenExpander() : target_ids_(std::make_unique<FlatVector<64>>()) {}

InMemoryTokenExpander::InMemoryTokenExpander(
    proto::TokenExpansionType type, int language, int category, bool pass_through,
    absl::Span<const TokenExpanderBuilderInterface::Entry> entries)
    : meta_data_(token_expander_parts::MakeMetaData(type, language, category, pass_through)) {
  // Sorts pointers, which leaves the caller's entries unmoved and uncopied.
  std::vector<const TokenExpanderBuilderInterface::Entry*> sorted;
  sorted.reserve(entries.size());
  for (const TokenExpanderBuilderInterface::Entry& entry : entries) sorted.push_back(&entry);
  // Must be stable: entries with the same source id keep their given order, and emplace below then
  // keeps the first.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
    return a->source_token_id < b->source_token_id;
  });
  std::vector<uint64_t> targets;
  int32_t p = 0;
  for (const TokenExpanderBuilderInterface::Entry* entry : sorted) {
    if (entry->target_token_ids.size() != entry->scores.size()) {
      LOG(WARNING) << "The numbers of TO IDs and conditional scores are not " "same.";
      // Skipped before p moves or anything is appended, so later runs are not shifted.
      continue;
    }
    const int32_t n = static_cast<int32_t>(entry->target_token_ids.size());
    // Does nothing for an id already present, yet its targets are still appended and counted in p,
    // which keeps later positions right. Entries 7 with two targets, 7 with one, and 30 with one
    // give 7 the run (0, 1) and 30 the run (3, 3); position 2 is unreachable.
    ranges_.emplace(entry->source_token_id, Range(p, p + n - 1));
    targets.insert(targets.end(), entry->target_token_ids.begin(), entry->target_token_ids.end());
    scores_.insert(scores_.end(), entry->scores.begin(), entry->scores.end());
    p += n;
  }
  target_ids_ = std::make_unique<FlatVector<64>>(targets);
}

absl::StatusOr<uint64_t> InMemoryTokenExpander::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                    const std::string&) {
  size_t offset = 0;
  // Everything is read into locals first; the members change only after the last check has passed.
  proto::TokenExpanderMetaData meta;
  if (!token_expander_parts::LoadMetaData(chunk, &offset, &meta)) {
    return absl::InternalError(kInMemoryMetaError);
  }
  // The written key count is not needed: the key table has its own size.
  uint32_t written_keys;
  // The count takes 4 bytes but is padded to 8, so the offset is compared with the chunk size as
  // well.
  if (!buffer_utils::ReadFromPtrAligned(chunk.GetConstBasePointer(), chunk.GetSize(), 4, 8,
                                        &offset, &written_keys) ||
      offset > chunk.GetSize()) {
    return absl::InternalError(kInMemoryCountsError);
  }
  FlatVector<64> keys;
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, &keys) == 0 ||
      !token_expander_parts::KeyCountFits(keys.size(), chunk)) {
    return absl::InternalError("[InMemoryTokenExpander] Failed to read in the source token ids.");
  }
  FlatVector<32> counts;
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, &counts) == 0) {
    return absl::InternalError(kInMemoryCountsError);
  }
  // The loop below uses one index for both tables, so they must have equal length.
  if (counts.size() != keys.size()) {
    return absl::InternalError(
        "[InMemoryTokenExpander] The source ids and expansion counts differ in number.");
  }
  auto targets = std::make_unique<FlatVector<64>>();
  // Positions are kept as int32_t, and this limit makes the casts in the run loop lossless.
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, targets.get()) == 0 ||
      targets->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return absl::InternalError("[InMemoryTokenExpander] Failed to read in the target token ids.");
  }
  const size_t n = targets->size();
  if (n * 4 > chunk.GetSize() - offset) {
    return absl::InternalError("[InMemoryTokenExpander] Failed to read in the scores.");
  }
  RangeMap ranges;
  uint64_t p = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const uint64_t c = counts.at(i);
    // p never exceeds n, so the unsigned difference cannot wrap. With counts 2, 0, 2 and three
    // targets, the third key finds p = 2 and only 1 target left, and the load is refused. Counts
    // that sum to less than n are accepted.
    if (c > n - p) {
      return absl::InternalError(
          "[InMemoryTokenExpander] The expansion counts sum past the target ids.");
    }
    // A count of zero gives last = p - 1, which is -1 at the start; the subtraction is therefore
    // done after the cast to a signed type. A repeated key keeps its first run while p still moves
    // past the later one.
    ranges.emplace(keys.at(i), Range(static_cast<int32_t>(p), static_cast<int32_t>(p + c) - 1));
    p += c;
  }
  std::vector<float> scores(n);
  const uint8_t* bytes = chunk.GetConstBasePointer() + offset;
  for (size_t i = 0; i < n; ++i) {
    // Scores are stored little-endian, so the bits are loaded in that order and then copied into a
    // float unchanged.
    const uint32_t bits = absl::little_endian::Load32(bytes + 4 * i);
    std::memcpy(&scores[i], &bits, 4);
  }
  offset += n * 4;
  // No failure is possible from here on, so the four members change together.
  meta_data_ = std::move(meta);
  ranges_ = std::move(ranges);
  target_ids_ = std::move(targets);
  scores_ = std::move(scores);
  return offset;
}

// The parts must be written in the order in which LoadFromMemoryChunk reads them, with the same
// padding.
bool InMemoryTokenExpander::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr) return false;
  const PersistedTables tables = MakePersistedTables(*this);
  // Counts the distinct keys that are written, which may be fewer than the loaded body had.
  const uint32_t key_count = static_cast<uint32_t>(tables.keys.size());
  if (!tables.built || !token_expander_parts::PersistMetaData(meta_data_, persister) ||
      !buffer_utils::PersistAligned(&key_count, 4, 8, persister) ||
      !storage_utils::PersistModelAligned(tables.keys, 8, persister) ||
      !storage_utils::PersistModelAligned(tables.counts, 8, persister) ||
      !storage_utils::PersistModelAligned(tables.targets, 8, persister)) {
    return false;
  }
  std::vector<uint8_t> bytes(tables.scores.size() * 4);
  for (size_t i = 0; i < tables.scores.size(); ++i) {
    uint32_t bits;
    std::memcpy(&bits, &tables.scores[i], 4);
    absl::little_endian::Store32(bytes.data() + 4 * i, bits);
  }
  // With no scores there is nothing to append, and the call is skipped because data() may then be
  // null.
  return bytes.empty() || persister->Append(bytes.data(), bytes.size());
}

// Rebuilds the tables on each call, so the cost grows with the number of targets. The 8 is the
// 4-byte key count with its padding.
uint64_t InMemoryTokenExpander::GetSerializedSizeInBytes() const {
  const PersistedTables tables = MakePersistedTables(*this);
  return token_expander_parts::MetaDataSize(meta_data_) + 8 +
         tables.keys.GetSerializedSizeInBytes() + tables.counts.GetSerializedSizeInBytes() +
         tables.targets.GetSerializedSizeInBytes() + 4 * tables.scores.size();
}

// Each call makes a new iterator with its own position; the caller takes ownership of it.
TokenExpanderInterface::Iterator* InMemoryTokenExpander::GetIterator() const {
  return new ExpanderIterator(this);
}

// Lets a data file that names this class in its header create it through the registry.
TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, InMemoryTokenExpander, "InMemoryTokenExpander");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "InMemoryTokenExpander",
                     "InMemoryTokenExpander");

}  // namespace i18n_input::engine::hmm
