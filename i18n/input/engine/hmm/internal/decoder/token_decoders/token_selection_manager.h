// TokenSelectionManager: the token values (readings) the user fixed over
// ranges of the input. The token decoder keeps only the selected readings
// over a selected range; a selection made by text recognises token edges
// through the token string provider.
//
//   TokenSelectionManager selections(decoder->token_lattice());
//   selections.SetTokenStringProvider(&strings);
//   selections.SelectToken(Range(0, 2), value);
//   selections.IsTokenEdgeCompatible(edge);  // false for other readings of (0, 2)
//   selections.UnselectRange(Range(0, 2), &next);
//
// Selections are filed under the end vertex of their range; ranges must not
// overlap. Used from the engine's thread only.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_SELECTION_MANAGER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_SELECTION_MANAGER_H_

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_string_provider_interface.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/public/token_value.h"

namespace i18n_input::engine::hmm {

class TokenSelectionManager {
 public:
  using Range = lib::lattice::Range;

  struct SelectedTokenInfo {
    // Adds the value unless it has id 0 or an equal selection (id, language
    // and prefix-matched flag; texts are not compared) is there.
    void AddTokenValueIfNoExist(const TokenValue& value);
    bool ContainsTokenValue(const TokenValue& value) const;
    // Holds a value or a selected text.
    bool IsValid() const;

    Range range;
    std::vector<TokenValue> token_values;
    std::string selected_text;
  };

  // The token lattice is not owned and must outlive the manager.
  explicit TokenSelectionManager(const TokenLattice& token_lattice)
      : token_lattice_(token_lattice) {}

  // Not owned; null turns recognition by text off.
  void SetTokenStringProvider(const TokenStringProviderInterface* provider) {
    string_provider_ = provider;
  }

  // Selects the value over the range (adding to the values already selected
  // over exactly that range). False when the range is not a range of the
  // token lattice or overlaps another selection.
  bool SelectToken(const Range& range, const TokenValue& value);
  // Selects the token edges over the range whose input spells `text`.
  bool SelectTokenByString(const Range& range, const std::string& text);
  // Clears every selection that overlaps the range; `next` (may be null)
  // receives the vertex from which to decode again.
  bool UnselectRange(const Range& range, int* next);
  // No selection ends inside the range, and none that ends after it starts
  // before its end; a selected range is compatible with itself.
  bool IsRangeCompatible(const Range& range) const;
  bool IsRangeSelected(const Range& range) const;
  // Drops the selections that end at `vertex` or later.
  void ResetFrom(int vertex);

  bool IsTokenEdgeSelected(const TokenEdge& edge) const;
  // Over a selected range only the selected values; elsewhere whether the
  // edge's range is compatible.
  bool IsTokenEdgeCompatible(const TokenEdge& edge) const;
  // Whether the selection ending at the edge's end holds its original value,
  // or has a selected text the edge spells (the value is then remembered).
  bool ContainsTokenEdge(const TokenEdge& edge) const;

  const std::vector<SelectedTokenInfo>& selected_token_infos() const { return infos_; }

 private:
  // The info of a selection over `range` after the shared checks; null when
  // the range cannot be selected.
  SelectedTokenInfo* PrepareSelection(const Range& range);
  // The valid info filed under `vertex`, or null.
  const SelectedTokenInfo* ValidInfoAt(int vertex) const;
  // The smaller of the token lattice's vertex count and the info count.
  int InfoLimit() const;

  // Values recognised by text are added while answering const questions.
  mutable std::vector<SelectedTokenInfo> infos_;
  const TokenLattice& token_lattice_;
  const TokenStringProviderInterface* string_provider_ = nullptr;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_SELECTION_MANAGER_H_
