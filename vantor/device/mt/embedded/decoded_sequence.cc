#include "vantor/device/mt/embedded/decoded_sequence.h"

#include <algorithm>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

std::string DecodedSequence::DebugString() const {
  // StrCat writes floats with six significant digits.
  std::string text = absl::StrCat("Segment score=", score, ": [", absl::StrJoin(ids, ", "),
                                  "]\nAttention probabilities:\n");
  const size_t lines = std::min(ids.size(), atten_probs.size());
  for (size_t i = 0; i < lines; ++i) {
    absl::StrAppend(&text, ids[i], ": [", absl::StrJoin(atten_probs[i], ", "), "]\n");
  }
  return text;
}

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
