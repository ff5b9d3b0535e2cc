// N-best extraction from one lattice: the lattice's own best-first search
// over path suffixes against the lazy k-best search of its hypergraph.
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "nlp/kestrin/nlp/nlp_graph.h"
#include "nlp/kestrin/nlp/nlp_hypergraph.h"

namespace kestrin_nlp {
namespace {

constexpr int kNodes = 30;
constexpr int kEdgesPerNode = 4;

// Node i has four edges to i + 1 (fewer near the end when jumps would pass
// the last node: those go to the last), words from a small vocabulary so
// that texts repeat, random scores.
void BuildLattice(NLP_Graph* lattice) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> score(-2.0, 0.0);
  std::vector<NLP_Graph::Node*> nodes;
  for (int i = 0; i < kNodes; ++i) nodes.push_back(lattice->NewNode(NLP_Node()));
  for (int i = 0; i + 1 < kNodes; ++i) {
    for (int j = 0; j < kEdgesPerNode; ++j) {
      NLP_Edge edge;
      edge.text = "w" + std::to_string(rng() % 6);
      edge.features = kestrin_base::HybridVector(1, 0);
      (*edge.features.mutable_dense())[0] = score(rng);
      const int head = std::min(i + 1 + (j == 3 ? 1 : 0), kNodes - 1);
      lattice->NewEdge(nodes[i], nodes[head], edge);
    }
  }
  kestrin_base::HybridVector weights(1, 0);
  (*weights.mutable_dense())[0] = 1.0;
  lattice->Rescore(weights);
}

void BM_LatticeNBest(benchmark::State& state) {
  NLP_Graph lattice;
  BuildLattice(&lattice);
  std::vector<NBestHyp> out;
  for (auto _ : state) {
    lattice.NBest(100, true, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["found"] = out.size();
}
BENCHMARK(BM_LatticeNBest);

void BM_HypergraphNBest(benchmark::State& state) {
  NLP_Graph lattice;
  BuildLattice(&lattice);
  NLP_Hypergraph forest;
  forest.Convert(lattice);
  std::vector<NBestHyp> out;
  for (auto _ : state) {
    forest.NBest(100, true, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["found"] = out.size();
}
BENCHMARK(BM_HypergraphNBest);

}  // namespace
}  // namespace kestrin_nlp
