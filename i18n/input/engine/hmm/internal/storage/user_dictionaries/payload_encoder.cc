/*
 * Packs a count, its flags and a day into a small payload: a little-endian 32-bit word followed by
 * a 16-bit day. The two encoders share the reading and writing of those bytes and the top two flag
 * bits, but divide the rest of the word differently. Nothing in the payload says which division
 * was used, so it has to be read by the same encoder that wrote it.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/payload_encoder.h"

#include <algorithm>
#include <cstdint>

#include "absl/base/internal/endian.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint32_t kModifiedBit = 1u << 31;
constexpr uint32_t kDirectBit = 1u << 30;
constexpr uint32_t kTargetKeyBit = 1u << 27;
constexpr int kExpansionTypeShift = 28;
// Bits 0 to 26, just below the target key bit.
constexpr uint32_t kV21CountMask = 0x7FFFFFF;
// Bits 0 to 29: this layout has no target key or expansion type, so the count takes their bits as
// well.
constexpr uint32_t kV10CountMask = 0x3FFFFFFF;

bool Write(uint32_t word, uint16_t day, MemoryChunk* payload) {
  // The payload is resized here, so callers may pass one of any size, and its former content is
  // lost.
  if (payload == nullptr || !payload->Resize(PayloadEncoderInterface::kPayloadSize)) return false;
  uint8_t* base = payload->GetBasePointer();
  if (base == nullptr) return false;
  absl::little_endian::Store32(base, word);
  absl::little_endian::Store16(base + 4, day);
  return true;
}

// The word, and the day when asked for.
bool Read(const MemoryChunk& payload, uint32_t* word, uint16_t* day) {
  const uint8_t* base = payload.GetConstBasePointer();
  // A caller that does not ask for the day can read a payload holding only the four bytes of the
  // word.
  const size_t needed = day != nullptr ? PayloadEncoderInterface::kPayloadSize : 4;
  if (base == nullptr || payload.GetSize() < needed) return false;
  *word = absl::little_endian::Load32(base);
  if (day != nullptr) *day = absl::little_endian::Load16(base + 4);
  return true;
}

uint32_t Flags(bool modified, bool direct) {
  return (modified ? kModifiedBit : 0) | (direct ? kDirectBit : 0);
}

}  // namespace

bool PayloadEncoderV21::WriteToPayload(int count, bool modified, bool direct, bool target_key,
                                       uint16_t last_update_day, int expansion_type,
                                       MemoryChunk* payload) const {
  // The count saturates instead of spilling into the flags: 200000000 is stored as 134217727. The
  // expansion type keeps its low two bits, so it must be 0 to 3 to survive. Count 5, modified,
  // with type 2 gives 0xA0000005.
  const uint32_t word = Flags(modified, direct) |
                        ((static_cast<uint32_t>(expansion_type) & 3) << kExpansionTypeShift) |
                        (target_key ? kTargetKeyBit : 0) |
                        std::min(static_cast<uint32_t>(count), kV21CountMask);
  return Write(word, last_update_day, payload);
}

bool PayloadEncoderV21::FromPayload(const MemoryChunk& payload, int* count, bool* modified,
                                    bool* direct, bool* target_key, uint16_t* last_update_day,
                                    int* expansion_type) const {
  uint32_t word;
  // Passing the day pointer straight on means that a null one also lowers the size required. If
  // the read fails, no output is set.
  if (!Read(payload, &word, last_update_day)) return false;
  if (count != nullptr) *count = static_cast<int>(word & kV21CountMask);
  if (modified != nullptr) *modified = (word & kModifiedBit) != 0;
  if (direct != nullptr) *direct = (word & kDirectBit) != 0;
  if (target_key != nullptr) *target_key = (word & kTargetKeyBit) != 0;
  // Shifting 0xA0000005 by 28 leaves binary 1010; the mask drops the two flags above the type and
  // yields 2.
  if (expansion_type != nullptr) *expansion_type = static_cast<int>((word >> kExpansionTypeShift) & 3);
  return true;
}

// The target key and the expansion type are accepted for the common signature but not stored, so
// they do not survive a round trip.
bool PayloadEncoderV10::WriteToPayload(int count, bool modified, bool direct, bool,
                                       uint16_t last_update_day, int,
                                       MemoryChunk* payload) const {
  const uint32_t word =
      Flags(modified, direct) | std::min(static_cast<uint32_t>(count), kV10CountMask);
  return Write(word, last_update_day, payload);
}

bool PayloadEncoderV10::FromPayload(const MemoryChunk& payload, int* count, bool* modified,
                                    bool* direct, bool* target_key, uint16_t* last_update_day,
                                    int* expansion_type) const {
  uint32_t word;
  if (!Read(payload, &word, last_update_day)) return false;
  const bool is_direct = (word & kDirectBit) != 0;
  // The wider mask is where a mismatch of encoders would show: 0xA0000005 from the other layout
  // would read as count 536870917.
  if (count != nullptr) *count = static_cast<int>(word & kV10CountMask);
  if (modified != nullptr) *modified = (word & kModifiedBit) != 0;
  if (direct != nullptr) *direct = is_direct;
  if (target_key != nullptr) *target_key = false;
  // Derived from the direct flag, as the word holds no type: 0 for direct, 2 otherwise, whatever
  // was passed when writing.
  if (expansion_type != nullptr) *expansion_type = is_direct ? 0 : 2;
  return true;
}

}  // namespace i18n_input::engine::hmm
