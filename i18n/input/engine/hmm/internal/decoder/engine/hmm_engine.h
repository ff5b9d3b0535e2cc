// HmmEngine: the input-method engine. It owns every stage of the decoding
// pipeline (input, token and state lattices, Viterbi search, candidate list,
// composition) and keeps them supplied with settings and models through the
// setting and data managers it was made with.
//
//   HmmEngine engine("hi-hi", "default_user_id", &data_manager, &setting_manager);
//   engine.RefreshData();  // the first decoder setting builds the pipeline
//   engine.Reset();
//   int end = engine.Append({ScoredInput("abc", 0, 0)}, STRING_INPUT);
//
// Until a decoder setting has parsed the engine refuses everything. Settings
// changed in the setting manager reach the engine on its next RefreshData.
// Both managers must outlive the engine.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_HMM_ENGINE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_HMM_ENGINE_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_list.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/composition_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine_interface.h"
#include "i18n/input/engine/hmm/internal/decoder/input/input_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi/ngram_viterbi_decoder_delegate.h"
#include "i18n/input/engine/hmm/internal/decoder/prediction/prediction_candidate_list.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/segment.h"
#include "i18n/input/engine/hmm/internal/decoder/prediction/sensitive_word_filter.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_compatible_filter.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/token_builder.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/token_candidate_list.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder_base.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_string_provider.h"
#include "i18n/input/engine/hmm/internal/decoder/input/touch_spatial_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/bloom_filter_blacklist.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/generation/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/korean/input_normalizer_interface.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/lstm_model.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_client.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token_expanders/token_expander_manager.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

// The setting types an engine watches, in the order a refresh delivers them:
// the decoder setting first, so that the pipeline exists before its models.
inline constexpr proto::SettingType kHmmEngineSettingTypes[] = {
    proto::DECODER_SETTING,
    proto::LANGUAGE_MODEL_DATA_SETTING,
    proto::TWIDDLER_DATA_SETTING,
    proto::PHONETIC_MAPPINGS_SETTING,
    proto::PREDICTION_LANGUAGE_MODEL_DATA_SETTING,
    proto::TOKEN_LANGUAGE_MODEL_DATA_SETTING,
    proto::EMOJI_DICTIONARY_DATA_SETTING,
    proto::ANNOTATION_DICTIONARY_DATA_SETTING,
    proto::BLACKLIST_DATA_SETTING,
    proto::PREDICTION_NGRAM_MODEL_DATA_SETTING,
};
inline constexpr int kHmmEngineSettingTypeCount =
    sizeof(kHmmEngineSettingTypes) / sizeof(kHmmEngineSettingTypes[0]);

class HmmEngine : public HmmEngineInterface, public SettingDelegate {
 public:
  // Neither manager is owned. Nothing is read until RefreshData.
  HmmEngine(const std::string& engine_id, const std::string& user_id, DataManager* data_manager,
            SettingManager* setting_manager);
  HmmEngine(const HmmEngine&) = delete;
  HmmEngine& operator=(const HmmEngine&) = delete;
  ~HmmEngine() override;

  // RefreshData through the interface.
  void Initialize();

  void RefreshData() override;
  void ResetUserId(const std::string& user_id) override;

  int Append(const std::vector<ScoredInput>& inputs, InputType type) override;
  int AppendTouchPoint(const keyboard::decoder::TouchPoint& point) override;
  Range BulkInput(const std::vector<ScoredTokenSequence>& sequences, const Range& range) override;
  Range BulkInputTargetTokens(const std::vector<ScoredTokenSequence>& sequences,
                              const Range& range) override;
  int AddInputEdge(int from, int to, const ScoredInput& input, InputType type) override;

  bool SetTokenSeparator(int vertex) override;
  bool RemoveTokenSeparator(int vertex) override;
  bool HasTokenSeparator(int vertex) const override;
  bool SetSeparator(int vertex, SeparatorLevel level) override;
  SeparatorLevel GetSeparator(int vertex) const override;

