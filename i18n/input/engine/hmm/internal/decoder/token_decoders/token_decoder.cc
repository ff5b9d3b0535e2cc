/*
 * Turns dictionary matches into token edges. For each end vertex in rising order the path matcher
 * walks the input lattice backwards, has TokenArbiter extend or undo the lookup key, and hands
 * each match to the delegate, which builds edges and gathers them until the vertex is finished.
 * The matcher exists only once SetTokenDictionary has been called, and DecodeFrom must run after a
 * change of dictionary for its tokens to appear.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder.h"

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <optional>
#include <string>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "util/registration/registerer.h"

namespace i18n_input::engine::hmm {

TokenArbiter::TokenArbiter(const TokenDictionaryInterface* dictionary,
                           const SeparatorManager& separators)
    : separators_(separators) {
  SetTokenDictionary(dictionary);
}

void TokenArbiter::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  iterator_.reset(dictionary == nullptr ? nullptr : dictionary->GetIterator());
}

bool TokenArbiter::Match(TokenDictionaryIterator** result) {
  if (iterator_ == nullptr || iterator_->Done()) return false;
  *result = iterator_.get();
  return true;
}

bool TokenArbiter::Push(const InputEdge& edge) {
  // Once the separator is pushed the path has reached its start, so no earlier edge may extend it.
  if (iterator_ == nullptr || separator_pushed_) return false;
  const uint64_t segments = iterator_->GetNumQuerySegments();
  // An edge of another input type can only be a whole token.
  if (edge.input_type != KEY_INPUT && segments != 0) return false;
  // Empty text adds no segment to the iterator, so a flag records it; it is accepted once, and
  // only before any text.
  if (edge.text.empty()) {
    if (segments != 0 || empty_edge_pushed_) return false;
    empty_edge_pushed_ = true;
  } else {
    // For the edges "ni" and "hao" the pushes are "oah" and then "in", which together make
    // "oahin", the whole of "nihao" reversed.
    const std::string reversed = string_utils::ReverseUTF8String(edge.text);
    const bool pushed =
        edge.input_type == TARGET_TOKEN_INPUT
            ? iterator_->PushTarget(edge.category, edge.language, reversed)
            : iterator_->PushSource(edge.category, edge.language, reversed);
    if (!pushed) return false;
  }
  if (edge.start_vertex != 0 && edge.input_type == KEY_INPUT &&
      separators_.separator_at(edge.start_vertex) == NO_SEPARATOR) {
    return true;  // the token may reach further back
  }
  // Dictionaries without separators refuse it; the walk ends here anyway.
  iterator_->PushSeparator();
  separator_pushed_ = true;
  return true;
}

void TokenArbiter::Pop() {
  // With no segments left, the edge to undo is the empty one, which can only lie beneath any
  // pushed text.
  if (iterator_ != nullptr && iterator_->GetNumQuerySegments() != 0) {
    iterator_->Pop();
  } else {
    empty_edge_pushed_ = false;
  }
  // Only the latest edge can have closed the path, so removing it always opens the path again.
  separator_pushed_ = false;
}

void TokenArbiter::Reset() {
  if (iterator_ != nullptr) iterator_->Reset();
  separator_pushed_ = false;
  empty_edge_pushed_ = false;
}

bool TokenDecoder::InputLatticeMatcherDelegate::OnPathMatched(
    TokenDictionaryIterator* iterator, const std::vector<lib::lattice::EdgeStub>& path) {
  if (iterator == nullptr || iterator->Done()) return true;
  TokenPathSummary summary;
  if (!SummarizeTokenPath(decoder_->input_lattice(), path, &summary)) return true;
  const int start = summary.start_vertex;
  if (!TokenLatticeReaches(decoder_->token_lattice(), start)) return true;

  const int end = path.front().vertex;
  // Saved only after the checks, so rejected paths store nothing; all tokens matched on this path
  // share the one reference.
  const std::optional<uint32_t> reference = decoder_->SaveInputPath(end, path);
  if (!reference) return true;
  for (; !iterator->Done(); iterator->Next()) {
    TokenValue value;
    if (!iterator->GetTokenValue(&value)) {
      LOG(ERROR) << "Failed to get token value.";
      continue;
    }
    // The bit is set before the edge is built, so both its value and its original value carry it.
    if (!summary.joinable) value.set_token_id(value.token_id() | token_utils::kNotJoinableBit);
    const TokenEdge edge(value, value, summary.confident, summary.score_sum + iterator->GetScore(),
                         summary.ranking_sum, *reference, static_cast<int16_t>(start),
                         static_cast<int16_t>(end));
    OfferNewTokenEdge(*decoder_, selections_, edge, summary.has_token_input, &expanded_,
                      &pending_);
  }
  return true;
}

void TokenDecoder::InputLatticeMatcherDelegate::OnEnumerateEnd() {
  // The vertex's edges go in as one batch because filters such as LeastInitialFilter compare
  // candidates with the same end vertex.
  decoder_->FilterAndAddTokenEdges(pending_);
  pending_.clear();
}

TokenDecoder::TokenDecoder(const InputLattice& input_lattice, const SeparatorManager& separators,
                           Recorder* token_path_recorder, Recorder* token_score_recorder,
                           const proto::TokenDecoderSetting& setting)
    : TokenDecoderBase(input_lattice, separators, token_path_recorder, token_score_recorder,
                       setting),
      delegate_(std::make_unique<InputLatticeMatcherDelegate>(this)) {}

TokenDecoder::~TokenDecoder() = default;

int TokenDecoder::DecodeFrom(int vertex) {
  vertex = std::max(vertex, 0);
  ResetFrom(vertex);
  if (path_matcher_ == nullptr) return vertex;
  const int count = static_cast<int>(input_lattice().vertex_size());
  // Rising order matters: OnPathMatched accepts a token from vertex 2 to 3 only if the token
  // lattice already reaches vertex 2.
  for (int i = vertex; i < count; ++i) {
    path_matcher_->Enumerate(i);
    FillCorrectionTokens(i);
  }
  return vertex;
}

void TokenDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  if (arbiter_ != nullptr) {
    arbiter_->SetTokenDictionary(dictionary);
  } else {
    arbiter_ = std::make_unique<TokenArbiter>(dictionary, separator_manager());
  }
  // The matcher is given raw pointers to the delegate and the arbiter. The arbiter object is
  // reused, and with a null dictionary it refuses every push.
  path_matcher_ =
      std::make_unique<PathMatcher>(&input_lattice(), delegate_.get(), arbiter_.get());
  set_token_dictionary(dictionary);
}

void TokenDecoder::SetTokenSelectionManager(const TokenSelectionManager* manager) {
  delegate_->set_token_selection_manager(manager);
}

TOLVA_REGISTER_CLASS(TokenDecoderBaseRegisterer, TokenDecoder, "TokenDecoder");

}  // namespace i18n_input::engine::hmm
