// The two split compact transducer types over the standard arc: OpenFst's
// CompactFst over a SplitCompactor (split_compactor.h) with float16 weights
// or with no weights. Both are registered with OpenFst's FST registry (link
// speech_portable_fst_compact_split_compact_fst_register), so that
// fst::Fst<fst::StdArc>::Read and fst::Convert create them by type string.
//
//   std::unique_ptr<fst::StdFst> model(fst::StdFst::Read(in, fst::FstReadOptions("model.fst")));
//   model->Type();   // "split_compactor_standard_flt16_weight_comp_tropical"
//   speech::Float16SplitCompactFst compact(vector_fst);
//
// This header is C++17 (OpenFst 1.7.9's compact-fst.h is) and free of our
// logging macros.
#ifndef TOLVA_SPEECH_PORTABLE_FST_COMPACT_SPLIT_COMPACT_FST_H_
#define TOLVA_SPEECH_PORTABLE_FST_COMPACT_SPLIT_COMPACT_FST_H_

#include <fst/arc.h>
#include <fst/compact-fst.h>
#include <fst/float-weight.h>

#include "speech/portable/fst/compact/split_compactor.h"
#include "speech/portable/fst/compact/weight_compactors.h"

namespace speech {

using Float16SplitCompactor =
    SplitCompactor<fst::StdArc, Float16WeightCompactor<fst::TropicalWeight>>;
using UnweightedSplitCompactor =
    SplitCompactor<fst::StdArc, UnweightedWeightCompactor<fst::TropicalWeight>>;

// "split_compactor_standard_flt16_weight_comp_tropical"
using Float16SplitCompactFst = fst::CompactFst<fst::StdArc, Float16SplitCompactor>;
// "split_compactor_standard_unweight_comp_tropical"
using UnweightedSplitCompactFst = fst::CompactFst<fst::StdArc, UnweightedSplitCompactor>;

}  // namespace speech

#endif  // TOLVA_SPEECH_PORTABLE_FST_COMPACT_SPLIT_COMPACT_FST_H_
