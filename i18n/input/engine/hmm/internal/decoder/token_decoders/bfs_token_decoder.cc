/*
 * Builds the token lattice one vertex at a time. For each vertex the input edges ending there are
 * handed to the dictionary's breadth-first iterator, the entries ending there are read back with
 * their input paths, and the resulting token edges are filtered into the lattice before the next
 * vertex starts. That order matters, because whether a later input edge may start a token depends
 * on the tokens already in the lattice. The iterator lives across vertices and calls, so it has to
 * be reset together with the lattice.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/bfs_token_decoder.h"

#include <algorithm>
#include <optional>

#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "util/registration/registerer.h"

namespace i18n_input::engine::hmm {
namespace {

// The input text of an empty edge.
constexpr absl::string_view kEpsilonText = "<epsilon>";

}  // namespace

BFSTokenDecoder::BFSTokenDecoder(const InputLattice& input_lattice,
                                 const SeparatorManager& separators,
                                 Recorder* token_path_recorder, Recorder* token_score_recorder,
                                 const proto::TokenDecoderSetting& setting)
    : TokenDecoderBase(input_lattice, separators, token_path_recorder, token_score_recorder,
                       setting) {}

BFSTokenDecoder::~BFSTokenDecoder() = default;

int BFSTokenDecoder::DecodeFrom(int vertex) {
  // A negative vertex decodes from the start; the clamped value is returned to the caller.
  vertex = std::max(vertex, 0);
  ResetFrom(vertex);
  const int count = static_cast<int>(input_lattice().vertex_size());
  for (int i = vertex; i < count; ++i) {
    // The edges ending at i must be in the iterator before its entries for i are read, and the
    // tokens ending at i must be in the lattice before edges starting at i are offered.
    Enumerate(i);
    AddNewTokens(i);
    FinishVertex(i);
  }
  return vertex;
}

void BFSTokenDecoder::FinishVertex(int vertex) { FillCorrectionTokens(vertex); }

void BFSTokenDecoder::ResetFrom(int vertex) {
  TokenDecoderBase::ResetFrom(vertex);
  if (iterator_ != nullptr) iterator_->ResetFrom(vertex);
}

void BFSTokenDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  // The old iterator came from the previous dictionary, so it goes before the dictionary is
  // replaced, also when the new one is null.
  iterator_.reset();
  set_token_dictionary(dictionary);
  if (dictionary == nullptr) return;
  iterator_.reset(dictionary->GetBFSIterator());
  if (iterator_ != nullptr) iterator_->SetPruner(this);
}

void BFSTokenDecoder::SetTokenSelectionManager(const TokenSelectionManager* manager) {
  selections_ = manager;
}

void BFSTokenDecoder::Enumerate(int vertex) {
  const InputLattice& input = input_lattice();
  const TokenLattice& tokens = token_lattice();
  const size_t count = input.in_edge_size(vertex);
  for (size_t k = 0; k < count; ++k) {
    const InputEdge& edge = input.in_edge_at(vertex, k);
    const int start = edge.start_vertex;
    const bool reached = TokenLatticeReaches(tokens, start);
    const bool token_input = edge.input_type == SOURCE_TOKEN_INPUT;
    // A source token stands alone: it needs a token path to its start.
    if (token_input && !reached) continue;
    const bool separated = separator_manager().separator_at(start) != NO_SEPARATOR;
    TokenDictionaryBFSIterator::TokenDictBFSIteratorInput record;
    record.from = static_cast<uint32_t>(std::max(start, 0));
    record.to = edge.end_vertex;
    record.weight = edge.second_score;
    // An empty edge is offered with no text, so its marker is never matched as input.
    record.text = edge.text == kEpsilonText ? absl::string_view() : absl::string_view(edge.text);
    record.input_units = 1;
    record.edge_id = static_cast<int32_t>(k);
    // With tokens_start_at_separators on, an edge starting at vertex 2 without a separator there
    // can't begin a token, even if a token path reaches 2. Vertex 0 needs no separator.
    record.can_start = setting().tokens_start_at_separators() && start != 0 && !separated
                           ? false
                           : reached;
    // A token may not run across a separator at the edge's start, and a source token neither
    // continues an earlier match nor is extended by a later edge.
    record.can_continue = !separated && !token_input;
    record.extensible = !token_input;
    record.property_bits = 0;
    record.input_type = edge.input_type;
    record.category = edge.category;
    record.language = edge.language;
    if (iterator_ != nullptr) iterator_->Add(record);
  }
}

void BFSTokenDecoder::AddNewTokens(int vertex) {
  pending_.clear();
  if (iterator_ != nullptr) {
    iterator_->PrepareEntries(vertex);
    // The status whose path path_info_ and reference hold.
    std::optional<uint64_t> path_status;
    uint32_t reference = 0;
    for (; !iterator_->Done(); iterator_->Next()) {
      uint64_t status_id = 0;
      if (!iterator_->GetStatusId(&status_id)) {
        LOG(ERROR) << "Error to get status id;";
        continue;
      }
      TokenValue value;
      if (!iterator_->GetTokenValue(&value)) {
        LOG(ERROR) << "Failed to get token value.";
        continue;
      }
      // Consecutive entries of one status share one stored path.
      if (path_status != status_id) {
        // path_info_ is about to be overwritten, so the remembered status is dropped first. If
        // reading or saving the path fails, the next entry of this status tries again instead of
        // using a reference that belongs to another path.
        path_status.reset();
        if (!UpdateInputPathInfo(status_id, &path_info_)) {
          LOG(ERROR) << "Fail to get path.";
          continue;
        }
        const std::optional<uint32_t> saved = SaveInputPath(vertex, path_info_.path);
        if (!saved) continue;
        reference = *saved;
        path_status = status_id;
      }
      // The input path decides whether the token is joinable: the bit is cleared or set whatever
      // the dictionary's id had there.
      value.set_token_id(path_info_.joinable
                             ? value.token_id() & ~token_utils::kNotJoinableBit
                             : value.token_id() | token_utils::kNotJoinableBit);
      // Value and original value start out equal. The score is the sum over the input path plus
      // the dictionary's own score for the entry.
      const TokenEdge edge(value, value, path_info_.confident,
                           path_info_.score_sum + iterator_->GetScore(), path_info_.ranking_sum,
                           reference, static_cast<int16_t>(path_info_.start_vertex),
                           static_cast<int16_t>(vertex));
      // An edge whose path has a source token is added at once; the others wait in pending_, so
      // that the vertex's tokens are filtered together.
      OfferNewTokenEdge(*this, selections_, edge, path_info_.has_token_input, &expanded_,
                        &pending_);
    }
  }
  if (!pending_.empty()) {
    FilterAndAddTokenEdges(pending_);
    pending_.clear();
    return;
  }
  // Even when tokens of source-token paths were added at once.
  if (setting().add_unknown_tokens()) AddUnknownTokenToLattice(vertex);
}

bool BFSTokenDecoder::UpdateInputPathInfo(uint64_t status_id, InputPathInfo* info) const {
  info->path.clear();
  // The iterator fills the path alone; the start vertex, sums and flags are then worked out from
  // the input lattice.
  if (!iterator_->GetReversedLatticeEdgePath(status_id, &info->path)) return false;
  return SummarizeTokenPath(input_lattice(), info->path, info);
}

TOLVA_REGISTER_CLASS(TokenDecoderBaseRegisterer, BFSTokenDecoder, "BFSTokenDecoder");

}  // namespace i18n_input::engine::hmm
