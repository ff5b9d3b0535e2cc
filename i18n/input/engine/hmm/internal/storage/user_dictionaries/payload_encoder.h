// Payload codecs of the user dictionary: a pair's 6-byte key-value payload
// holds a 32-bit word W (usage count and flags) and the 16-bit day of its
// last change. Two layouts of W exist; images of majors 0 and 1 use the
// older one.
//
//   PayloadEncoderV21 encoder;
//   MemoryChunk payload;
//   encoder.WriteToPayload(3, true, false, false, day, 0, &payload);
//   int count;
//   encoder.FromPayload(payload, &count, nullptr, nullptr, nullptr, nullptr, nullptr);
//
// Bits of W:         V21                      V10
//   31               modified                 modified
//   30               direct                   direct
//   29-28            expansion type           count
//   27               target key               count
//   26-0 / 29-0      count (clamped)          count (clamped)
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_PAYLOAD_ENCODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_PAYLOAD_ENCODER_H_

#include <cstdint>

#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

class PayloadEncoderInterface {
 public:
  static constexpr size_t kPayloadSize = 6;

  virtual ~PayloadEncoderInterface() = default;
  // Resizes `payload` to 6 bytes; false only when it is null or cannot be
  // resized. A count above the layout's maximum (or negative) is clamped.
  virtual bool WriteToPayload(int count, bool modified, bool direct, bool target_key,
                              uint16_t last_update_day, int expansion_type,
                              MemoryChunk* payload) const = 0;
  // Fills only the outputs given; false below 4 bytes, or below 6 when the
  // day is asked for.
  virtual bool FromPayload(const MemoryChunk& payload, int* count, bool* modified, bool* direct,
                           bool* target_key, uint16_t* last_update_day,
                           int* expansion_type) const = 0;
};

class PayloadEncoderV21 : public PayloadEncoderInterface {
 public:
  bool WriteToPayload(int count, bool modified, bool direct, bool target_key,
                      uint16_t last_update_day, int expansion_type,
                      MemoryChunk* payload) const override;
  bool FromPayload(const MemoryChunk& payload, int* count, bool* modified, bool* direct,
                   bool* target_key, uint16_t* last_update_day,
                   int* expansion_type) const override;
};

// Ignores the expansion type and target key when writing; reads target key
// false and expansion type 0 for direct entries, 2 for the others.
class PayloadEncoderV10 : public PayloadEncoderInterface {
 public:
  bool WriteToPayload(int count, bool modified, bool direct, bool target_key,
                      uint16_t last_update_day, int expansion_type,
                      MemoryChunk* payload) const override;
  bool FromPayload(const MemoryChunk& payload, int* count, bool* modified, bool* direct,
                   bool* target_key, uint16_t* last_update_day,
                   int* expansion_type) const override;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_PAYLOAD_ENCODER_H_
