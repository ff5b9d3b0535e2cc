// sentencepiece::SentencePieceProcessor: loads a SentencePiece model (the
// model format spm_train writes) and cuts text into pieces and ids with it,
// or turns ids back into text. Unigram and BPE models, with their unknown,
// control, user-defined, unused and byte-fallback pieces and the model's
// normalization rules.
//
//   sentencepiece::SentencePieceProcessor sp;
//   RETURN_IF_ERROR(sp.Load("m.model"));
//   sentencepiece::SentencePieceText spt;    // from "sentencepiece.pb.h"
//   RETURN_IF_ERROR(sp.Encode("Hello world", &spt));
//   for (const auto& piece : spt.pieces()) {
//     use(piece.piece(), piece.id(), piece.begin(), piece.end());
//   }
//
// Failures are absl::Status values, never aborts: a model that does not
// parse or is inconsistent fails to load. After loading, the const calls may
// run on many threads at once; Load and SetEncodeExtraOptions may not
// overlap any other call.
#ifndef COMPAT_SENTENCEPIECE_SENTENCEPIECE_PROCESSOR_H_
#define COMPAT_SENTENCEPIECE_SENTENCEPIECE_PROCESSOR_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"

namespace sentencepiece {

class ModelProto;
class NBestSentencePieceText;
class SentencePieceText;

namespace internal {
class Model;
class Normalizer;
}  // namespace internal

// Seeds the generator that sampling draws from, on every thread; without a
// call each thread seeds from std::random_device.
void SetRandomGeneratorSeed(unsigned int seed);

class SentencePieceProcessor {
 public:
  SentencePieceProcessor();
  virtual ~SentencePieceProcessor();
  SentencePieceProcessor(const SentencePieceProcessor&) = delete;
  SentencePieceProcessor& operator=(const SentencePieceProcessor&) = delete;

  // Loading replaces any model loaded before; on failure the processor has
  // no model. A model carrying self-test samples must reproduce them.
  absl::Status Load(absl::string_view filename);
  absl::Status LoadFromSerializedProto(absl::string_view serialized);
  absl::Status Load(std::unique_ptr<ModelProto> model_proto);

  // OK once a model is loaded.
  absl::Status status() const;
  // The loaded model (an empty one before loading).
  const ModelProto& model_proto() const;

  // ':'-separated steps applied to every encoding in order: "bos" and "eos"
  // add the begin- and end-of-sentence pieces, "reverse" reverses the
  // pieces, "unk" spells unknown pieces as the unknown piece. "" clears.
  absl::Status SetEncodeExtraOptions(absl::string_view extra_options);

  // The best segmentation. Piece begin/end are byte offsets in `input`;
  // the surfaces of consecutive pieces tile it, except for dropped spaces.
  absl::Status Encode(absl::string_view input, SentencePieceText* spt) const;
  absl::Status Encode(absl::string_view input,
                      std::vector<std::string>* pieces) const;
  absl::Status Encode(absl::string_view input, std::vector<int>* ids) const;

  // The n best segmentations (unigram models only), best first, with
  // their scores; nbest_size above 1024 is taken as 1024.
  absl::Status NBestEncode(absl::string_view input, int nbest_size,
                           NBestSentencePieceText* nbest_spt) const;
  absl::Status NBestEncode(absl::string_view input, int nbest_size,
                           std::vector<std::vector<std::string>>* pieces) const;

  // A random segmentation. Unigram: nbest_size 0 or 1 is Encode, above 1 one
  // of the n best drawn with weights exp(alpha * score), below 0 one of all
  // segmentations drawn the same way. BPE: each merge is skipped with
  // probability alpha (nbest_size is not used).
  absl::Status SampleEncode(absl::string_view input, int nbest_size,
                            float alpha, SentencePieceText* spt) const;
  absl::Status SampleEncode(absl::string_view input, int nbest_size,
                            float alpha,
                            std::vector<std::string>* pieces) const;
  absl::Status SampleEncode(absl::string_view input, int nbest_size,
                            float alpha, std::vector<int>* ids) const;

  // Text from ids or pieces: U+2581 becomes a space (the one a leading
  // piece starts with is dropped), control pieces vanish, the unknown id
  // becomes the model's unk_surface and a piece that is no piece stays as
  // it is, byte pieces are joined into UTF-8 (U+FFFD for each invalid byte).
  // Piece begin/end are byte offsets in the decoded text.
  absl::Status Decode(const std::vector<int>& ids,
                      SentencePieceText* spt) const;
  absl::Status Decode(const std::vector<int>& ids,
                      std::string* detokenized) const;
  absl::Status Decode(const std::vector<std::string>& pieces,
                      SentencePieceText* spt) const;
  absl::Status Decode(const std::vector<std::string>& pieces,
                      std::string* detokenized) const;

  // The piece table; ids outside it are no piece of any kind, and their
  // text is empty.
  int GetPieceSize() const;
  int PieceToId(absl::string_view piece) const;
  const std::string& IdToPiece(int id) const;
  float GetScore(int id) const;
  bool IsUnknown(int id) const;
  bool IsControl(int id) const;
  bool IsUnused(int id) const;
  bool IsByte(int id) const;

  // Ids of the special pieces, -1 when the model has none.
  int unk_id() const;
  int bos_id() const;
  int eos_id() const;
  int pad_id() const;

 private:
  enum class ExtraOption { kBos, kEos, kReverse, kUnk };

  absl::Status EncodeNormalized(absl::string_view input, int nbest_size,
                                float alpha, bool sample,
                                SentencePieceText* spt) const;
  absl::Status DecodeIds(const std::vector<int>& ids,
                         const std::vector<std::string>* pieces,
                         SentencePieceText* spt) const;
  void ApplyExtraOptions(size_t input_size, SentencePieceText* spt) const;
  int SpecialId(const std::string& piece) const;

  std::unique_ptr<ModelProto> model_proto_;
  std::unique_ptr<internal::Model> model_;
  std::unique_ptr<internal::Normalizer> normalizer_;
  std::vector<ExtraOption> encode_extra_options_;
};

}  // namespace sentencepiece

#endif  // COMPAT_SENTENCEPIECE_SENTENCEPIECE_PROCESSOR_H_
