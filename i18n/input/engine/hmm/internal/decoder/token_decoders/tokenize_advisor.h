// Tokenize advisors: a per-vertex dynamic programme over the token lattice
// that tells whether a new token would reach its end vertex more cheaply
// than the tokens seen so far. LeastSpecialTypeTokenizeAdvisor counts, for
// every vertex, the least number of input units spent on "special" tokens
// (initials, unknown tokens) along any tokenisation from vertex 0.
//
//   LeastSpecialTypeTokenizeAdvisor advisor(&token_utils::IsInitial);
//   advisor.AdviceAddToken(id, /*start=*/0, /*end=*/3, /*weight=*/3);  // > 0: cheaper
//   advisor.AddToken(id, 0, 3, 3);
//   advisor.GetSpecialTokenCount(3);  // 3 for an initial, 0 otherwise
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKENIZE_ADVISOR_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKENIZE_ADVISOR_H_

#include <stdint.h>

#include <vector>

namespace i18n_input::engine::hmm {

class TokenizeAdvisor {
 public:
  virtual ~TokenizeAdvisor() = default;
  // Positive: the token makes its end vertex cheaper; 0: as cheap as the
  // best so far; negative: worse.
  virtual int32_t AdviceAddToken(uint64_t token_id, int16_t start, int16_t end,
                                 int32_t weight) const = 0;
  virtual bool AddToken(uint64_t token_id, int16_t start, int16_t end, int32_t weight) = 0;
  // Forgets what was learnt from the vertex on.
  virtual void ResetFrom(int16_t vertex) = 0;
};

class LeastSpecialTypeTokenizeAdvisor : public TokenizeAdvisor {
 public:
  // Marks a vertex no token has reached yet.
  static constexpr int32_t kMaxNum = 0x7FFF;
  // Given the low 32 bits of a token id: whether the token is special.
  using Predicate = bool (*)(uint32_t token_id);

  explicit LeastSpecialTypeTokenizeAdvisor(Predicate is_special)
      : is_special_(is_special), counts_(1, 0) {}

  // The least count of the vertex; vertex + 1 (every unit special) for a
  // vertex not reached.
  int32_t GetSpecialTokenCount(int vertex) const;

  int32_t AdviceAddToken(uint64_t token_id, int16_t start, int16_t end,
                         int32_t weight) const override;
  // Always true; an end vertex below 0 is ignored.
  bool AddToken(uint64_t token_id, int16_t start, int16_t end, int32_t weight) override;
  // Keeps at least vertex 0, whose count stays 0.
  void ResetFrom(int16_t vertex) override;

 private:
  // Count at `start` plus the weight when the token is special.
  int32_t CostThrough(uint64_t token_id, int16_t start, int32_t weight) const;

  Predicate is_special_;
  std::vector<int32_t> counts_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKENIZE_ADVISOR_H_
