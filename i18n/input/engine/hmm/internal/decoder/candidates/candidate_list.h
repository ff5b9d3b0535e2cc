// CandidateList: the ordered conversion candidates of one input range. A fill
// collects candidates from the best paths of the Viterbi search and from the
// states of the state lattice, merges duplicates by text, orders them by
// strategy and ranking score, and reshapes the result (re-ranking, limits,
// promotions, highlight, emoji, annotation). The engine then reads each
// candidate's text, score, kind, range, segments and tokens.
//
//   CandidateList list(&state_lattice, &best_path_to_end, &filter, &viterbi,
//                      &token_builder, &segment_builder, generation_model);
//   list.ResetDecoderSetting(setting);
//   if (list.FillCandidateList(Range(0, last_vertex))) {
//     list.GetCandidateString(0);        // the best text
//     list.GetCandidateRankingScore(0);
//   }
//
// Everything the list borrows must outlive it, and the state lattice must not
// change while the list is read: candidates point into it.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_LIST_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_LIST_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/functional/function_ref.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_score_comparator.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/segment.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_compatible_filter_interface.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/token_builder.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/hmm/internal/edges/token.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"
#include "i18n/input/engine/hmm/public/generation_model_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

class AnnotationDictionary;
class CandidateList;
class LstmModel;

// A data model that may reorder or edit a filled list before its state
// candidates join; the engine loads one when its setting names a data id.
class CandidateListTwiddlerInterface : public DataModelInterface {
 public:
  // `text` is the input the first candidate covers, token by token.
  virtual void Twiddle(const std::string& text, CandidateList* list) = 0;
};

class CandidateList {
 public:
  using Range = lib::lattice::Range;
  using StatePath = Candidate::StatePath;

  // Nothing is owned; the Viterbi decoder and the generation model may be
  // null. No data models are set.
  CandidateList(const StateLattice* state_lattice,
                const lib::lattice::LatticeBestPathToEndRecorder* best_path_recorder,
                const StateCompatibleFilterInterface* compatible_filter,
                const ViterbiDecoder* viterbi_decoder, const TokenBuilder* token_builder,
                const SegmentBuilder* segment_builder,
                const GenerationModelInterface* generation_model);
  CandidateList(const CandidateList&) = delete;
  CandidateList& operator=(const CandidateList&) = delete;
  ~CandidateList();

  // Takes the candidate-list settings; the list keeps its own defaults until
  // the first call.
  void ResetDecoderSetting(const proto::DecoderSetting& setting);
  // Empties the list and every cache; the highlight goes back to 0.
  void Reset();
  // Refills the list for `range`. False, with the previous list kept, when
  // range.end is not below the state lattice's vertex count; false as well
  // when the new list is empty.
  bool FillCandidateList(const Range& range);

  // Keeps at most `limit` candidates of the data source `index`; applies
  // only to lists of 16 or more.
  void AddCandidatesCountLimits(int index, int32_t limit);
  void ClearCandidatesCountLimits();
  // `separator` goes between the texts of two states whose languages are
  // `previous_language` and `next_language`.
  void AddCandidatesSeparator(int32_t previous_language, int32_t next_language,
                              const std::string& separator);
  void ClearCandidatesSeparators();

  // Data models, each may be null (the step that uses it is skipped); none
  // is owned.
  void set_twiddler(CandidateListTwiddlerInterface* twiddler) { twiddler_ = twiddler; }
  void set_emoji_dictionary(const DictionaryInterface* dictionary) {
    emoji_dictionary_ = dictionary;
  }
  void set_annotation_dictionary(const AnnotationDictionary* dictionary) {
    annotation_dictionary_ = dictionary;
  }
  void set_rerank_model(LstmModel* model) { rerank_model_ = model; }

  // Adds a candidate made for the current range, merging it with one of the
  // same text where the rules say so; true when the list gained or changed a
  // candidate. A path candidate's vector must be one the list keeps (see
  // NewStatePathVector).
  bool AddCandidate(const Candidate& candidate, float path_score);
  // An empty state-path vector that the list keeps until its next reset.
  ScoredStatePathVector* NewStatePathVector();

  void HighlightCandidate(uint32_t index) { highlighted_index_ = index; }
  uint32_t highlighted_index() const { return highlighted_index_; }
  // False for an index outside the list; cached segments and tokens move
  // with their candidates.
  bool SwapCandidate(int i, int j);
  // Moves the candidate whose text the user selected over `range` to the
  // front; false when there is no selection or no such candidate.
  bool BoostSelectedCandidateInRange(const Range& range);
  // The first candidate with exactly this text, or -1.
  int FindCandidate(const std::string& text);

  // True when `a` orders before `b`, with the list's bonus settings or the
  // given ones. Computes both texts under the Cangjie ordering.
  bool CompareCandidate(Candidate* a, Candidate* b);
  bool CompareCandidate(Candidate* a, Candidate* b, bool single_state_bonus, bool viterbi_bonus);
  StrategyScorer CreateStrategyScorer(bool single_state_bonus, bool viterbi_bonus) const;
  RankingScorer CreateRankingScorer() const;

