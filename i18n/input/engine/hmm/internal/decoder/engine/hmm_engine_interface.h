// HmmEngineInterface: what a caller drives an input-method engine through.
// Input goes in (strings, scored alternatives, touch points, bulk token
// sequences, single edges, separators, deletions), each change is decoded at
// once, and the composition's segments, the conversion candidates, token
// candidates and predictions are read back.
//
//   std::unique_ptr<HmmEngineInterface> engine = factory.CreateEngine("hi-hi", "default_user_id");
//   engine->Reset();
//   int end = engine->Append({ScoredInput("namaste", 0, 0)}, STRING_INPUT);  // -1 when refused
//   if (end >= 0 && engine->FillCandidateList(Range(0, end))) {
//     for (int i = 0; i < engine->GetCandidateCount(); ++i)
//       Use(engine->GetCandidateString(i), engine->GetCandidateRankingScore(i));
//   }
//
// Refusals come back as results: -1, the range (-1, -1), false, "" or null.
// Pointers handed out (segments, tokens, input units) stay valid until the
// next operation that decodes, resets or refills. An engine is driven by one
// thread at a time.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_HMM_ENGINE_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_HMM_ENGINE_INTERFACE_H_

#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/decoder/input/bulk_input_lattice_builder.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/segment.h"
#include "i18n/input/engine/hmm/internal/edges/scored_input.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/edges/token.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "i18n/input/schemas/engine_hmm_runtime_status.pb.h"
#include "i18n/input/schemas/keyboard_touch.pb.h"

namespace i18n_input::engine::hmm {

class HmmEngineInterface {
 public:
  using Range = lib::lattice::Range;

  // The features GetCandidateTokenFeatureCount counts; valid values are 0-7.
  enum TokenFeatureType : int32_t {
    UNKNOWN = 0,
    INITIAL_TOKEN = 1,
    SPATIAL_CORRECTION_TOKEN = 2,
    MISORDER_CORRECTION_TOKEN = 3,
    MISSING_CORRECTION_TOKN = 4,
    REDUNDANCY_CORRECTION_TOKEN = 5,
    REPLACEMENT_CORRECTION_TOKEN = 6,
    FUZZY_CORRECTION_TOKEN = 7,
  };

  virtual ~HmmEngineInterface() = default;

  // Re-reads the settings and models that changed or became outdated.
  virtual void RefreshData() = 0;
  virtual void ResetUserId(const std::string& user_id) = 0;

  // Input. The int results are the new last input vertex (for AddInputEdge
  // the end of the added edge), or -1.
  virtual int Append(const std::vector<ScoredInput>& inputs, InputType type) = 0;
  virtual int AppendTouchPoint(const keyboard::decoder::TouchPoint& point) = 0;
  virtual Range BulkInput(const std::vector<ScoredTokenSequence>& sequences,
                          const Range& range) = 0;
  virtual Range BulkInputTargetTokens(const std::vector<ScoredTokenSequence>& sequences,
                                      const Range& range) = 0;
  virtual int AddInputEdge(int from, int to, const ScoredInput& input, InputType type) = 0;

  // Separator levels of input vertices; kMaxVertexIndex is the last vertex.
  virtual bool SetTokenSeparator(int vertex) = 0;
  virtual bool RemoveTokenSeparator(int vertex) = 0;
  virtual bool HasTokenSeparator(int vertex) const = 0;
  virtual bool SetSeparator(int vertex, SeparatorLevel level) = 0;
  virtual SeparatorLevel GetSeparator(int vertex) const = 0;

  // Editing. Delete removes a suffix of the input.
  virtual bool Delete(const Range& range) = 0;
  virtual bool SelectRange(const Range& range) = 0;
  virtual bool SelectRangeText(const Range& range, absl::string_view text) = 0;
  virtual void Reset() = 0;
  // Between the two, input is taken but decoded only at the end.
  virtual void BeginBatchEditing() = 0;
  virtual void EndBatchEditing() = 0;

  // The composition's segments.
  virtual Range GetDecodingRange() const = 0;
  virtual Range GetConvertedSegmentsRange() const = 0;
  virtual int GetSegmentCount() const = 0;
  virtual const Segment* GetSegment(int index) const = 0;
  virtual bool IsSegmentConverted(const Segment& segment) const = 0;
  virtual bool IsSegmentConvertible(const Segment& segment) const = 0;
  virtual bool IsSegmentTargeted(const Segment& segment) const = 0;
  virtual bool IsSegmentTokenFullyMatched(const Segment& segment) const = 0;
  virtual Range GetSegmentRange(const Segment& segment) const = 0;
  virtual std::string GetSegmentConvertedString(const Segment& segment) const = 0;
  virtual int GetSegmentTokenCount(const Segment& segment) const = 0;
  virtual const Token* GetSegmentToken(const Segment& segment, int index) const = 0;

