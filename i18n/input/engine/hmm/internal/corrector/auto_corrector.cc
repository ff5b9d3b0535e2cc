/*
 * Runs a dictionary search over a lattice of corrected input and adds what it finds to the token
 * lattice. FillCorrectionTokens drives one input vertex at a time, in rising order: the model
 * appends correction vertices, their edges are fed to the dictionary's iterator, and each hit is
 * scored by laying its path back onto the input lattice. Correction vertices are numbered apart
 * from input vertices, so indices pass through vertex_map_ when they change sides. The map, the
 * correction lattice, the iterator and the path cache describe one state and are cut back together
 * by ResetFrom.
 */
#include "i18n/input/engine/hmm/internal/corrector/auto_corrector.h"

#include <stdint.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {
namespace {

// The correction types (bits 1-5 of a search path's property) land in token
// id bits 32-36.
constexpr uint64_t kCorrectionPropertyMask = 0x3E;
// The shift is 31 because the types begin at bit 1: 0x2 lands in bit 32. The mask drops bit 0,
// which would fall into bit 31 of the dictionary's own id.
constexpr int kCorrectionPropertyShift = 31;

}  // namespace

absl::StatusOr<std::unique_ptr<AutoCorrector>> AutoCorrector::Create(
    const InputLattice& input_lattice, const SeparatorManager& separators,
    const TokenDictionaryInterface* dictionary, InputPaths* input_paths,
    TokenLattice* token_lattice, absl::string_view model_name,
    const proto::CorrectionModelSetting& model_setting, int32_t max_edit_distance,
    bool least_edit_distance) {
  absl::StatusOr<std::unique_ptr<CorrectionModelInterface>> model =
      CorrectionModelInterfaceRegisterer::CreateByName(model_name, model_setting);
  if (!model.ok()) return model.status();
  return std::make_unique<AutoCorrector>(input_lattice, separators, dictionary, input_paths,
                                         token_lattice, std::move(*model), max_edit_distance,
                                         least_edit_distance);
}

AutoCorrector::AutoCorrector(const InputLattice& input_lattice, const SeparatorManager& separators,
                             const TokenDictionaryInterface* dictionary, InputPaths* input_paths,
                             TokenLattice* token_lattice,
                             std::unique_ptr<CorrectionModelInterface> model,
                             int32_t max_edit_distance, bool least_edit_distance)
    : input_lattice_(input_lattice),
      input_paths_(input_paths),
      token_lattice_(token_lattice),
      separators_(separators),
      max_edit_distance_(max_edit_distance),
      least_edit_distance_(least_edit_distance),
      correction_lattice_(1),
      least_distances_(1, 0),
      model_(std::move(model)) {
  SetTokenDictionary(dictionary);
}

AutoCorrector::~AutoCorrector() = default;

// Weights are negated edit distances, so with a maximum of 1 a path at -1 stays and one at -2 is
// cut.
bool AutoCorrector::CanPrune(int /*start_vertex*/, int /*end_vertex*/, float weight) const {
  return weight < -static_cast<float>(max_edit_distance_);
}

void AutoCorrector::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  iterator_.reset();
  path_cache_.reset();
  // A new search knows no correction edge: correct again from the start.
  vertex_map_ = VertexMap();
  InternalInitialize();
  dictionary_ = dictionary;
  if (dictionary == nullptr) return;
  iterator_.reset(dictionary->GetBFSIterator());
  if (iterator_ != nullptr) iterator_->SetPruner(this);
}

void AutoCorrector::SetLanguageModel(LanguageModelReaderBase* model) {
  language_model_ = model;
  if (model_ != nullptr) model_->SetLanguageModel(model);
}

void AutoCorrector::InternalInitialize() {
  correction_lattice_.resize(1);
  least_distances_.resize(1, 0);
}

