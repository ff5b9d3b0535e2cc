#include "nlp/kestrin/mt/decoder.h"

#include <algorithm>
#include <limits>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_join.h"

namespace kestrin_mt {

Decoder::~Decoder() {
  final_.reset();
  stacks_.clear();
}

void Decoder::Reset(const Chart& chart, kestrin_nlp::Census* census) {
  timer_.Restart();
  final_.reset();
  chart_ = &chart;
  CHECK(0 < chart_->Backbone().size()) << "0 < chart_->Backbone().size()";
  num_words_ = static_cast<int>(chart_->Backbone().size()) - 1;
  census_ = census != nullptr ? census : &own_census_;

  HypPtr initial;
  DynPro::Reset(&initial);
  auto state = std::make_shared<BackPtr>(std::vector<bool>(num_words_, false), 0);
  const uint64_t key = StateKey(*initial);
  state->hyps.push_back(std::move(initial));
  CHECK(stacks_.empty()) << "stacks_.empty()";
  stacks_[0][std::vector<bool>(num_words_, false)][key] = std::move(state);
}

void Decoder::Decode() {
  timer_.Restart(&decode_cycle_);
  const int n = num_words_;
  std::vector<ScoreHeap> heaps(n + 1);
  for (ScoreHeap& heap : heaps) heap.push(-std::numeric_limits<float>::infinity());
  uint64_t before = 0;
  uint64_t after = 0;

  while (!stacks_.empty() && stacks_.begin()->first != n) {
    const Stacks::iterator expanded = stacks_.begin();
    const int c = expanded->first;
    int count = 0;
    CoverageMap& coverages = expanded->second;
    for (auto entry = coverages.begin(); entry != coverages.end();) {
      StateMap& states = entry->second;
      for (auto it = states.begin(); it != states.end();) {
        const TransHyp& front = *it->second->hyps.front();
        rift_.Set(entry->first, front.frontier, front.edge->span.end - 1);
        count += Expand(c, entry->first, it->second, &stacks_, &heaps);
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
      for (const FFPair& ff : ffs_) ff.ptr->Flush(&flag);
      for (const FFPair& ff : ffs_) ff.ptr->Wait(&flag);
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

  final_ = std::make_shared<BackPtr>(std::vector<bool>(), 0);
  if (!stacks_.empty() && !stacks_.begin()->second.empty()) {
    Finalize(&stacks_.begin()->second.begin()->second, final_);
  } else {
    // Every hypothesis was pruned or blocked before covering the sentence.
    LOG(WARNING) << "no hypothesis covers all " << n << " words; the sentence has no translation";
  }
  stacks_.clear();

  timer_.Get(&decode_cycle_);
  kestrin_nlp::Add("Decoder/Decode", decode_cycle_, census_);
  census_->Get<uint64_t>("Decoder/NumHypsBeforePruning").Add(before);
  census_->Get<uint64_t>("Decoder/NumHypsAfterPruning").Add(after);
}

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
  for (const BackPtr* state = final_.get(); state != nullptr && !state->hyps.empty();
       state = state->hyps.front()->backptr.get()) {
    const TransHyp& h = *state->hyps.front();
    items.emplace_back(absl::StrJoin(h.edge->trg_phrase->words, " "),
                       static_cast<int16_t>(h.edge->src_phrase->words.size()));
  }
  std::reverse(items.begin(), items.end());
  return items;
}

}  // namespace kestrin_mt
