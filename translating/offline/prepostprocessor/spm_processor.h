// SpmProcessor: turns text into SentencePiece subword ids, each encoding
// ended by the model's end-of-sentence id, and model output ids back into
// the subwords' surface strings.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<SpmProcessor> spm,
//                    SpmProcessor::Create(params.source_spm_params(), handle));
//   ASSIGN_OR_RETURN(EncodeOutput encoded, spm->Encode("Hello world"));
//   // encoded.ids ends with spm->EosId(); encoded.pieces are the surfaces.
//   ASSIGN_OR_RETURN(std::vector<std::string> pieces, spm->Decode(output_ids));
//
// Ids are the model's own. After creation the processor only reads and may
// be used from many threads; its loaded model is immutable and may be
// shared with other readers (model()).
#ifndef TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_SPM_PROCESSOR_H_
#define TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_SPM_PROCESSOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/sentence_piece_model_params.pb.h"

namespace sentencepiece {
class SentencePieceProcessor;
}  // namespace sentencepiece

namespace translating {
namespace offline {
namespace prepostprocessor {

struct EncodeOutput {
  // The surface text of each piece, in order; the end-of-sentence piece's
  // is normally empty.
  std::vector<std::string> pieces;
  // The id of each piece, same order and length.
  std::vector<int32_t> ids;
  // The byte offsets in the encoded text of what each piece reads, same
  // order and length; the end-of-sentence piece's is empty, at the end.
  std::vector<std::pair<size_t, size_t>> spans;
};

class SpmProcessor {
 public:
  // Maps `params.model_file` below the package directory `dir` and loads
  // it. The name is package data: an absolute one or one with a ".."
  // component is refused (INVALID_ARGUMENT); a file that cannot be mapped
  // fails with the storage's error.
  static absl::StatusOr<std::unique_ptr<SpmProcessor>> Create(
      const SentencePieceModelParams& params, absl::string_view dir);
  // Loads the model from `handle`'s bytes. A model that does not load
  // fails naming `params.model_file`.
  static absl::StatusOr<std::unique_ptr<SpmProcessor>> Create(
      const SentencePieceModelParams& params,
      std::shared_ptr<const vantor::device::mt::embedded::FileHandle> handle);
  // Over a model loaded already, which the processor shares.
  static absl::StatusOr<std::unique_ptr<SpmProcessor>> Create(
      const SentencePieceModelParams& params,
      std::shared_ptr<const sentencepiece::SentencePieceProcessor> model);

  ~SpmProcessor();
  SpmProcessor(const SpmProcessor&) = delete;
  SpmProcessor& operator=(const SpmProcessor&) = delete;

  // The pieces of `text` and the end-of-sentence piece.
  absl::StatusOr<EncodeOutput> Encode(absl::string_view text) const;
  // The surface of each id's piece; "<unk>" for the unknown id.
  absl::StatusOr<std::vector<std::string>> Decode(const std::vector<int32_t>& ids) const;
  // The model's end-of-sentence id.
  int32_t EosId() const;
  // Whether `id` is the model's unknown piece.
  bool IsUnknown(int32_t id) const;
  // The id of the model's unknown piece.
  int32_t UnknownId() const;
  // The model's pieces; its ids are below this.
  int32_t PieceCount() const;
  // The bytes of the longest piece that reads text ("▁" counted as written
  // in the piece): no piece reads more of a text.
  size_t LongestPieceBytes() const { return longest_piece_bytes_; }
  // Whether a piece that reads text may start with the code point `c`
  // ("▁" aside): false only where none does, so that a word starting with
  // `c`, as the model's normalizer leaves it, starts with no known piece.
  // True for every `c` of a model with byte pieces.
  bool MayStartKnownPiece(int32_t c) const {
    return any_start_ || piece_starts_.contains(c);
  }
  // The parameters it was created with.
  const SentencePieceModelParams& params() const { return params_; }
  // The loaded model, for other readers to share.
  const std::shared_ptr<const sentencepiece::SentencePieceProcessor>& model() const {
    return processor_;
  }

 private:
  SpmProcessor(const SentencePieceModelParams& params,
               std::shared_ptr<const sentencepiece::SentencePieceProcessor> model);

  const std::shared_ptr<const sentencepiece::SentencePieceProcessor> processor_;
  const SentencePieceModelParams params_;
  // The id that ends every encoding.
  const int32_t eos_piece_id_;
  size_t longest_piece_bytes_ = 0;
  absl::flat_hash_set<int32_t> piece_starts_;
  bool any_start_ = false;
};

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_SPM_PROCESSOR_H_