void AutoCorrector::ResetFrom(int vertex) {
  vertex = std::max(vertex, 0);
  // The map is cut first, as its new length tells how far the correction lattice must shrink.
  vertex_map_.ResetFromSourceVertex(vertex);
  // The correction vertices still mapped are those of the input vertices
  // before `vertex`: every later one goes, mapped or not.
  ResetFromCorrectionLatticeVertex(static_cast<int>(vertex_map_.correction_to_source.size()));
  // Least distances are kept per input vertex.
  const size_t keep = static_cast<size_t>(std::max(vertex, 1));
  // Only ever shrinks: entries added here would read as distance 0, the same as an exact match.
  if (least_distances_.size() > keep) least_distances_.resize(keep);
}

void AutoCorrector::ResetFromCorrectionLatticeVertex(int correction_vertex) {
  correction_vertex = std::max(correction_vertex, 1);
  if (iterator_ != nullptr) {
    iterator_->ResetFrom(correction_vertex);
    path_cache_.reset();
  }
  if (correction_lattice_.size() > static_cast<size_t>(correction_vertex)) {
    correction_lattice_.resize(correction_vertex);
  }
}

// Vertices below `vertex` should already be filled, as paths run on from their edges. Calling it
// again for the same vertex first drops its correction state, but not the tokens it added earlier;
// those are the caller's to remove.
void AutoCorrector::FillCorrectionTokens(int vertex) {
  if (model_ == nullptr || max_edit_distance_ == 0 || iterator_ == nullptr || vertex <= 0 ||
      vertex > input_lattice_.last_vertex()) {
    return;
  }
  ResetFrom(vertex);
  const int first = static_cast<int>(correction_lattice_.size());
  model_->CorrectInputVertex(input_lattice_, separators_, vertex_map_, vertex,
                             &correction_lattice_);
  if (static_cast<int>(correction_lattice_.size()) <= first) return;
  const int last = static_cast<int>(correction_lattice_.size()) - 1;
  // The model may append several vertices. Only the last one stands for the input vertex; those
  // before it have no counterpart, as in the map 0, 1, -1, 2.
  VertexMap::ResizeAndSet(&vertex_map_.source_to_correction, vertex, last);
  VertexMap::ResizeAndSet(&vertex_map_.correction_to_source, last, vertex);

  // Correction edges do not reach back over the last separator.
  int boundary = 0;
  // The scan starts one vertex back, so a separator at `vertex` itself sets no boundary.
  for (int v = std::min(static_cast<int>(separators_.size()) - 1, vertex - 1); v >= 1; --v) {
    if (separators_.separator_at(v) != NO_SEPARATOR) {
      boundary = v;
      break;
    }
  }
  boundary = vertex_map_.CorrectionOf(boundary);
  bool any = false;
  // With ||, the call would be skipped for the vertices after the first one that has edges.
  for (int j = first; j <= last; ++j) any |= AddCorrectionEdgesToTokenIter(j, boundary);
  if (!any) return;

  if (least_edit_distance_) {
    // Vertices passed over so far get the maximum, so that they do not count as reached without
    // corrections.
    if (least_distances_.size() < static_cast<size_t>(vertex) + 1) {
      least_distances_.resize(static_cast<size_t>(vertex) + 1,
                              CorrectionModelUtils::kMaxEditDistance);
    }
    // The decoder's own tokens set the bar first: an exact token from vertex 0 puts it at 0, and
    // every correction that costs 1 or more is dropped below.
    least_distances_[vertex] = GetMinEditDistanceFromTokenLattice(vertex);
  }

  iterator_->PrepareEntries(last);
  path_cache_.reset();
  std::vector<TokenEdge> edges;
  for (; !iterator_->Done(); iterator_->Next()) {
    uint64_t id = 0;
    float weight = 0;
    lib::lattice::Range range;
    TokenValue value;
    if (!iterator_->GetStatusId(&id) || !iterator_->GetPathWeight(id, &weight) ||
        !iterator_->GetPathRange(id, &range) || !iterator_->GetTokenValue(&value)) {
      continue;
    }
    const int distance = static_cast<int>(-weight);
    const int start = vertex_map_.SourceOf(range.begin);
    // A token must start at an input vertex.
    if (start < 0) continue;
    const PathInfo* info = GetInputPathInfo();
    if (info == nullptr) continue;
    const float score = info->score + iterator_->GetScore();
    if (model_->ShouldPrune(distance, start, score, value, dictionary_)) continue;
    if (least_edit_distance_) {
      if (static_cast<size_t>(start) >= least_distances_.size()) continue;
      const int total = least_distances_[start] + distance;
      if (total > least_distances_[vertex]) continue;
      // Say ab is held at a total of 2 and ba arrives with 1: ab is cleared and the bar drops to
      // 1, so a later b with 1 + 1 is refused. Equal totals are kept side by side.
      if (total < least_distances_[vertex]) {
        edges.clear();
        least_distances_[vertex] = total;
      }
    }
    UpdateTokenCorrectionType(id, &value);
    edges.emplace_back(value, value, /*is_confident=*/false, /*is_corrected=*/true,
                       static_cast<int16_t>(distance), score, info->ranking_score,
                       info->path_reference, static_cast<int16_t>(start),
                       static_cast<int16_t>(vertex));
  }
  model_->Rank(&edges, dictionary_);
  // Needs the order that Rank leaves: of several edges with the same start and text, the first one
  // wins.
  std::set<std::pair<int16_t, std::string>> added;
  for (const TokenEdge& edge : edges) {
    if (!added.emplace(edge.start_vertex, edge.value.string()).second) continue;
    token_lattice_->AddEdge(edge);
  }
}