  bool Delete(const Range& range) override;
  bool SelectRange(const Range& range) override;
  bool SelectRangeText(const Range& range, absl::string_view text) override;
  void Reset() override;
  void BeginBatchEditing() override;
  void EndBatchEditing() override;

  Range GetDecodingRange() const override;
  Range GetConvertedSegmentsRange() const override;
  int GetSegmentCount() const override;
  const Segment* GetSegment(int index) const override;
  bool IsSegmentConverted(const Segment& segment) const override;
  bool IsSegmentConvertible(const Segment& segment) const override;
  bool IsSegmentTargeted(const Segment& segment) const override;
  bool IsSegmentTokenFullyMatched(const Segment& segment) const override;
  Range GetSegmentRange(const Segment& segment) const override;
  std::string GetSegmentConvertedString(const Segment& segment) const override;
  int GetSegmentTokenCount(const Segment& segment) const override;
  const Token* GetSegmentToken(const Segment& segment, int index) const override;

  bool IsTokenSelected(const Token& token) const override;
  Range GetTokenRange(const Token& token) const override;
  std::string GetTokenString(const Token& token) const override;
  InputType GetTokenInputType(const Token& token) const override;
  std::string GetTokenConfidentString(const Token& token) const override;
  bool IsTokenConfident(const Token& token) const override;
  std::string GetTokenNormalizedString(const Token& token) const override;
  int GetTokenCategory(const Token& token) const override;
  int GetTokenLanguage(const Token& token) const override;
  int GetTokenInputUnitCount(const Token& token) const override;
  const InputUnit* GetTokenInputUnit(const Token& token, int index) const override;

  Range GetInputUnitRange(const InputUnit& unit) const override;
  std::string GetInputUnitString(const InputUnit& unit) const override;
  std::string GetInputUnitConfidentString(const InputUnit& unit) const override;
  bool IsInputUnitConfident(const InputUnit& unit) const override;
  bool IsInputUnitEmpty(const InputUnit& unit) const override;

  bool FillTokenCandidateList(const Range& range) override;
  int GetTokenCandidateCount() const override;
  std::string GetTokenCandidateString(int index) const override;
  Range GetTokenCandidateRange(int index) const override;
  bool SelectTokenCandidate(int index) override;
  int SelectTokens(const std::vector<const Token*>& tokens) override;

  bool FillCandidateList(const Range& range) override;
  int GetCandidateCount() const override;
  bool SelectCandidate(int index) override;
  bool DeleteCandidate(int index) override;
  bool IsCandidateCorrected(int index) const override;
  bool HighlightCandidate(int index) override;
  int GetHighlightedCandidate() const override;
  std::string GetCandidateString(int index) const override;
  std::string GetCandidateAnnotation(int index) const override;
  int GetCandidateSegmentCount(int index) const override;
  const Segment* GetCandidateSegment(int index, int segment_index) const override;
  Range GetCandidateRange(int index) const override;
  proto::CandidateStatus_Type GetCandidateType(int index) const override;
  bool IsCandidateDuplicated(int index) const override;
  int GetCandidateTokenCount(int index) const override;
  int GetCandidateTokenFeatureCount(int index, int feature) const override;
  const Token* GetCandidateToken(int index, int token_index) const override;
  int GetCandidatePrimaryDataSource(int index) const override;
  int GetCandidateDataSourceMask(int index) const override;
  bool IsCandidateFromSingleDataSource(int index) const override;
  int GetDataSourceIndex(const std::string& data_id) const override;
  float GetInputChannelScore() const override;

  bool FillPredictionCandidateList() override;
  int GetPredictionCandidateCount() const override;
  std::string GetPredictionCandidateString(int index) const override;
  int GetPredictionCandidateDataSourceMask(int index) const override;
  int GetPredictionCandidateContextLength(int index) const override;
  int GetPredictionCandidateContextWordCount(int index) const override;

  bool UnconvertSegments(const Range& range) override;
  bool UnselectTokens(const Range& range) override;

  float GetCandidateRankingScore(int index) const override;
  float GetCandidateChannelScore(int index) const override;
  float GetCandidateWordScore(int index) const override;

