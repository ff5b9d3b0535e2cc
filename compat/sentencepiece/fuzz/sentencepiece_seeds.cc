// Seed inputs of sentencepiece_fuzzer.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "compat/sentencepiece/fuzz/hand_made_spm_model.h"
#include "sentencepiece_model.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::HandMadeSpmModel;
using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(SentencePieceSeeds) {
  using Piece = sentencepiece::ModelProto::SentencePiece;
  using sentencepiece::TrainerSpec;
  auto seed = [](const std::string& name, uint8_t switches, const sentencepiece::ModelProto& model,
                 const std::string& text) {
    Seed("compat/sentencepiece", "sentencepiece_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(model.SerializeAsString()) +
             text);
  };
  const std::string space = "\xE2\x96\x81";
  sentencepiece::ModelProto unigram =
      HandMadeSpmModel(TrainerSpec::UNIGRAM, {{space, -1, Piece::NORMAL},
                                              {"a", -2, Piece::NORMAL},
                                              {"b", -2, Piece::NORMAL},
                                              {"ab", -3, Piece::NORMAL},
                                              {space + "ab", -2.5f, Piece::NORMAL},
                                              {"<sep>", 0, Piece::USER_DEFINED},
                                              {"zz", 0, Piece::UNUSED}});
  unigram.mutable_normalizer_spec()->set_add_dummy_prefix(true);
  seed("unigram", 0x10, unigram, "ab abba <sep> c zz");
  seed("unigram_options", 0x4F, unigram, "ab  ba");
  seed("bpe", 0x00,
       HandMadeSpmModel(TrainerSpec::BPE, {{"a", -1, Piece::NORMAL},
                                           {"b", -2, Piece::NORMAL},
                                           {"ab", -3, Piece::NORMAL},
                                           {"abab", -4, Piece::NORMAL}}),
       "ababab b a");
  // Byte fallback: every byte has a piece.
  std::vector<std::tuple<std::string, float, Piece::Type>> bytes;
  for (int b = 0; b < 256; ++b) {
    char name[8];
    std::snprintf(name, sizeof(name), "<0x%02X>", b);
    bytes.emplace_back(name, 0, Piece::BYTE);
  }
  bytes.emplace_back("a", -1, Piece::NORMAL);
  sentencepiece::ModelProto byte_model = HandMadeSpmModel(TrainerSpec::UNIGRAM, bytes);
  byte_model.mutable_trainer_spec()->set_byte_fallback(true);
  seed("byte_fallback", 0x08, byte_model, "a\xC3\xA4\xF0\x9F\x98\x80\xFF");
  // Normalization rules: a precompiled map that lower-cases A and B.
  const std::vector<uint32_t> units = BuildDoubleArrayForTest({{"A", 0}, {"B", 2}});
  std::string charsmap(4, '\0');
  const uint32_t trie_bytes = static_cast<uint32_t>(units.size() * 4);
  std::memcpy(charsmap.data(), &trie_bytes, 4);
  charsmap.append(reinterpret_cast<const char*>(units.data()), trie_bytes);
  charsmap.append("a\0b\0", 4);
  sentencepiece::ModelProto mapped = unigram;
  mapped.mutable_normalizer_spec()->set_name("rules");
  mapped.mutable_normalizer_spec()->set_precompiled_charsmap(charsmap);
  seed("charsmap", 0x20, mapped, "AB aB  Ba");
  // Pieces that are no text, as one damaged byte makes them: the word
  // start with a byte made invalid UTF-8, and with its first byte NUL.
  sentencepiece::ModelProto not_utf8 = unigram;
  not_utf8.mutable_pieces(4)->set_piece("\xE2\x16\x81" "ab");
  seed("piece_not_utf8", 0x10, not_utf8, "ab abba");
  sentencepiece::ModelProto with_nul = unigram;
  with_nul.mutable_pieces(4)->set_piece(std::string("\0\x96\x81" "ab", 5));
  seed("piece_with_nul", 0x10, with_nul, "ab abba");
}
