// SentencePiece models from outside (the pieces, scores and normalization
// rules of a package's model) and the text cut with them. Input: a byte of
// switches, a field holding the model bytes, then the text. A model that
// loads encodes any text into pieces that lie inside it with ids of the
// model, the id and piece forms agree, and the ids decode; its pieces
// counted from its bytes before a load are the pieces it loads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "compat/sentencepiece/vocabulary_entry.h"
#include "sentencepiece.pb.h"
#include "sentencepiece_model.pb.h"
#include "sentencepiece_processor.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using sentencepiece::SentencePieceProcessor;
using sentencepiece::SentencePieceText;

// `ordered`: no extra options that add or reverse pieces.
void CheckPieces(const SentencePieceProcessor& sp, const SentencePieceText& spt,
                 absl::string_view text, bool ordered, const char* what) {
  uint32_t last_begin = 0;
  for (const auto& piece : spt.pieces()) {
    FUZZ_CHECK(piece.id() < static_cast<uint32_t>(sp.GetPieceSize()))
        << what << " id " << piece.id();
    FUZZ_CHECK(piece.begin() <= piece.end() && piece.end() <= text.size())
        << what << " piece [" << piece.begin() << ", " << piece.end() << ") of " << text.size();
    FUZZ_CHECK(!ordered || piece.begin() >= last_begin)
        << what << " pieces out of order: " << spt.ShortDebugString();
    last_begin = piece.begin();
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(sentencepiece_fuzzer) {
  tolva_fuzz::QuietLogs();
  static const bool seeded = [] {
    sentencepiece::SetRandomGeneratorSeed(7);
    return true;
  }();
  (void)seeded;
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  const std::string model = in.Field();
  const std::string text(in.Rest());

  // The pieces counted before a load are those a parse finds.
  const absl::StatusOr<int64_t> counted = sentencepiece::CountModelPieces(model);
  sentencepiece::ModelProto parsed;
  if (model.size() <= sentencepiece::kMaxVocabularyBytes && parsed.ParseFromString(model)) {
    FUZZ_CHECK(counted.ok() && *counted == parsed.pieces_size())
        << "counted " << (counted.ok() ? *counted : -1) << " of " << parsed.pieces_size();
  }

  SentencePieceProcessor sp;
  if (!sp.LoadFromSerializedProto(model).ok()) {
    FUZZ_CHECK(!sp.status().ok());
    FUZZ_CHECK(sp.GetPieceSize() == 0) << "a failed load left a model";
    return 0;
  }
  FUZZ_CHECK(sp.status().ok());
  const int pieces = sp.GetPieceSize();
  FUZZ_CHECK(pieces > 0);
  FUZZ_CHECK(counted.ok() && *counted == pieces) << "a model that loads is counted as it loads";
  for (int id : {-1, 0, pieces - 1, pieces}) {
    (void)sp.IdToPiece(id);
    (void)sp.GetScore(id);
    (void)sp.IsUnknown(id);
    (void)sp.IsByte(id);
  }
  const bool ordered = (switches & 0x01) == 0;
  if (!ordered) {
    const char* options[] = {"bos:eos", "reverse", "unk", "bos:reverse:eos:unk"};
    (void)sp.SetEncodeExtraOptions(options[(switches >> 1) & 3]);
  }

  SentencePieceText spt;
  if (!sp.Encode(text, &spt).ok()) return 0;
  CheckPieces(sp, spt, text, ordered, "Encode");
  std::vector<int> ids;
  FUZZ_CHECK(sp.Encode(text, &ids).ok());
  FUZZ_CHECK(static_cast<int>(ids.size()) == spt.pieces_size());
  for (int i = 0; i < spt.pieces_size(); ++i) {
    FUZZ_CHECK(ids[i] == static_cast<int>(spt.pieces(i).id())) << "piece " << i;
  }
  std::string decoded;
  FUZZ_CHECK(sp.Decode(ids, &decoded).ok());
  SentencePieceText from_ids;
  FUZZ_CHECK(sp.Decode(ids, &from_ids).ok());
  std::vector<std::string> piece_texts;
  for (const auto& piece : spt.pieces()) piece_texts.push_back(piece.piece());
  FUZZ_CHECK(sp.Decode(piece_texts, &decoded).ok());

  const int nbest = 1 + (switches >> 3 & 7);
  if (sp.model_proto().trainer_spec().model_type() == sentencepiece::TrainerSpec::UNIGRAM) {
    sentencepiece::NBestSentencePieceText nbest_spt;
    if (sp.NBestEncode(text, nbest, &nbest_spt).ok()) {
      FUZZ_CHECK(nbest_spt.nbests_size() <= nbest);
      for (const auto& one : nbest_spt.nbests()) CheckPieces(sp, one, text, ordered, "NBestEncode");
    }
  }
  const int sample_size = switches & 0x40 ? -1 : nbest;
  SentencePieceText sampled;
  if (sp.SampleEncode(text, sample_size, 0.5f, &sampled).ok()) {
    CheckPieces(sp, sampled, text, ordered, "SampleEncode");
  }
  return 0;
}
