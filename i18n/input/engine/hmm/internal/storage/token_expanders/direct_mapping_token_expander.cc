/*
 * Maps a token value to its scored expansions through parallel tables. The constructor and
 * LoadFromMemoryChunk both gather a Tables, have CheckTables verify it and hand it to Adopt, which
 * marks the expander loaded; look-ups index without further checks because of that verification.
 * An iterator's Reset turns a value into a position and count with FindByTokenId, Get reads the
 * current position with GetExpansionByPosition, and Next steps along. Persist writes the body in
 * the order in which loading reads it, so the two must change together.
 */
#include "i18n/input/engine/hmm/internal/storage/token_expanders/direct_mapping_token_expander.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr char kDirectMetaError[] = "[DirectMappingTokenExpander] Failed to load the meta data table.";
constexpr char kDirectKeyIdsError[] = "[DirectMappingTokenExpander] Failed to load the key ids table.";
constexpr char kDirectStartsError[] =
    "[DirectMappingTokenExpander] Failed to load the start position table.";
constexpr char kDirectTargetsError[] = "[DirectMappingTokenExpander] Failed to load the target id table.";
constexpr char kDirectScoresError[] = "[DirectMappingTokenExpander] Failed to load expansion score table.";
constexpr char kDirectFlagCountError[] =
    "[DirectMappingTokenExpander] Failed to load the is_secondary_index size.";
constexpr char kDirectFlagError[] = "[DirectMappingTokenExpander] Failed to load the is_secondary_index_";

}  // namespace

// Holds either a range of positions (position_, count_) or a single passed-through input value,
// not both. The expander is borrowed and must outlive the iterator; before the first Reset the
// iterator is Done.
class DirectMappingTokenExpander::ExpanderIterator : public TokenExpanderInterface::Iterator {
 public:
  explicit ExpanderIterator(const DirectMappingTokenExpander* expander) : expander_(expander) {}

  bool Reset(const TokenValue& value) override {
    pass_through_ = false;
    count_ = 0;
    const proto::TokenExpanderMetaData& meta = expander_->meta_data();
    // False means only that the filters refused the value. A value without expansions returns
    // true, and Done then tells whether there is anything to read.
    if (!token_expander_parts::PassesFilters(meta, value)) return false;
    // A hit returns before the pass-through case, so a secondary index with a count of 0 yields
    // nothing, not the input value.
    if (expander_->FindByTokenId(value.token_id(), &position_, &count_)) return true;
    count_ = 0;
    if (meta.pass_through()) {
      pass_through_value_ = value;
      pass_through_ = true;
    }
    return true;
  }
  bool Get(TokenValue* value, float* score) const override {
    if (Done()) return false;
    if (pass_through_) {
      if (value != nullptr) *value = pass_through_value_;
      if (score != nullptr) *score = 0;
      return true;
    }
    uint64_t target_id;
    uint32_t level;
    if (!expander_->GetExpansionByPosition(position_, &target_id, &level)) return false;
    // Only the token id and language are written; the caller's other fields stay as they were.
    if (value != nullptr) {
      value->set_token_id(target_id);
      value->set_language(static_cast<int16_t>(expander_->meta_data().language()));
    }
    // The decoded level is negated, so a larger decoded value means a lower score. A
    // passed-through value scores 0.
    if (score != nullptr) *score = -expander_->quantizer().Decode(static_cast<int>(level));
    return true;
  }
  void Next() override {
    // In pass-through mode count_ is 0, so clearing the flag makes the iterator Done and the
    // return below keeps the unsigned count_ from wrapping.
    pass_through_ = false;
    if (Done()) return;
    --count_;
    ++position_;
  }
  bool Done() const override { return count_ == 0 && !pass_through_; }

 private:
  const DirectMappingTokenExpander* expander_;
  size_t position_ = 0;
  uint32_t count_ = 0;
  // The whole value, with its encoded string and flag, as it came in.
  TokenValue pass_through_value_;
  bool pass_through_ = false;
};

DirectMappingTokenExpander::DirectMappingTokenExpander(
    proto::TokenExpansionType type, int language, int category, bool pass_through,
    FlatVector<64>* key_ids, FlatVector<32>* start_positions, FlatVector<64>* target_ids,
    MemoryChunk expansion_scores, std::vector<bool> is_secondary_index)
    : meta_data_(token_expander_parts::MakeMetaData(type, language, category, pass_through)) {
  // The raw pointers get owners before any check, so they are freed when the tables are refused.
  // In that case loaded_ stays false, although meta_data_ is already set.
  Tables tables{std::unique_ptr<FlatVector<64>>(key_ids),
                std::unique_ptr<FlatVector<32>>(start_positions),
                std::unique_ptr<FlatVector<64>>(target_ids), std::move(expansion_scores),
                std::move(is_secondary_index)};
  if (absl::Status status = CheckTables(tables); !status.ok()) {
    LOG(ERROR) << status.message();
    return;
  }
  Adopt(std::move(tables));
}

