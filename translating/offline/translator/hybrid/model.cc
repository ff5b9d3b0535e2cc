/*
 * Passes one encoded batch on to the decoder's search, choosing on the way which paddings describe
 * the encodings.
 */
#include "translating/offline/translator/hybrid/model.h"

#include "translating/offline/translator/hybrid/graph_helpers.h"
#include "util/status/status_macros.h"

namespace translating::offline::translator::hybrid {

Model::~Model() = default;

absl::Status Model::Decode(
    Decoder& decoder, const vantor::device::mt::embedded::Batch& batch,
    const EncoderOutput& encoded,
    std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results) {
  absl::Span<const float> paddings = batch.paddings();
  if (encoded.paddings != nullptr) {
    ASSIGN_OR_RETURN(const int64_t count,
                     CheckedElementCount(encoded.paddings, "fetches:src_enc_paddings:00",
                                         kTfLiteFloat32, TensorAccess::kRead));
    // The span borrows the tensor's memory rather than copying it, so the encoder's output must
    // stay alive and unchanged until decoder.Run returns.
    paddings = absl::Span<const float>(encoded.paddings->data.f, count);
  }
  return decoder.Run(batch, *encoded.encodings, paddings, results);
}

}  // namespace translating::offline::translator::hybrid
