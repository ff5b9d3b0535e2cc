/*
 * Keeps two searches in step by forwarding resets, finishes and refreshes to both while
 * auto_completion_ is non-null; that pointer, set or dropped by Initialize, is the one switch
 * between one search and two. States are filtered on the way in and paths are flagged on the way
 * out, so neither search knows of the other.
 */
#include "i18n/input/engine/hmm/internal/decoder/viterbi/viterbi_decoder.h"

namespace i18n_input::engine::hmm {

void ViterbiDecoder::Initialize(const Options& options, Delegate* delegate) {
  main_.Initialize(options, delegate);
  auto_completion_.reset();
}

void ViterbiDecoder::Initialize(const Options& options, Delegate* delegate,
                                uint32_t auto_completion_size) {
  main_.Initialize(options, delegate);
  if (auto_completion_size == 0) {
    auto_completion_.reset();
    return;
  }
  // An existing second search is initialized again in place, not replaced.
  if (auto_completion_ == nullptr) auto_completion_ = std::make_unique<Base>();
  // A copy, so the new nbest applies to the second search and main_ keeps the caller's.
  Options auto_options = options;
  auto_options.nbest = auto_completion_size;
  auto_completion_->Initialize(auto_options, delegate);
}

void ViterbiDecoder::RefreshData() {
  if (auto_completion_ != nullptr) auto_completion_->RefreshData();
  main_.RefreshData();
}

void ViterbiDecoder::ResetFrom(int vertex) {
  if (auto_completion_ != nullptr) auto_completion_->ResetFrom(vertex);
  main_.ResetFrom(vertex);
}

void ViterbiDecoder::AddState(int start, int end, const DecodingState* state) {
  main_.AddState(start, end, state);
  // Comparing with the whole mask demands both bits; a state with kStateExactKey alone stays in
  // the main search.
  if (auto_completion_ != nullptr &&
      (state->flags & kStateAutoCompletionFlags) == kStateAutoCompletionFlags) {
    auto_completion_->AddState(start, end, state);
  }
}

void ViterbiDecoder::FinishAddState(int vertex) {
  main_.FinishAddState(vertex);
  if (auto_completion_ != nullptr) auto_completion_->FinishAddState(vertex);
}

void ViterbiDecoder::AppendBestPaths(int vertex, std::vector<Path>* paths) const {
  if (auto_completion_ != nullptr) {
    const size_t first = paths->size();
    auto_completion_->AppendBestPaths(vertex, paths);
    // Only the paths appended here: those the caller brought keep their flag.
    for (size_t i = first; i < paths->size(); ++i) (*paths)[i].flag = kAutoCompletionPathFlag;
  }
  // Comes after the marking loop, so main paths are not flagged by it.
  main_.AppendBestPaths(vertex, paths);
}

bool ViterbiDecoder::HasBestPathEndAt(int vertex) const { return main_.HasBestPathEndAt(vertex); }

}  // namespace i18n_input::engine::hmm
