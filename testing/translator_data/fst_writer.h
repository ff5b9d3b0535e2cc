// Transducer files for tests, fuzz seeds and benchmarks: OpenFst "vector"
// files with standard arcs over Unicode code points, written without naming
// an OpenFst type (fst_writer.cc is built as C++17).
//
//   // One state that maps c to b and accepts: the file's bytes.
//   std::string bytes = tolva_testing::MappingFstBytes({{'c', 'b'}});
#ifndef TESTING_FST_WRITER_H_
#define TESTING_FST_WRITER_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolva_testing {

struct FstArcSpec {
  int from, to;
  int input, output;  // code points; 0 is epsilon
  float cost;
};

// States 0 to states-1, start 0 (none when states is 0), the given arcs and
// final states with their costs.
std::string FstFileBytes(int states, const std::vector<FstArcSpec>& arcs,
                         const std::vector<std::pair<int, float>>& finals);
// One final state that loops on each (input, output) pair at no cost.
std::string MappingFstBytes(const std::vector<std::pair<int, int>>& pairs);

// A unigram language model over named symbols: one final state that loops on
// each (word, cost) as input and output. The symbol table of both sides is
// "<eps>" (0), the words (1, 2, ...), then `no_arc_words`, which have labels
// but no arc. With `epsilon_loop_cost` the state also loops on epsilon at
// that cost.
std::string WordLoopFstBytes(const std::vector<std::pair<std::string, float>>& words,
                             const std::vector<std::string>& no_arc_words = {},
                             std::optional<float> epsilon_loop_cost = std::nullopt);

}  // namespace tolva_testing

#endif  // TESTING_FST_WRITER_H_
