/*
 * Compares a state's word with the text the user selected over the part of the input both cover.
 * The selected text is joined from the selected states' words on first use and then kept by range
 * begin, so IsStateCompatible, GetStateCompatibleString and the range query share one cached text
 * per begin until Reset.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_compatible_filter.h"

#include <algorithm>
#include <string>

namespace i18n_input::engine::hmm {

using lib::lattice::Range;

const std::string& StateCompatibleFilter::GetSelectedRangeString(const Range& range) const {
  auto found = selected_texts_.find(range);
  if (found != selected_texts_.end()) return found->second;
  // Inserted before the lookup, so a failure is cached too, as an empty text.
  std::string& text = selected_texts_[range];
  StateSelectionManager::StatePath path;
  if (state_selection_manager_ == nullptr ||
      !state_selection_manager_->GetSelectedStatePath(range, &path)) {
    return text;
  }
  std::string word;
  for (const DecodingState* state : path) {
    if (!state->GetWord(&word)) {
      // One unreadable word voids the whole text, as a partial one would match wrongly.
      text.clear();
      break;
    }
    text += word;
  }
  return text;
}

bool StateCompatibleFilter::IsStateCompatible(const DecodingState& state, bool exact) const {
  if (state_selection_manager_ == nullptr) return false;
  const int e = state_selection_manager_->GetSelectedRange().end;
  const int s = state.start_vertex;
  const int t = state.end_vertex;
  if (s == e) return true;
  if (s > e) return false;
  if (!state_selection_manager_->IsRangeCompatible(Range(s, t))) return false;
  if (ignore_overlapped_range_string_) return true;
  // Here s < e, so the overlap is never empty; it ends at whichever of state and selection ends
  // first.
  const std::string& selected = GetSelectedRangeString(Range(s, std::min(t, e)));
  if (selected.empty()) return false;
  std::string word;
  if (!state.GetWord(&word)) return false;
  // With "ab" selected over (0, 2), "abc" over (0, 3) fits unless exact, while "ab" over (0, 3) is
  // refused because it adds input but no text.
  const bool begins_with_selected =
      exact ? word == selected : word.compare(0, selected.size(), selected) == 0;
  if (!begins_with_selected) return false;
  // A state that covers input beyond the selection must add text too.
  return word.size() > selected.size() || t <= e;
}

std::string StateCompatibleFilter::GetStateCompatibleString(const DecodingState& state) const {
  std::string word;
  if (!state.GetWord(&word)) word.clear();
  const int e =
      state_selection_manager_ == nullptr ? 0 : state_selection_manager_->GetSelectedRange().end;
  const int s = state.start_vertex;
  if (ignore_overlapped_range_string_ || s >= e) return word;
  const std::string& selected =
      GetSelectedRangeString(Range(s, std::min<int>(e, state.end_vertex)));
  // An unreadable word was cleared above and so ends here as well.
  if (selected.empty() || word.compare(0, selected.size(), selected) != 0) return "";
  return word.substr(selected.size());
}

std::string StateCompatibleFilter::GetSelectedCompatibleStringInRange(const Range& range) const {
  if (range.begin >= range.end || state_selection_manager_ == nullptr ||
      !state_selection_manager_->IsRangeCompatible(range)) {
    return "";
  }
  return GetSelectedRangeString(range);
}

}  // namespace i18n_input::engine::hmm
