// The FST decoder's log lines, written from a source that can include our
// logging (fst_decoder.cc includes OpenFst's, which clashes with it).
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_FST_DECODER_LOG_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_FST_DECODER_LOG_H_

#include <cstdint>

namespace translit {
namespace api {
namespace internal {

// "Loaded FST #<index> with <states> states (inverted: <1 or 0>)."
void LogLoadedFst(int index, int64_t states, bool inverted);

}  // namespace internal
}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_FST_DECODER_LOG_H_