  // HmmEngineInterface and SettingDelegate.
  void OnSettingChanged(proto::SettingType type, const std::string& value) override;

  // Verbose dumps of what a caller hands to Append and BulkInput, printed
  // when `verbosity` is on for this file.
  static void DebugLogScoredInputVector(int verbosity, const std::vector<ScoredInput>& inputs);
  static void DebugLogScoredInputSequenceVector(int verbosity,
                                                const std::vector<ScoredTokenSequence>& sequences);

  bool initialized() const { return initialized_; }
  const proto::DecoderSetting& decoder_setting() const { return decoder_setting_; }

 private:
  using ModelHolder = TaggedRefcountedPtr<DataModelInterface>;
  using ModelRef = refcount::reffed_ptr<ModelHolder>;

  // Settings and model refresh (hmm_engine.cc).
  void ResetDecoderSetting(const std::string& value);
  // Builds the decoding chain around `token_decoder`, once.
  void InitByDecoderSetting(std::unique_ptr<TokenDecoderBase> token_decoder);
  void ReloadLanguageModel(const std::string& value);
  void ReloadPredictionLanguageModel(const std::string& value);
  void ReloadTokenLanguageModel(const std::string& value);
  void ReloadTwiddler(const std::string& value);
  void ReloadAnnotationDictionary(const std::string& value);
  void ReloadPredictionNgramModel(const std::string& value);
  void ReloadEmojiDictionary(const std::string& value);
  void ReloadBlacklist(const std::string& value);
  void ReloadCandidateLimitSetting();
  // Gives the decoders the token dictionaries that reloaded.
  void HandOnTokenDictionaries(bool reloaded, bool forward_reloaded);
  // Replaces `*handle` with the model of the first data id of a serialized
  // DataIdList (none when it has no id). A value that does not parse logs
  // `error` and removes the model.
  void ReloadDataModel(const std::string& value, absl::string_view error, ModelRef* handle);
  // Calls `reload` with the current value of `type` when `handle` is empty
  // or outdated and the setting is present; false when it is absent.
  bool RefreshModelIfObsolete(proto::SettingType type, const ModelRef& handle,
                              void (HmmEngine::*reload)(const std::string&));
  LanguageModelReaderBase* language_model() const;
  LanguageModelReaderBase* token_language_model() const;
  CandidateListTwiddlerInterface* twiddler() const;
  const AnnotationDictionary* annotation_dictionary() const;
  const DictionaryInterface* emoji_dictionary() const;
  const BloomFilterBlacklist* blacklist() const;
  LanguageModelReaderBase* prediction_language_model() const;

  // ---- Input editing, decoding and read-out (hmm_engine_input.cc,
  // hmm_engine_read_out.cc): their private helpers go in this block. ----

  // The last vertex of the input or state lattice; 0 when it is empty.
  int LastInputVertex() const;
  int LastStateVertex() const;
  // Input is refused before initialisation and once the last input vertex
  // reaches the decoder setting's input limit.
  bool HasInputCapacity() const;
  // Some input has not been decoded yet.
  bool IsDecodingOwed() const;
  // Token selections are followed by decoding from the input lattice.
  bool SelectsTokensFromInput() const;
  // Splits a whole string into words and appends each character; -1 (and
  // nothing appended) when any append is refused.
  int AppendStr(const ScoredInput& input);
  Range BulkInputOfType(const std::vector<ScoredTokenSequence>& sequences, const Range& range,
                        InputType type);
  // Closes an open bulk input and compacts the lattices over it.
  void EndBulkInput();
  void CompactLattice(const Range& range);
  // Cuts every stage back to the vertices before `vertex`.
  void ResetFrom(int vertex);
  // The cascade, entered at the first lattice that changed.
  void DecodeFromInputLattice(int vertex);
  void DecodeFromTokenLattice(int vertex);
  void DecodeFromStateLattice(int vertex);
  void ViterbiDecode(int from, int last);
  bool UpdateDefaultComposition(int vertex);
  void DecodeAfterTokenSelection(int vertex);
  // FillCandidateList after its range and selection checks.
  bool FillCandidatesAndCompose(const Range& range, int selected_end);
  // Runs the Viterbi search through a state candidate temporarily selected;
  // true when a best path then reaches the last state vertex.
  bool ViterbiDecodeWithCandidate(const Candidate& candidate);
  // Resolves kMaxVertexIndex against the last state vertex; false unless
  // 0 <= begin <= end <= last input vertex.
  bool ResolveSelectionRange(const Range& range, Range* resolved) const;
  bool IsCandidateIndexValid(int index) const;
  bool IsPredictionIndexValid(int index) const;
  // Removes the word-separator tags when the setting inserts them.
  std::string StripSeparatorTagsIfUsed(std::string text) const;