bool AutoCorrector::AddCorrectionEdgesToTokenIter(int correction_vertex, int boundary) {
  const std::vector<CorrectionEdge>& edges = correction_lattice_[correction_vertex];
  int previous_start = -1;
  bool can_continue = true;
  for (size_t k = 0; k < edges.size(); ++k) {
    const CorrectionEdge& edge = edges[k];
    VLOG(1) << "Add expanded input edge: (" << edge.start << " ," << correction_vertex << ") \""
            << edge.text << "\"  edit distance: " << edge.edit_distance
            << ", start new root: " << edge.start_new_root;
    // Edges that share a start share the answer, so it is worked out only when the start changes.
    // A token may begin at a separator but not run on across it.
    if (edge.start != previous_start) {
      previous_start = edge.start;
      const int source = vertex_map_.SourceOf(edge.start);
      can_continue = !(source >= 0 && separators_.separator_at(source) != NO_SEPARATOR);
    }
    if (!can_continue && edge.text.empty()) continue;
    // With the boundary at 1, an edge from 0 to 2 is skipped, while one from 1 to 2 starts on it
    // and is kept.
    if (edge.start < boundary && boundary < edge.end) continue;
    TokenDictionaryBFSIterator::TokenDictBFSIteratorInput record;
    // An unmapped start (-1) reads as a vertex past the edge's end: the
    // search ignores the edge.
    record.from = static_cast<uint32_t>(static_cast<int32_t>(edge.start));
    record.to = correction_vertex;
    record.weight = -edge.edit_distance;
    record.text = edge.text;
    record.input_units = 1;
    // UpdateLastInputPathInfo reads this index back to find the edge, so a vertex's edges must
    // keep their order once added.
    record.edge_id = static_cast<int32_t>(k);
    record.can_start = edge.start_new_root;
    record.can_continue = can_continue;
    record.extensible = true;
    record.property_bits = edge.correction_type;
    record.input_type = edge.input_type;
    record.category = edge.category;
    record.language = edge.language;
    iterator_->Add(record);
  }
  return !edges.empty();
}

