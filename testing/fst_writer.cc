/*
 * Builds OpenFst vector transducers in memory and returns their serialized bytes; the mapping form
 * goes through the general one.
 */
#include "testing/fst_writer.h"

#include <fst/vector-fst.h>

#include <sstream>

namespace tolva_testing {

std::string FstFileBytes(int states, const std::vector<FstArcSpec>& arcs,
                         const std::vector<std::pair<int, float>>& finals) {
  fst::StdVectorFst f;
  // States are numbered from 0 as added, so arcs and finals must name states below `states`.
  for (int s = 0; s < states; ++s) f.AddState();
  if (states > 0) f.SetStart(0);
  for (const FstArcSpec& a : arcs) {
    f.AddArc(a.from, fst::StdArc(a.input, a.output, a.cost, a.to));
  }
  for (const auto& [state, cost] : finals) f.SetFinal(state, cost);
  std::ostringstream out;
  f.Write(out, fst::FstWriteOptions("tolva_testing"));
  return out.str();
}

// One state, start and final at once, carries a self-loop per pair.
std::string MappingFstBytes(const std::vector<std::pair<int, int>>& pairs) {
  std::vector<FstArcSpec> arcs;
  for (const auto& [input, output] : pairs) arcs.push_back({0, 0, input, output, 0});
  return FstFileBytes(1, arcs, {{0, 0.0f}});
}

}  // namespace tolva_testing