  // Queries by index; the caller checks 0 <= i < GetCandidateCount().
  int GetCandidateCount() const { return static_cast<int>(candidates_.size()); }
  const Candidate& GetCandidate(int i) const { return candidates_[i]; }
  const std::vector<Candidate>& candidates() const { return candidates_; }
  const std::string& GetCandidateString(int i);
  float GetCandidateRankingScore(int i) const { return candidates_[i].ranking_score(); }
  // EMODJI_CANDIDATE for an emoji, else the stored kind.
  CandidateType GetCandidateType(int i) const;
  bool IsCandidateCorrected(int i) const { return candidates_[i].corrected(); }
  const std::string& GetCandidateAnnotation(int i) const { return candidates_[i].annotation(); }
  // From the list's range start to the candidate's end, within the range.
  Range GetCandidateRange(int i) const;
  // Another candidate has the same text over a different range.
  bool IsCandidateDuplicated(int i) const;
  // Over the states of the first path (plus the channel offset), or of the
  // state.
  float GetCandidateChannelScore(int i) const;
  float GetCandidateWordScore(int i) const;
  // The plain sums, without the channel offset.
  void GetCandidateDetailedScore(int i, float* channel_score, float* word_score) const;
  int GetCandidateSegmentCount(int i);
  const Segment& GetCandidateSegment(int i, int j);
  int GetCandidateTokenCount(int i);
  // Null when `j` is outside the candidate's tokens.
  const Token* GetCandidateToken(int i, int j);
  // Characters of the confident input under the candidate's segments.
  int GetInputLength(int i);
  // The input under the candidate's segments, unit by unit.
  std::string GetInputString(int i);

  const std::string& GetAndCacheCandidateString(Candidate* candidate);
  // The per-state texts of a path candidate (empty for a state candidate).
  const std::vector<std::string>& GetAndCacheCandidateSequence(Candidate* candidate);
  std::string GetDecodingStateString(const DecodingState& state) const;
  static bool IsEndWithAutoCompletionState(const StatePath& path) {
    return Candidate::IsEndWithAutoCompletionState(path);
  }

  const Range& range() const { return range_; }
  // Never changed by the list; the engine reads it.
  float input_channel_score() const { return input_channel_score_; }

  // Verbose-log dumps, at `verbosity`.
  void DebugLogStateLattice(int verbosity) const;
  void DebugLogCandidateList(int verbosity, const Range& range);

 private:
  // Collection.
  void FillViterbiCandidates();
  void FillCandidatesFromStateLattice();
  // The state may open a candidate for the current range: it starts at the
  // range start, or earlier when the filter accepts it, or (accept_later)
  // later.
  bool IsCandidateStart(const DecodingState& state, bool accept_later) const;
  void MaybeMarkFullMatchSingleToken(Candidate* candidate, const StatePath* path);
  void SaveCandidate(const Candidate& candidate, uint16_t fingerprint);
  uint16_t GetCandidateFingerPrint(Candidate* candidate);
  // Merges `candidate` into `existing` (same text, end and priority).
  bool MergeCandidate(const Candidate& candidate, float path_score, Candidate* existing);
  // `existing` takes every field of `candidate`; a duplicated mark stays
  // with the slot.
  void AssignCandidate(const Candidate& candidate, Candidate* existing);

  // Texts, tokens and segments.
  void InitializeViterbiCandidateCachedStringAndSequence(Candidate* candidate);
  void InitializeStatePathStringAndSequence(const StatePath& path, std::string* text,
                                            std::vector<std::string>* sequence) const;
  void ComputeAllCandidateStrings();
  void GetTokensFromCandidate(const Candidate& candidate, std::vector<Token>* tokens) const;
  const std::vector<Token>& GetAndCacheTokensFromIndex(int i);
  const std::vector<Segment>& BuildSegmentsForCandidate(int i);
  // Forgets the cached tokens and segments, which are kept by index.
  void ClearIndexedCaches();
  // Moves the candidate at `index` to the front, those before it one down.
  bool MoveCandidateToFront(int index);
  // What tells a candidate apart however the list is reordered: its state
  // or its state-path vector.
  static const void* CandidateIdentity(const Candidate& candidate);

  // Ordering.
  void SortCandidateList();
  void SortCandidateListInternal(const StrategyScorer& strategy, const RankingScorer& ranking);

