// A SentencePiece model made by hand, for seed inputs of the readers of
// such models.
#ifndef TOLVA_COMPAT_SENTENCEPIECE_FUZZ_HAND_MADE_SPM_MODEL_H_
#define TOLVA_COMPAT_SENTENCEPIECE_FUZZ_HAND_MADE_SPM_MODEL_H_

#include <string>
#include <tuple>
#include <vector>

#include "sentencepiece_model.pb.h"

namespace tolva_fuzz {

// <unk>, <s>, </s>, then the pieces; identity normalization.
inline sentencepiece::ModelProto HandMadeSpmModel(
    sentencepiece::TrainerSpec::ModelType type,
    const std::vector<
        std::tuple<std::string, float, sentencepiece::ModelProto::SentencePiece::Type>>& pieces) {
  using Piece = sentencepiece::ModelProto::SentencePiece;
  sentencepiece::ModelProto proto;
  auto add = [&proto](const std::string& text, float score, Piece::Type t) {
    Piece* p = proto.add_pieces();
    p->set_piece(text);
    p->set_score(score);
    p->set_type(t);
  };
  add("<unk>", 0, Piece::UNKNOWN);
  add("<s>", 0, Piece::CONTROL);
  add("</s>", 0, Piece::CONTROL);
  for (const auto& [text, score, t] : pieces) add(text, score, t);
  proto.mutable_trainer_spec()->set_model_type(type);
  proto.mutable_trainer_spec()->set_vocab_size(proto.pieces_size());
  proto.mutable_normalizer_spec()->set_name("identity");
  proto.mutable_normalizer_spec()->set_add_dummy_prefix(false);
  return proto;
}


}  // namespace tolva_fuzz

#endif  // TOLVA_COMPAT_SENTENCEPIECE_FUZZ_HAND_MADE_SPM_MODEL_H_
