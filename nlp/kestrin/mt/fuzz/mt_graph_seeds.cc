// Seed inputs of mt_graph_fuzzer: serialized translation graphs, sound and
// with the faults Validate must refuse.
#include <string>

#include "nlp/kestrin/mt/mt_graph.pb.h"
#include "nlp/kestrin/nlp/nlp_graph.pb.h"
#include "schemas/graph.pb.h"
#include "testing/fuzz/seed_support.h"

// Builds one sound graph and derives each faulty seed from a fresh copy of it with a single
// change, so a refusal can be traced to that change.
TOLVA_FUZZ_SEEDS(MtGraphSeeds) {
  auto seed = [](const std::string& name, const kestrin_base::GraphPB& pb) {
    // Partial serialization does not insist on required fields, which matches the partial parse at
    // the fuzzer's entry.
    tolva_fuzz::Seed("nlp/kestrin/mt", "mt_graph_fuzzer", name, pb.SerializePartialAsString());
  };
  kestrin_base::GraphPB pb;
  seed("empty", pb);

  // Two states joined by one step, with a feature name.
  for (int id = 0; id < 2; ++id) {
    kestrin_base::NodePB* node = pb.add_node();
    node->set_id(id);
    node->add_in_edge(0);
    kestrin_mt::MT_NodePB* state =
        node->MutableExtension(kestrin_nlp::nlp_node)->MutableExtension(kestrin_mt::mt_node);
    // Node 0 covers neither position and node 1 covers the first of two, in agreement with the
    // step's span from 0 to 1.
    state->add_coverage(id == 1);
    state->add_coverage(false);
  }
  kestrin_base::EdgePB* edge = pb.add_edge();
  edge->set_id(0);
  edge->add_tail(0);
  edge->set_head(1);
  kestrin_nlp::NLP_EdgePB* step = edge->MutableExtension(kestrin_nlp::nlp_edge);
  step->mutable_ff_values()->add_dense(-1.5);
  kestrin_base::HybridVectorPB_SparsePB* sparse = step->mutable_ff_values()->add_sparse();
  // The same number as the fp of the named item below.
  sparse->set_id(70001);
  sparse->set_value(0.25);
  step->set_text("x");
  step->set_score(-1.5);
  step->set_total(-1.5);
  kestrin_mt::MT_EdgePB* phrase = step->MutableExtension(kestrin_mt::mt_edge);
  phrase->mutable_src_phrase()->add_words("a");
  phrase->mutable_trg_phrase()->add_words("x");
  phrase->mutable_trg_phrase()->set_alignment_s2t(1);
  phrase->mutable_span()->set_start(0);
  phrase->mutable_span()->set_end(1);
  kestrin_mt::MT_GraphPB::Item* item = pb.MutableExtension(kestrin_mt::mt_graph)->add_item();
  item->set_fp(70001);
  item->set_name("OFFLINE_LM");
  seed("step", pb);

  kestrin_base::GraphPB fault = pb;
  fault.mutable_edge(0)->add_tail(1);
  seed("two_tails", fault);
  fault = pb;
  // The nodes are 0 and 1, so 2 is the first head past the end.
  fault.mutable_edge(0)->set_head(2);
  seed("head_out_of_range", fault);
  fault = pb;
  fault.mutable_node(1)->set_id(0);
  seed("repeated_node_id", fault);
  // The item pointer still refers to pb, not to the copy, so the append below reads an untouched
  // source and leaves 70001 and its name listed twice.
  fault = pb;
  *fault.MutableExtension(kestrin_mt::mt_graph)->add_item() = *item;
  seed("feature_named_twice", fault);
}