  // Reshaping of the filled list, before state candidates join.
  void RerankViterbiCandidates();
  void TwiddleCandidates();
  // Reshaping of the ordered list, in this order.
  void MaybeRemoveNonConfidentPornViterbiCandidates();
  void PruneViterbiCandidatesByLimits();
  void PruneCandidatesByCountLimits();
  void PruneMultiCharacterWordNonViterbiCandidates();
  void PruneCompletionCandidates();
  void PruneNonConfidentAndInitialExpansionCandidates();
  void PromoteUserDictionaryCandidate();
  void PruneCandidatesBySizeLimit();
  void ResetHighlightCandidate(const Range& range);
  void PromoteConfidentCandidate();
  void PromoteCandidateOverConfidentPath();
  void SwapLiteralInputCandidates();
  void AdjustEmojiLocationInCandidateList();
  void MaybeFillAnnotation();

  // Keeps the first `limit` candidates of a class (nothing happens for a
  // negative limit or one not below the list size).
  void KeepFirstCandidatesOfClass(int32_t limit, absl::FunctionRef<bool(int index)> in_class);
  // One code point, variation selectors aside.
  static bool IsSingleCharCandidate(absl::string_view text);
  // 0 or below: how far candidate k's scores fall short of the first one's.
  float GetConfidenceLevel(int k);

  // Emoji relocation: emoji text to its first position; pairs of word
  // position and emoji position, by word position; the slot after which each
  // emoji goes.
  using EmojiIndexMap = absl::flat_hash_map<std::string, int>;
  using EmojiMatchList = std::vector<std::pair<int, int>>;
  EmojiIndexMap BuildEmojiToIndexMap();
  EmojiMatchList BuildAnnotationToEmojiMap(const EmojiIndexMap& emoji_to_index,
                                           absl::flat_hash_set<std::string>* matched_emoji);
  std::vector<int> CalculateNewIndexOfEmojiAnnotation(const EmojiMatchList& matches) const;
  void FillEmojiCandidates(const EmojiMatchList& matches, const std::vector<int>& targets,
                           std::vector<Candidate>* new_list, std::vector<bool>* filled,
                           std::vector<bool>* used) const;
  void MarkUnMatchedEmojiCandidate(const absl::flat_hash_set<std::string>& matched_emoji,
                                   std::vector<bool>* used);
  void FillNonEmojiCandidates(const std::vector<bool>& used, std::vector<Candidate>* new_list,
                              std::vector<bool>* filled) const;

  // Borrowed.
  const StateLattice* state_lattice_;
  const lib::lattice::LatticeBestPathToEndRecorder* best_path_recorder_;
  const StateCompatibleFilterInterface* compatible_filter_;
  const ViterbiDecoder* viterbi_decoder_;
  const TokenBuilder* token_builder_;
  const SegmentBuilder* segment_builder_;
  const GenerationModelInterface* generation_model_;
  CandidateListTwiddlerInterface* twiddler_ = nullptr;
  const DictionaryInterface* emoji_dictionary_ = nullptr;
  const AnnotationDictionary* annotation_dictionary_ = nullptr;
  LstmModel* rerank_model_ = nullptr;

  std::vector<Candidate> candidates_;
  // Fingerprint to the indices of the candidates added under it, in order.
  absl::flat_hash_map<uint16_t, std::vector<int>> fingerprint_index_;
  // Candidates that share their text with one of another range, kept by
  // identity so that the marks follow every reordering.
  absl::flat_hash_set<const void*> duplicated_;
  Range range_;
  std::map<int, std::vector<Token>> token_cache_;
  std::vector<std::vector<Segment>> segment_cache_;
  std::vector<std::unique_ptr<ScoredStatePathVector>> state_path_vectors_;
  float input_channel_score_ = 0;
  uint32_t highlighted_index_ = 0;
  // Per data-source index; unset entries hold the largest int32.
  std::vector<int32_t> count_limits_;
  absl::flat_hash_map<std::pair<int32_t, int32_t>, std::string> separator_rules_;
  proto::DecoderSetting decoder_setting_;

  // Setting copies, with the values the list holds before any setting.
  bool keep_duplicates_ = false;
  bool states_before_range_ = false;
  bool partial_candidates_ = false;
  bool completion_end_shift_ = false;
  bool full_range_strategy_ = true;
  int32_t multi_character_limit_ = 0;
  int32_t list_size_limit_ = 0;
  bool single_state_bonus_ = false;
  bool viterbi_bonus_ = false;
  bool confident_path_bonus_ = true;
  bool non_completion_bonus_ = true;
  bool confident_only_full_range_ = false;
  int32_t multi_state_viterbi_limit_ = 0;
  int32_t oov_viterbi_limit_ = -1;
  int32_t completion_limit_ = -1;
  bool fmst_enabled_ = false;
  float fmst_threshold_ = -3.4028235e38f;
  float confidence_threshold_ = 0;
  bool promote_over_confident_path_ = false;
  int32_t highlight_strategy_ = 0;
  bool keep_emoji_position_ = false;
  bool lstm_reranking_ = false;
  int32_t strategy_sorted_prefix_ = 5;
  int32_t non_confident_state_limit_ = 5;
  int32_t initial_expansion_limit_ = 10;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_LIST_H_