  // ---- End of the input and read-out block. ----

  std::string engine_id_;
  proto::DecoderSetting decoder_setting_;
  DataManager* const data_manager_;
  SettingClient setting_client_;
  TokenDictionaryManager token_dictionary_;
  TokenDictionaryManager forward_order_token_dictionary_;
  TokenExpanderManager token_expander_;
  ModelRef language_model_;
  // Shared by the prediction language model and the prediction n-gram model.
  ModelRef prediction_language_model_;
  ModelRef token_language_model_;
  PredictionLstmModel prediction_lstm_model_;
  RerankLstmModel rerank_lstm_model_;
  ModelRef emoji_dictionary_;
  ModelRef annotation_dictionary_;
  InputDecoder input_decoder_;
  SeparatorManager separator_manager_;
  lib::lattice::LatticeBestPathToEndRecorder token_path_recorder_;
  lib::lattice::LatticeBestPathToEndRecorder token_score_recorder_;
  std::unique_ptr<TokenDecoderBase> token_decoder_;
  std::unique_ptr<TokenSelectionManager> token_selection_manager_;
  ModelRef polyphone_word_dictionary_;
  GenerationModel decoding_generation_model_;
  lib::lattice::LatticeBestPathFromStartRecorder state_start_recorder_;
  lib::lattice::LatticeBestPathToEndRecorder state_end_recorder_;
  std::unique_ptr<NGramViterbiDecoderDelegate> ngram_delegate_;
  ViterbiDecoder viterbi_decoder_;
  GenerationModel prediction_generation_model_;
  std::unique_ptr<StateDecoder> state_decoder_;
  std::unique_ptr<StateSelectionManager> state_selection_manager_;
  std::unique_ptr<TokenBuilder> token_builder_;
  std::unique_ptr<SegmentBuilder> segment_builder_;
  std::unique_ptr<StateCompatibleFilter> state_compatible_filter_;
  ModelRef twiddler_;
  std::unique_ptr<CandidateList> candidate_list_;
  std::unique_ptr<TokenStringProvider> token_string_provider_;
  CompositionFirstTokenScoreProvider composition_score_provider_;
  std::unique_ptr<TokenCandidateList> token_candidate_list_;
  std::unique_ptr<CompositionManager> composition_manager_;
  // Prediction: the blacklist, the filter it feeds and the prediction list,
  // all over the input lattice and the Viterbi search.
  ModelRef blacklist_;
  SensitiveWordFilter sensitive_word_filter_{&input_decoder_.input_lattice(), &viterbi_decoder_,
                                             &prediction_generation_model_, &separator_manager_};
  PredictionCandidateList prediction_candidate_list_{
      &input_decoder_.input_lattice(), &viterbi_decoder_, &prediction_generation_model_,
      &separator_manager_, &state_start_recorder_, &sensitive_word_filter_};
  int32_t decode_from_vertex_ = 0;
  int32_t viterbi_from_vertex_ = 0;
  int32_t bulk_input_start_ = -1;
  bool initialized_ = false;
  bool batch_editing_ = false;
  std::unique_ptr<InputNormalizerInterface> input_normalizer_;
  // Turns touch points into key alternatives for AppendTouchPoint.
  TouchSpatialDecoder touch_decoder_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_HMM_ENGINE_H_
