/*
 * Keeps a lattice of input positions that grows by single pushes, explicit edges and bulk updates
 * laid out as a trie. A bulk update goes through builder_, which calls back into the OnBulkInput
 * methods; they shift the builder's region-relative nodes by bulk_start_ and write the edges.
 * bulk_start_ is -1 while no region is open, and any other accepted change to the lattice closes
 * the region first. ResetDecoderSetting has to come before bulk input, because vertex_limit_
 * starts at 0 and leaves no capacity.
 */
#include "i18n/input/engine/hmm/internal/decoder/input/input_decoder.h"

#include <algorithm>

#include "absl/log/log.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::lattice::kMaxVertexIndex;

// Below every real score: an alternative scoring this or less is never the
// best of its position.
constexpr float kLowestScore = -10000.0f;

}  // namespace

InputDecoder::InputDecoder() : builder_(this, /*prune=*/false, /*confident=*/false) {}

void InputDecoder::ResetDecoderSetting(const proto::DecoderSetting& setting) {
  ResetFrom(0);
  lattice_.ResetFrom(0);
  lattice_.set_max_in_edge_num(setting.input_lattice_max_in_edge_num());
  builder_.set_prune(setting.prune_leaf_nodes_on_bulk_input());
  // Vertex indices are signed 16-bit: a larger limit cannot be honoured.
  vertex_limit_ = std::min<int>(setting.max_input_length(), kMaxVertexIndex);
  bool confident = true;
  for (const proto::SubStateDecoderSetting& sub : setting.sub_state_decoder_setting()) {
    if (sub.state_decoder_type() == proto::SubStateDecoderSetting::CONFIDENT_STATE_DECODER) {
      confident = false;
    }
  }
  builder_.set_confident(confident);
}

void InputDecoder::CloseBulkRegion() {
  bulk_start_ = -1;
  builder_.Reset();
}

// A v past the end still closes the bulk region but drops no vertex: 7 on a lattice of 4 vertices
// leaves all 4.
void InputDecoder::ResetFrom(int v) {
  CloseBulkRegion();
  if (v >= 0 && static_cast<size_t>(v) < lattice_.vertex_size()) {
    lattice_.ResetFrom(static_cast<int16_t>(v));
  }
}

void InputDecoder::EndBulkInput() { CloseBulkRegion(); }

int InputDecoder::Push(const std::vector<ScoredInput>& inputs, InputType type) {
  CloseBulkRegion();
  const int s = LastVertex();
  // At the index limit s + 1 would no longer fit the 16-bit cast below, so the input is dropped
  // and the last vertex returned unchanged.
  if (s >= kMaxVertexIndex) return s;
  float best_score = kLowestScore;
  for (const ScoredInput& in : inputs) best_score = std::max(best_score, in.score);
  const ScoredInput* best = nullptr;
  for (const ScoredInput& in : inputs) {
    // The first of several equal best scores lends its text to the weaker alternatives. A score of
    // exactly -10000 fails this test yet equals best_score below, so that input is confident
    // itself but lends nothing.
    if (in.score == best_score && in.score > kLowestScore) {
      best = &in;
      break;
    }
  }
  for (const ScoredInput& in : inputs) {
    const bool confident = in.score == best_score;
    const std::string& confident_text =
        confident ? in.text : (best != nullptr ? best->text : std::string());
    lattice_.AddEdge(InputEdge(in.score, in.second_score, confident, type, in.text, confident_text,
                               static_cast<int16_t>(s), static_cast<int16_t>(s + 1)));
  }
  return LastVertex();
}