// A token of the decoder costs nothing itself, so it reaches `vertex` at the least distance of its
// start. Without a complete syllable ending here the result is kMaxEditDistance.
int AutoCorrector::GetMinEditDistanceFromTokenLattice(int vertex) const {
  int least = CorrectionModelUtils::kMaxEditDistance;
  if (vertex < 0 || static_cast<size_t>(vertex) >= token_lattice_->vertex_size()) return least;
  const size_t count = token_lattice_->in_edge_size(vertex);
  for (size_t k = 0; k < count; ++k) {
    const TokenEdge& edge = token_lattice_->in_edge_at(vertex, k);
    if (!token_utils::IsCompleteSyllable(edge.value.token_id())) continue;
    if (edge.start_vertex < 0 || static_cast<size_t>(edge.start_vertex) >= least_distances_.size()) {
      continue;
    }
    least = std::min(least, least_distances_[edge.start_vertex]);
  }
  return least;
}

// The pointer refers to path_cache_ and holds until the next call or reset. Asking again for the
// same status id repeats no work.
const AutoCorrector::PathInfo* AutoCorrector::GetInputPathInfo() {
  uint64_t id = 0;
  if (!iterator_->GetStatusId(&id)) {
    LOG(ERROR) << "Can't get bfs status id.";
    return nullptr;
  }
  if (path_cache_.has_value() && path_cache_->status_id == id) return &*path_cache_;
  if (UpdateLastInputPathInfo(id)) return &*path_cache_;
  path_cache_.reset();
  return nullptr;
}

bool AutoCorrector::UpdateLastInputPathInfo(uint64_t status_id) {
  correction_path_.clear();
  original_stubs_.clear();
  input_indices_.clear();
  if (!iterator_->GetReversedLatticeEdgePath(status_id, &correction_path_) ||
      correction_path_.empty()) {
    return false;
  }
  const int end = vertex_map_.SourceOf(correction_path_.front().vertex);
  if (end < 0) return false;
  // The input path is spliced backwards from the end; each stub must name
  // a kept in-edge ending where the previous one starts.
  int expected = end;
  float total = 0;
  for (const lib::lattice::EdgeStub& stub : correction_path_) {
    if (stub.vertex < 0 || static_cast<size_t>(stub.vertex) >= correction_lattice_.size() ||
        stub.index >= correction_lattice_[stub.vertex].size()) {
      return false;
    }
    const CorrectionEdge& edge = correction_lattice_[stub.vertex][stub.index];
    total += edge.score;
    // An edge for which the model has no input path still counts in the total but adds no indices.
    if (!model_->GetReversedOriginalInputPath(input_lattice_, separators_, edge,
                                              &original_stubs_)) {
      continue;
    }
    for (const lib::lattice::EdgeStub& original : original_stubs_) {
      if (original.vertex != expected || original.vertex > input_lattice_.last_vertex() ||
          original.index >= input_lattice_.in_edge_size(original.vertex)) {
        return false;
      }
      input_indices_.push_back(static_cast<int32_t>(original.index));
      // For ba over input 0 to 2 the stubs are (2, 0) and (1, 0): `expected` goes from 2 to 1 to
      // 0, and the indices are 0, 0.
      expected = input_lattice_.in_edge_at(original.vertex, original.index).start_vertex;
    }
  }
  const std::optional<uint32_t> reference = lib::lattice::SavePath(
      input_paths_, static_cast<size_t>(end), input_indices_.begin(), input_indices_.end());
  if (!reference) return false;
  path_cache_ = PathInfo{status_id, *reference, total, total};
  return true;
}

void AutoCorrector::UpdateTokenCorrectionType(uint64_t status_id, TokenValue* value) const {
  const uint64_t property = iterator_->GetBitwiseProperty(status_id);
  value->set_token_id(value->token_id() |
                      ((property & kCorrectionPropertyMask) << kCorrectionPropertyShift));
}

}  // namespace i18n_input::engine::hmm
