/*
 * Links the two halves of a transformer run: the encoder's cross-attention tensors go straight to
 * the decoder, whose status becomes the result of the decoding.
 */
#include "translating/offline/translator/transformer/model.h"

namespace translating::offline::translator::transformer {

Model::~Model() = default;

absl::Status Model::Decode(
    Decoder& decoder, const vantor::device::mt::embedded::Batch& batch,
    const EncoderOutput& encoded,
    std::vector<std::vector<vantor::device::mt::embedded::DecodedSequence>>* results) {
  return decoder.Run(batch, encoded.cross_keys, encoded.cross_values, batch.paddings(), results);
}

}  // namespace translating::offline::translator::transformer