int InputDecoder::AddInputEdge(int start, int end, const ScoredInput& input, InputType type,
                               bool confident, const std::string* confident_text) {
  // An empty lattice reports 0 here, so the first edge has to be 0->1. A refused span returns
  // before the region is closed.
  const int last = LastVertex();
  if (start < 0 || start >= end || (end != last && end != last + 1) || end > kMaxVertexIndex) {
    LOG(ERROR) << "Invalid input edge start_vertex: " << start << " end_vertex: " << end
               << " largest: " << last;
    return -1;
  }
  CloseBulkRegion();
  const std::string text =
      confident ? input.text : (confident_text != nullptr ? *confident_text : std::string());
  lattice_.AddEdge(InputEdge(input.score, input.second_score, confident, type, input.text, text,
                             static_cast<int16_t>(start), static_cast<int16_t>(end)));
  return LastVertex();
}

bool InputDecoder::BulkInput(const std::vector<ScoredTokenSequence>& sequences, InputType type,
                             Range* range, int* changed_from) {
  const int last = LastVertex();
  const bool starts_region = range->begin == last && range->end == last;
  if (!starts_region && (bulk_start_ == -1 || range->begin != bulk_start_ || range->end != last)) {
    return false;
  }
  // An empty lattice still counts as one vertex, the region's start: a limit of 5 leaves room for
  // 4 more.
  const int capacity = vertex_limit_ - std::max(static_cast<int>(lattice_.vertex_size()), 1);
  // A refused update changes nothing, the open region included.
  if (!BulkInputLatticeBuilder::FitsCapacity(sequences, capacity)) return false;
  if (starts_region && range->begin != bulk_start_) {
    CloseBulkRegion();
    bulk_start_ = range->begin;
  }
  // OnBulkInputUpdateFinished sets this member while Update runs; that is how the first changed
  // vertex gets back here.
  changed_from_ = 0;
  if (!builder_.Update(sequences, type, capacity)) return false;
  *range = Range(bulk_start_, LastVertex());
  if (changed_from != nullptr) *changed_from = changed_from_;
  changed_from_ = 0;
  return true;
}

bool InputDecoder::IsValidBulkInputRange(const Range& range) const {
  const int last = LastVertex();
  if (range.begin == last && range.end == last) return true;
  return bulk_start_ != -1 && range.begin == bulk_start_ && range.end == last;
}

bool InputDecoder::Compact(const Range& range) {
  if (range.end != LastVertex()) return false;
  lattice_.Compact(static_cast<int16_t>(range.begin), static_cast<int16_t>(range.end));
  return true;
}

// Token edges score 0; the sequence's score sits on its leaf edge, so it counts once per path.
void InputDecoder::OnBulkInputEdgeAdded(const InputToken& token, InputType type, bool confident,
                                        int start, int end) {
  lattice_.AddEdge(InputEdge(0, 0, confident, type, token.text, token.text, -1, token.language,
                             static_cast<int16_t>(bulk_start_ + start),
                             static_cast<int16_t>(bulk_start_ + end)));
}

void InputDecoder::OnBulkInputResetFrom(int node) {
  const int v = bulk_start_ + node;
  if (v >= 0 && static_cast<size_t>(v) < lattice_.vertex_size()) {
    lattice_.ResetFrom(static_cast<int16_t>(v));
  }
}

void InputDecoder::OnBulkInputUpdateFinished(const std::vector<LeafNodeInfo>& leaves,
                                             int changed_from) {
  changed_from_ = bulk_start_ + changed_from;
  // Fixed before the loop, since the first added edge enlarges the lattice and all leaves must
  // meet in one vertex. With vertices 0 to 3 present, the leaves at 2 and 3 become 2->4 and 3->4.
  const int final_vertex = std::max(static_cast<int>(lattice_.vertex_size()), 1);
  for (const LeafNodeInfo& leaf : leaves) {
    lattice_.AddEdge(InputEdge(leaf.score, leaf.second_score, leaf.confident, KEY_INPUT, "", "",
                               static_cast<int16_t>(bulk_start_ + leaf.node),
                               static_cast<int16_t>(final_vertex)));
  }
}

}  // namespace i18n_input::engine::hmm