absl::Status DirectMappingTokenExpander::CheckTables(const Tables& t) {
  if (t.key_ids == nullptr || t.start_positions == nullptr ||
      t.key_ids->size() != t.start_positions->size()) {
    return absl::InternalError(
        "[DirectMappingTokenExpander] The key ids and start positions differ in number.");
  }
  if (t.target_ids == nullptr) return absl::InternalError(kDirectTargetsError);
  const size_t targets = t.target_ids->size();
  if (t.expansion_scores.GetSize() != targets) {
    return absl::InternalError(
        "[DirectMappingTokenExpander] The expansion scores are not one per target id.");
  }
  if (t.is_secondary_index.size() != targets) {
    return absl::InternalError(
        "[DirectMappingTokenExpander] The is_secondary_index flags are not one per target id.");
  }
  // A run ends below the next key's start, and the last key's start is its
  // only position: ascending starts below the target count keep every
  // position a look-up reaches inside the tables.
  uint64_t previous = 0;
  for (size_t i = 0; i < t.start_positions->size(); ++i) {
    const uint64_t start = t.start_positions->at(i);
    // Equal starts are allowed. With keys {10, 20}, starts {5, 5} and 8 targets, both keys map to
    // position 5, while 11 would be position 6, not below the next start, and is not found.
    if (start < previous || start >= targets) {
      return absl::InternalError(
          "[DirectMappingTokenExpander] A start position falls or lies past the target ids.");
    }
    previous = start;
  }
  const uint8_t* scores = t.expansion_scores.GetConstBasePointer();
  for (size_t i = 0; i < targets; ++i) {
    if (!t.is_secondary_index[i]) continue;
    // At a secondary index the target id slot holds the first position and the score byte the
    // count, so one index covers at most 255 expansions.
    const uint64_t first = t.target_ids->at(i);
    // Testing `first` beforehand keeps the subtraction from wrapping, and subtracting avoids an
    // overflow in first + count. With 10 targets and first 7, a count of 3 covers positions 7 to 9
    // and passes; 4 is refused.
    if (first > targets || scores[i] > targets - first) {
      return absl::InternalError(
          "[DirectMappingTokenExpander] A secondary index runs past the target ids.");
    }
  }
  return absl::OkStatus();
}

// Expects tables that passed CheckTables. The other methods take loaded_ as proof that the three
// table pointers are not null.
void DirectMappingTokenExpander::Adopt(Tables tables) {
  key_ids_ = std::move(tables.key_ids);
  start_positions_ = std::move(tables.start_positions);
  target_ids_ = std::move(tables.target_ids);
  expansion_scores_ = std::move(tables.expansion_scores);
  is_secondary_index_ = std::move(tables.is_secondary_index);
  loaded_ = true;
}

absl::StatusOr<uint64_t> DirectMappingTokenExpander::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                         const std::string&) {
  size_t offset = 0;
  proto::TokenExpanderMetaData meta;
  if (!token_expander_parts::LoadMetaData(chunk, &offset, &meta)) {
    return absl::InternalError(kDirectMetaError);
  }
  // Everything is read into locals, and members change only after the last check, which is how a
  // failed load leaves an earlier one usable. `offset` runs through all the reads, so their order
  // is the format.
  Tables tables;
  tables.key_ids = std::make_unique<FlatVector<64>>();
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, tables.key_ids.get()) ==
          0 ||
      !token_expander_parts::KeyCountFits(tables.key_ids->size(), chunk)) {
    return absl::InternalError(kDirectKeyIdsError);
  }
  tables.start_positions = std::make_unique<FlatVector<32>>();
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset,
                                                     tables.start_positions.get()) == 0) {
    return absl::InternalError(kDirectStartsError);
  }
  tables.target_ids = std::make_unique<FlatVector<64>>();
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset,
                                                     tables.target_ids.get()) == 0) {
    return absl::InternalError(kDirectTargetsError);
  }
  if (!buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(chunk, 8, &offset,
                                                              &tables.expansion_scores) ||
      offset > chunk.GetSize()) {
    return absl::InternalError(kDirectScoresError);
  }
  uint32_t flag_count;
  if (!buffer_utils::ReadFromPtr(chunk.GetConstBasePointer(), chunk.GetSize(), 4, &offset,
                                 &flag_count)) {
    return absl::InternalError(kDirectFlagCountError);
  }
  if (flag_count > chunk.GetSize() - offset) return absl::InternalError(kDirectFlagError);
  const uint8_t* flags = chunk.GetConstBasePointer() + offset;
  // Any nonzero byte becomes a set flag.
  tables.is_secondary_index.assign(flags, flags + flag_count);
  offset += flag_count;
  if (absl::Status status = CheckTables(tables); !status.ok()) return status;
  // Nothing can fail from here on, so the metadata and the tables are replaced together.
  meta_data_ = std::move(meta);
  Adopt(std::move(tables));
  return offset;
}