  // Tokens.
  virtual bool IsTokenSelected(const Token& token) const = 0;
  virtual Range GetTokenRange(const Token& token) const = 0;
  virtual std::string GetTokenString(const Token& token) const = 0;
  virtual InputType GetTokenInputType(const Token& token) const = 0;
  virtual std::string GetTokenConfidentString(const Token& token) const = 0;
  virtual bool IsTokenConfident(const Token& token) const = 0;
  virtual std::string GetTokenNormalizedString(const Token& token) const = 0;
  virtual int GetTokenCategory(const Token& token) const = 0;
  virtual int GetTokenLanguage(const Token& token) const = 0;
  virtual int GetTokenInputUnitCount(const Token& token) const = 0;
  virtual const InputUnit* GetTokenInputUnit(const Token& token, int index) const = 0;

  // Input units.
  virtual Range GetInputUnitRange(const InputUnit& unit) const = 0;
  virtual std::string GetInputUnitString(const InputUnit& unit) const = 0;
  virtual std::string GetInputUnitConfidentString(const InputUnit& unit) const = 0;
  virtual bool IsInputUnitConfident(const InputUnit& unit) const = 0;
  virtual bool IsInputUnitEmpty(const InputUnit& unit) const = 0;

  // Token candidates.
  virtual bool FillTokenCandidateList(const Range& range) = 0;
  virtual int GetTokenCandidateCount() const = 0;
  virtual std::string GetTokenCandidateString(int index) const = 0;
  virtual Range GetTokenCandidateRange(int index) const = 0;
  virtual bool SelectTokenCandidate(int index) = 0;
  // The number of tokens selected or found selected.
  virtual int SelectTokens(const std::vector<const Token*>& tokens) = 0;

  // Conversion candidates.
  virtual bool FillCandidateList(const Range& range) = 0;
  virtual int GetCandidateCount() const = 0;
  virtual bool SelectCandidate(int index) = 0;
  virtual bool DeleteCandidate(int index) = 0;
  virtual bool IsCandidateCorrected(int index) const = 0;
  virtual bool HighlightCandidate(int index) = 0;
  virtual int GetHighlightedCandidate() const = 0;
  virtual std::string GetCandidateString(int index) const = 0;
  virtual std::string GetCandidateAnnotation(int index) const = 0;
  virtual int GetCandidateSegmentCount(int index) const = 0;
  virtual const Segment* GetCandidateSegment(int index, int segment_index) const = 0;
  virtual Range GetCandidateRange(int index) const = 0;
  virtual proto::CandidateStatus_Type GetCandidateType(int index) const = 0;
  virtual bool IsCandidateDuplicated(int index) const = 0;
  virtual int GetCandidateTokenCount(int index) const = 0;
  virtual int GetCandidateTokenFeatureCount(int index, int feature) const = 0;
  virtual const Token* GetCandidateToken(int index, int token_index) const = 0;
  virtual int GetCandidatePrimaryDataSource(int index) const = 0;
  virtual int GetCandidateDataSourceMask(int index) const = 0;
  virtual bool IsCandidateFromSingleDataSource(int index) const = 0;
  // Negative when the decoding dictionaries do not hold the data id.
  virtual int GetDataSourceIndex(const std::string& data_id) const = 0;
  virtual float GetInputChannelScore() const = 0;

  // Predictions.
  virtual bool FillPredictionCandidateList() = 0;
  virtual int GetPredictionCandidateCount() const = 0;
  // `index` must be below GetPredictionCandidateCount().
  virtual std::string GetPredictionCandidateString(int index) const = 0;
  virtual int GetPredictionCandidateDataSourceMask(int index) const = 0;
  virtual int GetPredictionCandidateContextLength(int index) const = 0;
  virtual int GetPredictionCandidateContextWordCount(int index) const = 0;

  virtual bool UnconvertSegments(const Range& range) = 0;
  virtual bool UnselectTokens(const Range& range) = 0;

  // Scores of conversion candidates, natural-log domain; 0 outside the list.
  virtual float GetCandidateRankingScore(int index) const = 0;
  virtual float GetCandidateChannelScore(int index) const = 0;
  virtual float GetCandidateWordScore(int index) const = 0;

  // `value` is the serialized setting, empty when it was withdrawn.
  virtual void OnSettingChanged(proto::SettingType type, const std::string& value) = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_HMM_ENGINE_INTERFACE_H_
