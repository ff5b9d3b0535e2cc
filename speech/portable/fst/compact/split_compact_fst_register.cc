// Registers both split compact transducer types with OpenFst at start-up.
#include <fst/register.h>

#include "speech/portable/fst/compact/split_compact_fst.h"

namespace speech {
namespace {

const fst::FstRegisterer<Float16SplitCompactFst> kFloat16SplitCompactFstRegisterer;
const fst::FstRegisterer<UnweightedSplitCompactFst> kUnweightedSplitCompactFstRegisterer;

}  // namespace
}  // namespace speech
