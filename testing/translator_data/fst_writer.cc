/*
 * Builds OpenFst transducers in memory and returns their serialised bytes. MappingFstBytes goes
 * through FstFileBytes, while WordLoopFstBytes builds its own because it also attaches symbol
 * tables.
 */
#include "testing/translator_data/fst_writer.h"

#include <fst/symbol-table.h>
#include <fst/vector-fst.h>

#include <sstream>

namespace tolva_testing {

std::string FstFileBytes(int states, const std::vector<FstArcSpec>& arcs,
                         const std::vector<std::pair<int, float>>& finals) {
  fst::StdVectorFst f;
  // States are added first, since the start, arcs and final costs refer to them by number.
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

std::string MappingFstBytes(const std::vector<std::pair<int, int>>& pairs) {
  std::vector<FstArcSpec> arcs;
  // Both state fields are 0, which makes each arc a loop on the single state.
  for (const auto& [input, output] : pairs) arcs.push_back({0, 0, input, output, 0});
  return FstFileBytes(1, arcs, {{0, 0.0f}});
}

std::string WordLoopFstBytes(const std::vector<std::pair<std::string, float>>& words,
                             const std::vector<std::string>& no_arc_words,
                             std::optional<float> epsilon_loop_cost) {
  fst::SymbolTable symbols("words");
  // Label 0 is epsilon in OpenFst, so it is claimed before the words get theirs.
  symbols.AddSymbol("<eps>", 0);
  fst::StdVectorFst f;
  f.SetStart(f.AddState());
  f.SetFinal(0, 0.0f);
  for (const auto& [word, cost] : words) {
    // A repeated word gets its existing label back, and so a second arc with that label.
    const int64_t label = symbols.AddSymbol(word);
    f.AddArc(0, fst::StdArc(label, label, cost, 0));
  }
  // Added after the words so that theirs stay 1, 2 and so on.
  for (const std::string& word : no_arc_words) symbols.AddSymbol(word);
  if (epsilon_loop_cost.has_value()) f.AddArc(0, fst::StdArc(0, 0, *epsilon_loop_cost, 0));
  f.SetInputSymbols(&symbols);
  f.SetOutputSymbols(&symbols);
  std::ostringstream out;
  f.Write(out, fst::FstWriteOptions("tolva_testing"));
  return out.str();
}

}  // namespace tolva_testing
