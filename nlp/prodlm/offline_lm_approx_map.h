// OfflineLMApproxMap: the phrase-based decoder's target n-gram language
// model, opened in place over a block of package bytes: a small header
// ("SANDOM00", subtype code, metadata, order), then a structured approximate
// map whose keys are word-id n-grams and whose values are quantized scores,
// one quantizer per order.
//
//   bool ok = false;
//   uint64_t used = 0;
//   OfflineLMApproxMap lm(data, size, /*padding_factor=*/8, &ok, &used);
//   int order;
//   float score;
//   if (ok && lm.LookupWithBackoff(ids, n, &order, &score)) ...
//
// A block the store cannot read is reported (with the text of the failed
// check) and answered with ok false; package bytes never end the process.
// Every entry is checked as it loads: a key a look-up finds always has a
// value, and the value a score of its order.
// The block must outlive the store and stay unchanged: the map's tables
// point into it. After construction the store is immutable and its
// look-ups may run in many threads at once.
#ifndef TOLVA_NLP_PRODLM_OFFLINE_LM_APPROX_MAP_H_
#define TOLVA_NLP_PRODLM_OFFLINE_LM_APPROX_MAP_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nlp/approx_map/public/input_reader.h"
#include "nlp/approx_map/structured_map.h"
#include "nlp/common/quantizer.h"
#include "nlp/prodlm/prodlm_metadata.pb.h"

// "SANDOM00" as a little-endian word.
inline constexpr uint64_t kApproxMapLMFileCode = 0x30304D4F444E4153ull;
inline constexpr uint64_t kDefaultSubTypeCode = 0x0000000100000000ull;

class OfflineLMApproxMap {
 public:
  // `*loaded` tells whether the data were accepted and `*bytes_loaded` how
  // many bytes from the block's start the load consumed. padding_factor > 0.
  OfflineLMApproxMap(void* data, uint64_t size, int padding_factor, bool* loaded,
                     uint64_t* bytes_loaded);
  OfflineLMApproxMap(const OfflineLMApproxMap&) = delete;
  OfflineLMApproxMap& operator=(const OfflineLMApproxMap&) = delete;
  ~OfflineLMApproxMap();

  // Reads the segment; false (reported) on any fault.
  bool Load(nlp::approx_map::InputReader* reader, int padding_factor);

  // The stored value of the whole n-gram of n ids (text order).
  bool Lookup(const uint32_t* ids, int n, uint64_t* value) const;
  // The value of the longest stored affix and its length in *order; false
  // with *order 0 when not even one word is stored, false with *order
  // untouched when n is 0 or above the model's order.
  bool LookupWithBackoff(const uint32_t* ids, int n, int* order, uint64_t* value) const;
  // The same, decoded into a score by the quantizer of the found length.
  bool Lookup(const uint32_t* ids, int n, float* score) const;
  bool LookupWithBackoff(const uint32_t* ids, int n, int* order, float* score) const;

  // The function that turns words into the model's ids; empty when the
  // model names none or its description does not parse (reported).
  std::string GetVocabFingerprintingName() const;
  const ProdLMMetaData& metadata() const { return metadata_; }

 private:
  // Whether every value the map stores for an order is a code of that
  // order's quantizer; reports the first order that has one past them.
  bool ValuesHaveScores() const;

  ProdLMMetaData metadata_;
  uint32_t max_order_ = 0;
  std::unique_ptr<nlp::StructuredMap> map_;
  std::vector<std::unique_ptr<EqualSizeBinQuantizer>> quantizers_;
  // Look-ups answer only after a whole load: a failed one may leave a map
  // without its quantizers.
  bool loaded_ = false;
};

#endif  // TOLVA_NLP_PRODLM_OFFLINE_LM_APPROX_MAP_H_
