/*
 * Searches a chart for a translation with stacks of hypotheses and reads the result back as text,
 * spans or a graph. Reset seeds stack 0 with one hypothesis that covers nothing; Decode takes the
 * stack with the fewest covered words, expands its states into later stacks, prunes those, and
 * gathers the full covers into final_. Hypotheses refer to predecessor states through shared back
 * pointers, so what final_ reaches outlives the stacks. The traceback methods walk these pointers
 * and need a Decode first; Decode empties the stacks, so the next sentence needs its own Reset.
 */
#include "nlp/kestrin/mt/decoder.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "nlp/common/hash.h"

namespace kestrin_mt {

Decoder::~Decoder() {
  // Runs before the members are destroyed, so these references are dropped while the other members
  // still exist.
  final_.reset();
  stacks_.clear();
}

void Decoder::Reset(const Chart& chart, kestrin_nlp::Census* census) {
  timer_.Restart();
  final_.reset();
  chart_ = &chart;
  // A chart whose Reset failed has no nodes and stops the process here; an empty sentence has one
  // node and gives num_words_ 0.
  CHECK(0 < chart_->Backbone().size()) << "0 < chart_->Backbone().size()";
  num_words_ = static_cast<int>(chart_->Backbone().size()) - 1;
  census_ = census != nullptr ? census : &own_census_;

  HypPtr initial;
  DynPro::Reset(&initial);
  CHECK(stacks_.empty()) << "stacks_.empty()";
  // Without a cover of every word no hypothesis can complete: nothing to
  // search.
  if (!CoversEveryWord()) return;
  auto state = std::make_shared<BackPtr>(std::vector<bool>(num_words_, false), 0);
  // Taken before the push moves `initial` away.
  const uint64_t key = StateKey(*initial);
  state->hyps.push_back(std::move(initial));
  stacks_[0][std::vector<bool>(num_words_, false)][key] = std::move(state);
}

absl::Status Decoder::Decode() {
  timer_.Restart(&decode_cycle_);
  const int n = num_words_;
  std::vector<ScoreHeap> heaps(n + 1);
  // No heap starts empty, and any finite score ranks above this entry.
  for (ScoreHeap& heap : heaps) heap.push(-std::numeric_limits<float>::infinity());
  uint64_t before = 0;
  uint64_t after = 0;

  // Stacks are keyed by the number of covered words. With n = 0 the seeded stack is already the
  // last one, and the loop is skipped.
  while (!stacks_.empty() && stacks_.begin()->first != n && sentence_status_.ok()) {
    const Stacks::iterator expanded = stacks_.begin();
    const int c = expanded->first;
    int count = 0;
    CoverageMap& coverages = expanded->second;
    for (auto entry = coverages.begin(); entry != coverages.end();) {
      StateMap& states = entry->second;
      for (auto it = states.begin(); it != states.end();) {
        const TransHyp& front = *it->second->hyps.front();
        // The span's end is exclusive: an edge over (1, 3) last covered word 2. Rift keeps a
        // pointer to the coverage, here the map's key, so the entry is erased only after its
        // states are expanded.
        rift_.Set(entry->first, front.frontier, front.edge->span.end - 1);
        count += Expand(c, entry->first, it->second, &stacks_, &heaps);
        // Successors hold the state through their back pointers; one that nothing else holds is
        // freed here.
        it = states.erase(it);
      }
      entry = coverages.erase(entry);
    }

    bool flag = false;
    int after_pass = count;
    const Stacks::iterator next = std::next(expanded);
    if (config_->search_mode() >= 3) {
      if (next != stacks_.end()) after_pass = count - PruneCube(next, &heaps, &flag);
    } else {
      // All functions are flushed before the first wait, so none is waited for while another has
      // yet to be flushed.
      for (const FFPair& ff : ffs_) ff.ptr->Flush(&flag);
      for (const FFPair& ff : ffs_) ff.ptr->Wait(&flag);
      // A phrase of k words leads from stack c to stack c + k, so later stacks are pruned again on
      // each pass. A pass can thus drop hypotheses an earlier one counted; only the totals
      // `before` and `after` compare.
      for (Stacks::iterator target = next; target != stacks_.end(); ++target) {
        float best = -std::numeric_limits<float>::infinity();
        DynPro::Expand(expanded, target, &best);
        for (auto& [coverage, states] : target->second) after_pass -= PruneCoverage(best, &states);
        after_pass -= PruneCardinality(next, target);
      }
    }
    if (config_->release_stacks()) Release(expanded);
    if (flag) Exception(next, stacks_.end());
    before += count;
    after += after_pass;
    stacks_.erase(expanded);
  }

  // Holds no hypotheses unless Finalize adds them; the traceback loops stop at such an empty
  // state.
  final_ = std::make_shared<BackPtr>(std::vector<bool>(), 0);
  if (!sentence_status_.ok()) {
    LOG(WARNING) << "the sentence's data fails the search: " << sentence_status_;
  } else if (!stacks_.empty() && !stacks_.begin()->second.empty()) {
    // Only one coverage has all n words set, so the first entry of this stack is the only one.
    Finalize(&stacks_.begin()->second.begin()->second, final_);
    // The last look-ups may fail as well.
    if (!sentence_status_.ok()) final_->hyps.clear();
  } else {
    // Every hypothesis was pruned or blocked before covering the sentence.
    LOG(WARNING) << "no hypothesis covers all " << n << " words; the sentence has no translation";
  }
  stacks_.clear();

  timer_.Get(&decode_cycle_);
  kestrin_nlp::Add("Decoder/Decode", decode_cycle_, census_);
  census_->Get<uint64_t>("Decoder/NumHypsBeforePruning").Add(before);
  census_->Get<uint64_t>("Decoder/NumHypsAfterPruning").Add(after);
  // A sentence that merely has no translation still returns OK; its traceback is empty.
  return sentence_status_;
}

// Hands each feature function pointers to the states of the hypotheses and of their predecessors.
// The functions' states lie one after another in the order of ffs_, so the pointers move on by
// num_states: after a function with 2 states the next one sees offset 2.
void Decoder::Exception(Stacks::iterator first, Stacks::iterator last) {
  std::vector<uint64_t*> pointers;
  for (Stacks::iterator stack = first; stack != last; ++stack) {
    for (auto& [coverage, states] : stack->second) {
      for (auto& [key, state] : states) {
        for (const HypPtr& h : state->hyps) {
          pointers.push_back(h->GetStates(value_size_));
          pointers.push_back(h->backptr->hyps.front()->GetStates(value_size_));
        }
      }
    }
  }
  for (const FFPair& ff : ffs_) {
    ff.ptr->Exception(&pointers, census_);
    if (ff.num_states > 0) {
      for (uint64_t*& p : pointers) p += ff.num_states;
    }
  }
}

void Decoder::Release(Stacks::iterator stack) const {
  for (auto& [coverage, states] : stack->second) {
    for (auto& [key, state] : states) {
      for (HypPtr& h : state->hyps) {
        HypPtr bare = TransHyp::Make(value_size_, 0);
        bare->score = h->score;
        bare->edge = h->edge;
        bare->backptr = h->backptr;
        bare->frontier = h->frontier;
        h = std::move(bare);
      }
    }
  }
}

std::vector<Decoder::TracebackItem> Decoder::Traceback() const {
  CHECK(config_ != nullptr && config_->single_best_decoding_only())
      << "config_->single_best_decoding_only()";
  std::vector<TracebackItem> items;
  // Follows the front hypothesis of each state from the sentence end back, hence the reversal
  // below. A null or empty final_ gives no items.
  for (const BackPtr* state = final_.get(); state != nullptr && !state->hyps.empty();
       state = state->hyps.front()->backptr.get()) {
    const TransHyp& h = *state->hyps.front();
    items.emplace_back(absl::StrJoin(h.edge->trg_phrase->words, " "),
                       static_cast<int16_t>(h.edge->src_phrase->words.size()));
  }
  std::reverse(items.begin(), items.end());
  return items;
}

std::vector<Span> Decoder::TracebackSpans() const {
  CHECK(config_ != nullptr && config_->single_best_decoding_only())
      << "config_->single_best_decoding_only()";
  std::vector<Span> spans;
  // The same chain as in the text traceback, so span i belongs to item i.
  for (const BackPtr* state = final_.get(); state != nullptr && !state->hyps.empty();
       state = state->hyps.front()->backptr.get()) {
    spans.push_back(state->hyps.front()->edge->span);
  }
  std::reverse(spans.begin(), spans.end());
  return spans;
}

// Visits states breadth first from final_ toward the start. Each state becomes one node, however
// many hypotheses lead to it, and the null predecessor becomes the single start node, which is not
// queued.
void Decoder::Traceback(MT_Graph* graph) const {
  graph->Clear();
  graph->mutable_ff_map()->clear();
  // The name of each value, in value order.
  std::vector<std::pair<uint64_t, std::string>> names;
  std::vector<float> weights;
  for (const FFPair& ff : ffs_) {
    for (int i = 0; i < ff.value_size; ++i) {
      std::string name = ff.ptr->GetFFName();
      // A function named "LM" with three values yields "LM", "LM/1" and "LM/2".
      if (i > 0) absl::StrAppend(&name, "/", i);
      names.emplace_back(kestrin_base::Thumbprint(name), std::move(name));
      weights.push_back(ff.weights[i]);
    }
  }
  if (final_ == nullptr) return;

  std::map<const BackPtr*, MT_Graph::Node*> node_of;
  node_of[final_.get()] = graph->NewNode(MT_Node());
  std::deque<BackPtrPtr> queue = {final_};
  const size_t max_arcs = static_cast<size_t>(std::max(0, config_->max_traceback_arcs()));
  while (!queue.empty()) {
    const BackPtrPtr state = std::move(queue.front());
    queue.pop_front();
    std::vector<HypPtr>& hyps = state->hyps;
    // Keeps the highest-scoring hypotheses in no particular order. The state itself is cut, so
    // later tracebacks of this sentence see the cut too; a limit of 0 or less keeps none.
    if (hyps.size() > max_arcs) {
      std::nth_element(hyps.begin(), hyps.begin() + max_arcs, hyps.end(),
                       [](const HypPtr& a, const HypPtr& b) { return a->score > b->score; });
      hyps.resize(max_arcs);
    }
    MT_Graph::Node* head = node_of[state.get()];
    for (const HypPtr& h : hyps) {
      const BackPtrPtr& prev = h->backptr;
      auto [tail, created] = node_of.emplace(prev.get(), nullptr);
      if (created) {
        MT_Node node;
        if (prev != nullptr) {
          node.coverage = prev->coverage;
          queue.push_back(prev);
        }
        tail->second = graph->NewNode(node);
      }
      MT_Edge edge;
      const float* values = h->GetValues();
      for (size_t v = 0; v < names.size(); ++v) {
        edge.features.PushBackSparse({names[v].first, static_cast<double>(values[v])});
        edge.score += static_cast<double>(weights[v] * values[v]);
      }
      edge.total = static_cast<double>(h->score);
      edge.src_phrase = *h->edge->src_phrase;
      edge.trg_phrase = *h->edge->trg_phrase;
      // The copied phrase keeps just its dense features: the vector is replaced, then the dense
      // part is copied in.
      edge.trg_phrase.ffs = kestrin_base::HybridVector(0, 0);
      *edge.trg_phrase.ffs.mutable_dense() = h->edge->trg_phrase->ffs.dense();
      edge.text = absl::StrJoin(h->edge->trg_phrase->words, " ");
      edge.start = h->edge->span.begin;
      edge.end = h->edge->span.end;
      edge.chart_edge = h->edge;
      graph->NewEdge(tail->second, head, edge);
    }
  }
  for (auto& [key, name] : names) graph->mutable_ff_map()->emplace(key, name);
}

}  // namespace kestrin_mt
