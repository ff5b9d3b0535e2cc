// hmm::ViterbiDecoder: the engine's Viterbi search over the state lattice.
// It drives a main search over every state it is given and, optionally, a
// second search of its own size over the auto-completion states only (those
// flagged kStateExactKey | kStateConfident), whose best paths come first and
// carry flag 1.
//
//   ViterbiDecoder decoder;
//   decoder.Initialize(options, &delegate, /*auto_completion_size=*/3);
//   decoder.ResetFrom(first_changed_vertex);
//   decoder.AddState(s.start_vertex, s.end_vertex, &s);  // by increasing end vertex
//   decoder.FinishAddState(last_vertex);
//   decoder.GetBestPaths(last_vertex, &paths);  // auto-completion paths (flag 1) first
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_VITERBI_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_VITERBI_DECODER_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"

namespace i18n_input::engine::hmm {

// The flags a state needs to enter the auto-completion search.
inline constexpr uint16_t kStateAutoCompletionFlags = kStateExactKey | kStateConfident;

class ViterbiDecoder : public lib::viterbi::ViterbiDecoder<DecodingState> {
 public:
  using Base = lib::viterbi::ViterbiDecoder<DecodingState>;
  using Delegate = lib::viterbi::ViterbiDecoderDelegate<DecodingState>;
  using Options = lib::viterbi::ViterbiDecoderOptions;
  using Path = lib::viterbi::Path<DecodingState>;

  // Paths of the auto-completion search carry this flag.
  static constexpr int32_t kAutoCompletionPathFlag = 1;

  ViterbiDecoder() = default;
  ~ViterbiDecoder() override = default;

  // The main search only; drops the auto-completion search.
  void Initialize(const Options& options, Delegate* delegate) override;
  // With auto_completion_size > 0 also an auto-completion search of that
  // many paths per state, over the same delegate; 0 drops it.
  void Initialize(const Options& options, Delegate* delegate, uint32_t auto_completion_size);
  void RefreshData() override;
  void ResetFrom(int vertex) override;
  void AddState(int start, int end, const DecodingState* state) override;
  void FinishAddState(int vertex) override;
  void AppendBestPaths(int vertex, std::vector<Path>* paths) const override;
  // The main search only.
  bool HasBestPathEndAt(int vertex) const override;

  bool has_auto_completion_decoder() const { return auto_completion_ != nullptr; }

 private:
  Base main_;
  std::unique_ptr<Base> auto_completion_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_VITERBI_DECODER_H_
