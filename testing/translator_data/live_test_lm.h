// An n-gram language model for tests and benchmarks of the phrase decoder:
// built from words with the segment writer, opened in place and registered
// as a live model block, as the translation front end hands its models to
// the language-model feature.
//
//   LiveTestLm lm(3, {{"<s> x", 40}, {"x y", 50}});
//   FFOfflineLmSpec spec;
//   spec.set_lm_pointer(lm.HandleBytes());
//   float s = lm.Score({"<s>", "x"});
#ifndef TESTING_LIVE_TEST_LM_H_
#define TESTING_LIVE_TEST_LM_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nlp/common/word_id_map.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/prodlm/offline_lm_approx_map.h"

class LiveTestLm {
 public:
  // `ngrams`: words separated by single blanks ("<s>" and "</s>" are the
  // sentence start and end) with their 8-bit quantized value codes. Every
  // shorter suffix an n-gram needs must be listed too. The n-grams of
  // `damaged` are stored with the table code given there instead of their
  // value's: a model the load may refuse (loaded() false; then only that
  // may be asked). Stops the process when a model without damage does not
  // load.
  LiveTestLm(int max_order, const std::vector<std::pair<std::string, uint64_t>>& ngrams,
             const std::map<std::string, uint64_t>& damaged = {});

  bool loaded() const { return loaded_; }

  // The model's id of a word.
  uint32_t Id(const std::string& word) const;
  // The decoded score of the whole n-gram; NaN when it is not stored.
  float Score(const std::vector<std::string>& words) const;
  // The 8 bytes of the block's handle, in native order.
  std::string HandleBytes() const;
  const OfflineLMApproxMap& lm() const { return *lm_; }

 private:
  WordIdSimpleFingerprintMap ids_;
  std::vector<uint64_t> memory_;
  std::unique_ptr<OfflineLMApproxMap> lm_;
  std::unique_ptr<nlp_pomar::mobile::LiveModelBlock> block_;
  bool loaded_ = false;
};

#endif  // TESTING_LIVE_TEST_LM_H_
