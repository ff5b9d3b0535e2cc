// DecodedSequence: one hypothesis of one input sequence as a runner returns
// it: its normalised score (higher is better), its target ids (the last is
// the terminal token) and one attention row per id, with one probability per
// source position.
//
//   for (const DecodedSequence& hypothesis : results[i]) {
//     VLOG(1) << hypothesis.DebugString();
//   }
#ifndef TOLVA_VANTOR_DEVICE_MT_EMBEDDED_DECODED_SEQUENCE_H_
#define TOLVA_VANTOR_DEVICE_MT_EMBEDDED_DECODED_SEQUENCE_H_

#include <string>
#include <vector>

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

struct DecodedSequence {
  // "Segment score=S: [ids]\nAttention probabilities:\n" and one line
  // "id: [row]\n" per id; numbers with six significant digits. Only as many
  // lines as there are both ids and rows.
  std::string DebugString() const;

  float score = 0;
  std::vector<int> ids;
  // Same number of entries as `ids`.
  std::vector<std::vector<float>> atten_probs;
};

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_MT_EMBEDDED_DECODED_SEQUENCE_H_