bool DirectMappingTokenExpander::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  if (!token_expander_parts::PersistMetaData(meta_data_, persister) ||
      !storage_utils::PersistModelAligned(*key_ids_, 8, persister) ||
      !storage_utils::PersistModelAligned(*start_positions_, 8, persister) ||
      !storage_utils::PersistModelAligned(*target_ids_, 8, persister) ||
      !buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(expansion_scores_, 8,
                                                                     persister)) {
    return false;
  }
  const uint32_t flag_count = static_cast<uint32_t>(is_secondary_index_.size());
  if (!persister->Append(&flag_count, 4)) return false;
  // vector<bool> offers no pointer to its elements as bytes, so the flags are first widened to one
  // byte each.
  const std::vector<uint8_t> flags(is_secondary_index_.begin(), is_secondary_index_.end());
  return flags.empty() || persister->Append(flags.data(), flags.size());
}

uint64_t DirectMappingTokenExpander::GetSerializedSizeInBytes() const {
  if (!loaded_) return 0;
  // Must add up to what Persist writes. For 13 scores the last two parts take 8 + 13 = 21 padded
  // to 24, then 4 for the flag count and 13 unpadded flag bytes.
  return token_expander_parts::MetaDataSize(meta_data_) + key_ids_->GetSerializedSizeInBytes() +
         start_positions_->GetSerializedSizeInBytes() + target_ids_->GetSerializedSizeInBytes() +
         buffer_utils::PaddedSize(8 + expansion_scores_.GetSize(), 8) + 4 +
         is_secondary_index_.size();
}

TokenExpanderInterface::Iterator* DirectMappingTokenExpander::GetIterator() const {
  // Each call allocates a new iterator that the caller must delete; null when no tables are
  // loaded.
  return loaded_ ? new ExpanderIterator(this) : nullptr;
}

bool DirectMappingTokenExpander::FindByTokenId(uint64_t token_id, size_t* position,
                                               uint32_t* count) const {
  if (!loaded_ || position == nullptr || count == nullptr) return false;
  const uint64_t v = token_utils::GetIndex(token_id);
  const size_t keys = key_ids_->size();
  if (keys == 0) return false;
  const size_t d = key_ids_->LowerBound(v);
  // A value above the last key is not found, since no later start exists to bound a run; the last
  // key matches only itself.
  if (d == keys) return false;
  size_t p;
  if (key_ids_->at(d) == v) {
    p = start_positions_->at(d);
  } else {
    // Only the index before is known to hold a smaller key.
    if (d == 0) return false;
    // The distance from the key before is added to that key's start. With keys {10, 20} and starts
    // {0, 5}, value 14 gives 0 + 4 = 4 and is found; 15 gives 5, which belongs to key 20, so the
    // run has ended.
    p = start_positions_->at(d - 1) + (v - key_ids_->at(d - 1));
    if (p >= start_positions_->at(d)) return false;
  }
  // A flagged position is replaced by the range it names: with target id 8 and score byte 3 at p,
  // the result is position 8 and count 3, that is positions 8 to 10.
  if (is_secondary_index_[p]) {
    *count = expansion_scores_.GetConstBasePointer()[p];
    *position = target_ids_->at(p);
  } else {
    *count = 1;
    *position = p;
  }
  return true;
}

bool DirectMappingTokenExpander::GetExpansionByPosition(size_t position, uint64_t* target_id,
                                                        uint32_t* score_level) const {
  // The scores are as many as the target ids, so this one bound covers both reads. The secondary
  // flag is not consulted: a flagged position would give its index data as if it were an
  // expansion, so pass positions that FindByTokenId has resolved.
  if (!loaded_ || position >= target_ids_->size()) return false;
  if (target_id != nullptr) *target_id = target_ids_->at(position);
  if (score_level != nullptr) *score_level = expansion_scores_.GetConstBasePointer()[position];
  return true;
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, DirectMappingTokenExpander,
                     "DirectMappingTokenExpander");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "DirectMappingTokenExpander",
                     "DirectMappingTokenExpander");

}  // namespace i18n_input::engine::hmm
