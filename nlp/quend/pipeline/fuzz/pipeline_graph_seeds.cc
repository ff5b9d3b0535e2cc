// Seed inputs of pipeline_graph_fuzzer: a graph with every composer, a
// cycle, conditions chosen at load time, a FOREACH node of the wrong size,
// an empty graph and bytes cut short.
#include <string>
#include <vector>

#include "nlp/quend/pipeline/pipeline.pb.h"
#include "testing/fuzz/seed_support.h"

namespace {

// Appends one definition; every entry of `names` becomes an alias for the same composer and
// function list.
void AddGraphSeedNode(nlp_quend::pipeline::ExecGraphDef* graph,
                      const std::vector<std::string>& names,
                      const std::vector<std::string>& functions,
                      nlp_quend::pipeline::FunctionDef::Composer composer) {
  nlp_quend::pipeline::FunctionDef* def = graph->add_function_defs();
  for (const std::string& name : names) def->add_name(name);
  for (const std::string& function : functions) def->add_functions(function);
  def->set_composer(composer);
}

}  // namespace

TOLVA_FUZZ_SEEDS(PipelineGraphSeeds) {
  using nlp_quend::pipeline::FunctionDef;
  nlp_quend::pipeline::ExecGraphDef all;
  // UNSPECIFIED exercises the mapping to PIPE in SetGraphDef, and the two names check that one
  // definition yields two nodes.
  AddGraphSeedNode(&all, {"default", "und"}, {"hi", "each"}, FunctionDef::UNSPECIFIED);
  AddGraphSeedNode(&all, {"hi"}, {"drop", "upper", "split"}, FunctionDef::CASCADE);
  AddGraphSeedNode(&all, {"each"}, {"split", "upper", "sw"}, FunctionDef::FOREACH);
  AddGraphSeedNode(&all, {"sw"}, {"yes", "upper", "fail"}, FunctionDef::SWITCH);
  // "no" selects the third function, so Build returns the tree of "hi" and doesn't build "fail".
  // No other node lists "load"; the fuzzer reaches it because it tries defined names as roots.
  AddGraphSeedNode(&all, {"load"}, {"no", "fail", "hi"}, FunctionDef::SWITCH_AT_LOAD);

  nlp_quend::pipeline::ExecGraphDef cycle;
  AddGraphSeedNode(&cycle, {"a"}, {"b", "upper"}, FunctionDef::PIPE);
  // Building "a" builds "b", whose two uses of "a" are both on the path and get left out. "b" is
  // then composed without children, and "a" goes on to "upper"; ToString answers NotFound instead.
  AddGraphSeedNode(&cycle, {"b"}, {"a", "a"}, FunctionDef::PIPE);

  nlp_quend::pipeline::ExecGraphDef odd;
  AddGraphSeedNode(&odd, {"short"}, {"split", "upper"}, FunctionDef::FOREACH);
  // Build applies the condition to a message without items and requires exactly one item back,
  // which a function that only rewrites strings has nothing to make from.
  AddGraphSeedNode(&odd, {"silent"}, {"upper", "split", "drop"}, FunctionDef::SWITCH_AT_LOAD);
  // Build has no case for this number, so it ends in the default branch of its switch with
  // NotFound, after the child has been built.
  AddGraphSeedNode(&odd, {"unknown"}, {"upper"}, static_cast<FunctionDef::Composer>(9));

  // Kept in a variable because the truncated seed is the first half of these same bytes.
  const std::string all_bytes = tolva_fuzz::DeterministicBytes(all);
  const struct {
    const char* name;
    std::string bytes;
  } kSeeds[] = {
      {"all_composers", all_bytes},
      {"cycle", tolva_fuzz::DeterministicBytes(cycle)},
      {"odd_nodes", tolva_fuzz::DeterministicBytes(odd)},
      {"empty", ""},
      {"truncated", all_bytes.substr(0, all_bytes.size() / 2)},
  };
  for (const auto& seed : kSeeds) {
    tolva_fuzz::Seed("nlp/quend/pipeline", "pipeline_graph_fuzzer", seed.name, seed.bytes);
  }
}
