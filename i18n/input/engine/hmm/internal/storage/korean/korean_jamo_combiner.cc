/*
 * Keeps a sorted map from a pair of jamo indexes to the index they combine into, and moves it to
 * and from a padded little-endian block. Init fills the map from spelled rules, Persist writes it
 * and Load rebuilds it, while CombineTwoJamos only reads it. Persist and Load take the block size
 * from the same helper, so the two must change together.
 */
#include "i18n/input/engine/hmm/internal/storage/korean/korean_jamo_combiner.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr size_t kCombinerCountBytes = 2;
constexpr size_t kCombinerEntryBytes = 6;
constexpr size_t kCombinerAlignment = 8;

// Four entries take 2 + 4 * 6 = 26 bytes, padded to 32; none take 8.
uint64_t CombinerSerializedSize(uint64_t entries) {
  return buffer_utils::PaddedSize(kCombinerCountBytes + kCombinerEntryBytes * entries,
                                  kCombinerAlignment);
}

void PutLittleEndian16(uint16_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetLittleEndian16(const uint8_t* in) {
  return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

}  // namespace

void KoreanJamoCombiner::Init(const Rules& rules) {
  for (const auto& [pair, result] : rules) {
    // The tail-side reading is asked for, so tail rules match a combiner of type OTHER_JAMO.
    if (KoreanDataUtils::GetHangulJamoType(pair.first, true) != type_) continue;
    uint16_t first = 0, second = 0, combined = 0;
    KoreanDataUtils::GetJamoIndex(pair.first, type_, &first);
    KoreanDataUtils::GetJamoIndex(pair.second, type_, &second);
    KoreanDataUtils::GetJamoIndex(result, type_, &combined);
    // Rules arrive sorted by their strings, so the first value kept for a repeated pair is that of
    // the smallest key.
    map_.emplace(std::make_pair(first, second), combined);
  }
}

bool KoreanJamoCombiner::CombineTwoJamos(uint16_t first, uint16_t second,
                                         uint16_t* combined) const {
  const auto it = map_.find({first, second});
  if (it == map_.end()) return false;
  *combined = it->second;
  return true;
}

uint64_t KoreanJamoCombiner::GetSerializedSizeInBytes() const {
  return CombinerSerializedSize(map_.size());
}

bool KoreanJamoCombiner::Persist(StoragePersisterInterface* persister) const {
  // The count is stored in 16 bits.
  if (map_.size() > UINT16_MAX) return false;
  // Starting from zeros supplies the padding.
  std::string bytes(GetSerializedSizeInBytes(), '\0');
  uint8_t* out = reinterpret_cast<uint8_t*>(bytes.data());
  PutLittleEndian16(static_cast<uint16_t>(map_.size()), out);
  out += kCombinerCountBytes;
  for (const auto& [pair, combined] : map_) {
    PutLittleEndian16(pair.first, out);
    PutLittleEndian16(pair.second, out + 2);
    PutLittleEndian16(combined, out + 4);
    out += kCombinerEntryBytes;
  }
  return persister->Append(bytes.data(), bytes.size());
}

size_t KoreanJamoCombiner::Load(const MemoryChunk& chunk) {
  // Clearing first leaves the map empty on every failure below.
  map_.clear();
  const uint8_t* in = chunk.GetConstBasePointer();
  if (chunk.GetSize() < kCombinerCountBytes) return 0;
  const uint16_t count = GetLittleEndian16(in);
  const uint64_t size = CombinerSerializedSize(count);
  if (chunk.GetSize() < size) return 0;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* entry = in + kCombinerCountBytes + kCombinerEntryBytes * i;
    const uint16_t combined = GetLittleEndian16(entry + 4);
    // One bad index drops the entries already read too.
    if (!IsValidCombinedIndex(combined)) {
      map_.clear();
      return 0;
    }
    map_.emplace(std::make_pair(GetLittleEndian16(entry), GetLittleEndian16(entry + 2)),
                 combined);
  }
  return static_cast<size_t>(size);
}

bool KoreanJamoCombiner::IsValidCombinedIndex(uint16_t index) const {
  // Init stores 0 for a result without an index, so none must load again.
  if (index == KoreanDataUtils::kInvalidIndex) return true;
  uint16_t back = 0;
  // The index must survive a round trip: lead 20 has no letter, and 0xFFB9 wraps to U+1160, which
  // does not lead back.
  return KoreanDataUtils::GetJamoIndex(KoreanDataUtils::GetJamoString(index, type_, true), type_,
                                       &back) &&
         back == index;
}

}  // namespace i18n_input::engine::hmm
