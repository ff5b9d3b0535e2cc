/*
 * Keeps at most one selection per end vertex in infos_ and answers whether a range or token edge
 * fits with what is selected. Both ways of selecting pass through PrepareSelection, which refuses
 * overlaps, so going up the slots the valid selections have rising starts as well as rising ends;
 * the scans in IsRangeCompatible and UnselectRange stop early because of that order. A slot that
 * fails IsValid counts as free, whatever range it still stores.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"

namespace i18n_input::engine::hmm {

void TokenSelectionManager::SelectedTokenInfo::AddTokenValueIfNoExist(const TokenValue& value) {
  if (value.token_id() == 0 || ContainsTokenValue(value)) return;
  token_values.push_back(value);
}

bool TokenSelectionManager::SelectedTokenInfo::ContainsTokenValue(const TokenValue& value) const {
  return std::any_of(token_values.begin(), token_values.end(), [&value](const TokenValue& v) {
    return v.token_id() == value.token_id() && v.language() == value.language() &&
           v.prefix_matched() == value.prefix_matched();
  });
}

bool TokenSelectionManager::SelectedTokenInfo::IsValid() const {
  return !selected_text.empty() ||
         std::any_of(token_values.begin(), token_values.end(),
                     [](const TokenValue& v) { return v.token_id() != 0; });
}

int TokenSelectionManager::InfoLimit() const {
  return static_cast<int>(std::min(token_lattice_.vertex_size(), infos_.size()));
}

const TokenSelectionManager::SelectedTokenInfo* TokenSelectionManager::ValidInfoAt(
    int vertex) const {
  if (vertex < 0 || static_cast<size_t>(vertex) >= infos_.size()) return nullptr;
  const SelectedTokenInfo& info = infos_[vertex];
  return info.IsValid() ? &info : nullptr;
}

bool TokenSelectionManager::IsRangeSelected(const Range& range) const {
  const SelectedTokenInfo* info = ValidInfoAt(range.end);
  // One slot is enough to look at, since a selection over this range could only be filed under its
  // end.
  return info != nullptr && info->range == range;
}

bool TokenSelectionManager::IsRangeCompatible(const Range& range) const {
  if (IsRangeSelected(range)) return true;
  const int limit = InfoLimit();
  // Starts at begin + 1 because a selection ending exactly at begin only touches the range.
  for (int i = std::max(range.begin + 1, 0); i <= range.end && i < limit; ++i) {
    if (ValidInfoAt(i) != nullptr) return false;
  }
  // The first valid selection past the end decides, as later ones start no earlier than it ends.
  // With 0-2 selected, 0-1 is refused here because 0 < 1, while no slot up to 1 is taken.
  for (int i = std::max(range.end + 1, 0); i < limit; ++i) {
    if (const SelectedTokenInfo* info = ValidInfoAt(i)) return info->range.begin >= range.end;
  }
  return true;
}

TokenSelectionManager::SelectedTokenInfo* TokenSelectionManager::PrepareSelection(
    const Range& range) {
  // An empty or reversed range could never hold a token edge, and would
  // block every range around it.
  if (range.begin < 0 || range.begin >= range.end) return nullptr;
  if (range.end > token_lattice_.last_vertex() || !IsRangeCompatible(range)) return nullptr;
  if (!IsRangeSelected(range)) {
    if (infos_.size() < static_cast<size_t>(range.end) + 1) infos_.resize(range.end + 1);
    // The compatibility check found no valid info in this slot, so at most the remains of a
    // cleared selection are overwritten.
    infos_[range.end] = SelectedTokenInfo{range, {}, ""};
  }
  // Points into infos_, so it must be used before the vector is resized again.
  return &infos_[range.end];
}

bool TokenSelectionManager::SelectToken(const Range& range, const TokenValue& value) {
  SelectedTokenInfo* info = PrepareSelection(range);
  if (info == nullptr) return false;
  info->AddTokenValueIfNoExist(value);
  return true;
}

bool TokenSelectionManager::SelectTokenByString(const Range& range, const std::string& text) {
  SelectedTokenInfo* info = PrepareSelection(range);
  if (info == nullptr) return false;
  info->selected_text = text;
  return true;
}

bool TokenSelectionManager::UnselectRange(const Range& range, int* next) {
  if (range.end > token_lattice_.last_vertex() || range.begin >= range.end) return false;
  std::vector<int> overlapping;
  const int limit = InfoLimit();
  for (int i = std::max(range.begin + 1, 0); i < limit; ++i) {
    const SelectedTokenInfo* info = ValidInfoAt(i);
    if (info == nullptr) continue;
    // Later selections start further right still, so none of them can overlap.
    if (info->range.begin >= range.end) break;
    if (lib::lattice::IntersectRange(info->range, range, nullptr)) overlapping.push_back(i);
  }
  if (overlapping.empty()) return false;
  // With 0-1 and 1-2 selected, unselecting 0-2 gives 0 + 1 = 1, the first vertex whose incoming
  // edges the selection restricted.
  if (next != nullptr) *next = infos_[overlapping.front()].range.begin + 1;
  for (int i : overlapping) {
    // The slot itself stays, since removing it would shift the later selections away from their
    // end vertices.
    infos_[i].token_values.clear();
    infos_[i].selected_text.clear();
  }
  return true;
}

void TokenSelectionManager::ResetFrom(int vertex) {
  const size_t keep = static_cast<size_t>(std::max(vertex, 0));
  if (infos_.size() > keep) infos_.resize(keep);
}

bool TokenSelectionManager::IsTokenEdgeSelected(const TokenEdge& edge) const {
  // The range is compared first because ContainsTokenEdge looks only at the end vertex and would
  // accept a selected value on an edge with another start.
  return IsRangeSelected(Range(edge.start_vertex, edge.end_vertex)) && ContainsTokenEdge(edge);
}

bool TokenSelectionManager::IsTokenEdgeCompatible(const TokenEdge& edge) const {
  const Range range(edge.start_vertex, edge.end_vertex);
  return IsRangeSelected(range) ? ContainsTokenEdge(edge) : IsRangeCompatible(range);
}

bool TokenSelectionManager::ContainsTokenEdge(const TokenEdge& edge) const {
  if (edge.end_vertex < 0 || static_cast<size_t>(edge.end_vertex) >= infos_.size()) return false;
  SelectedTokenInfo& info = infos_[edge.end_vertex];
  if (info.ContainsTokenValue(edge.original_value)) return true;
  if (info.selected_text.empty() || string_provider_ == nullptr) return false;
  if (string_provider_->GetTokenEdgeString(edge) != info.selected_text) return false;
  // Later questions about this value are answered without the provider; a value with id 0 is not
  // stored and is spelled again each time.
  info.AddTokenValueIfNoExist(edge.original_value);
  return true;
}

}  // namespace i18n_input::engine::hmm
