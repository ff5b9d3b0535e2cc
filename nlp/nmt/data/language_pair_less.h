// Orders language pairs by source code, then target code, bytewise.
//
//   std::sort(pairs.begin(), pairs.end(), nlp::nmt::data::LanguagePairLess());
#ifndef TOLVA_NLP_NMT_DATA_LANGUAGE_PAIR_LESS_H_
#define TOLVA_NLP_NMT_DATA_LANGUAGE_PAIR_LESS_H_

#include "nlp/nmt/data/language_pair.pb.h"

namespace nlp {
namespace nmt {
namespace data {

struct LanguagePairLess {
  bool operator()(const LanguagePair& a, const LanguagePair& b) const {
    if (a.source_language() != b.source_language()) {
      return a.source_language() < b.source_language();
    }
    return a.target_language() < b.target_language();
  }
};

}  // namespace data
}  // namespace nmt
}  // namespace nlp

#endif  // TOLVA_NLP_NMT_DATA_LANGUAGE_PAIR_LESS_H_
