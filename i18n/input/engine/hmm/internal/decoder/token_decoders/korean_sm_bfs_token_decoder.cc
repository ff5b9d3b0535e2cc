/*
 * Extends the breadth-first decoder with a vowel rule for romanised Korean. When a vertex is
 * finished, the tokens ending there show whether the consonant before it was left alone, and if so
 * the tokens ending one vertex earlier are changed in place. Resetting undoes that change, because
 * the new input may bring a vowel after all. The rule runs in ROMAJA mode only, and that mode is
 * read when the dictionary is set.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/korean_sm_bfs_token_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/korean/korean_token_data.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "util/registration/registerer.h"

namespace i18n_input::engine::hmm {
namespace {

// Character and unknown tokens (targets, unknown input) carry code points,
// not jamo indexes: the vowel rule leaves them alone.
bool IsKoreanSMToken(uint64_t id) {
  return !token_utils::IsCharacterToken(id) && !token_utils::IsUnknown(id);
}

bool IsKoreanSMLoneLead(uint64_t id) {
  return IsKoreanSMToken(id) && KoreanTokenData::IsLeadJamo(id);
}

}  // namespace

KoreanSMBFSTokenDecoder::KoreanSMBFSTokenDecoder(const InputLattice& input_lattice,
                                                 const SeparatorManager& separators,
                                                 Recorder* token_path_recorder,
                                                 Recorder* token_score_recorder,
                                                 const proto::TokenDecoderSetting& setting)
    : BFSTokenDecoder(input_lattice, separators, token_path_recorder, token_score_recorder,
                      setting) {}

// The base version is not called, so no auto-corrected tokens are added.
void KoreanSMBFSTokenDecoder::FinishVertex(int vertex) { AddSpecialVowel(vertex); }

// Tokens ending at vertex - 1 survive the reset, but the vowel they got depended on what ended at
// `vertex`. Since DecodeFrom resets first, decoding again from the same vertex takes the vowel
// away and then decides afresh.
void KoreanSMBFSTokenDecoder::ResetFrom(int vertex) {
  BFSTokenDecoder::ResetFrom(vertex);
  DeleteSpecialVowel(vertex);
}

void KoreanSMBFSTokenDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  BFSTokenDecoder::SetTokenDictionary(dictionary);
  // Falls back before the null check, so removing the dictionary also ends an earlier ROMAJA mode.
  input_mode_ = proto::KoreanSMTokenDictionaryMetaData::GENERAL;
  if (dictionary == nullptr) return;
  std::vector<const proto::TokenDictionaryMetaData*> metas;
  if (const auto* manager = dynamic_cast<const TokenDictionaryManager*>(dictionary)) {
    metas = manager->GetTokenDictionaryMetaDatas();
  } else if (const proto::TokenDictionaryMetaData* meta = dictionary->GetTokenDictionaryMetaData()) {
    metas.push_back(meta);
  }
  for (const proto::TokenDictionaryMetaData* meta : metas) {
    // The first Korean entry wins; later ones are ignored even if their mode differs.
    if (meta->type() != proto::TokenDictionaryMetaData::KOREAN_SM_TOKEN_DICTIONARY) continue;
    input_mode_ = meta->korean_sm_metadata().input_mode();
    return;
  }
}

// Needs a lone lead ending at `vertex` and no Hangul token ending just before it. For U+3145
// U+314C U+3153, vertex 2 ends with the lone second consonant, so the first one gets the vowel.
// Vertex 3 ends with a whole syllable, so the second consonant gets none.
bool KoreanSMBFSTokenDecoder::ShouldAddSpecialVowel(int vertex) const {
  const TokenLattice& tokens = token_lattice();
  if (input_mode_ != proto::KoreanSMTokenDictionaryMetaData::ROMAJA || vertex <= 1 ||
      static_cast<size_t>(vertex) >= tokens.vertex_size()) {
    return false;
  }
  for (size_t k = 0; k < tokens.in_edge_size(vertex - 1); ++k) {
    const uint64_t id = tokens.in_edge_at(vertex - 1, k).value.token_id();
    if (IsKoreanSMToken(id) && KoreanTokenData::IsHangul(id)) return false;
  }
  for (size_t k = 0; k < tokens.in_edge_size(vertex); ++k) {
    if (IsKoreanSMLoneLead(tokens.in_edge_at(vertex, k).value.token_id())) return true;
  }
  return false;
}

void KoreanSMBFSTokenDecoder::AddSpecialVowel(int vertex) {
  if (!ShouldAddSpecialVowel(vertex)) return;
  TokenLattice* tokens = mutable_token_lattice();
  for (size_t k = 0; k < tokens->in_edge_size(vertex - 1); ++k) {
    TokenEdge* edge = tokens->mutable_in_edge_at(vertex - 1, k);
    // The value alone changes; the edge's original value keeps the bare consonant.
    if (IsKoreanSMLoneLead(edge->value.token_id())) KoreanTokenData::AddSpecialVowel(&edge->value);
  }
}

void KoreanSMBFSTokenDecoder::DeleteSpecialVowel(int vertex) {
  TokenLattice* tokens = mutable_token_lattice();
  // The same mode and lower bound as when adding: below vertex 2 no vowel was ever added.
  if (input_mode_ != proto::KoreanSMTokenDictionaryMetaData::ROMAJA || vertex < 2 ||
      static_cast<size_t>(vertex - 1) >= tokens->vertex_size()) {
    return;
  }
  for (size_t k = 0; k < tokens->in_edge_size(vertex - 1); ++k) {
    KoreanTokenData::DeleteSpecialVowel(tokens->mutable_in_edge_at(vertex - 1, k));
  }
}

TOLVA_REGISTER_CLASS(TokenDecoderBaseRegisterer, KoreanSMBFSTokenDecoder,
                     "KoreanSMBFSTokenDecoder");

}  // namespace i18n_input::engine::hmm
