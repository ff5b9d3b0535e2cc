// HmmEngine's read-out: the composition's segments and tokens, the input
// units under them and the candidates of the last fill. Nothing here
// decodes or changes the engine; an index outside its list gets a fixed
// empty answer.
#include <string>
#include <utility>

#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {

namespace {

// The features GetCandidateTokenFeatureCount counts.
enum EngineTokenFeature {
  // These values have to match HmmEngineInterface::TokenFeatureType, because callers pass the
  // feature as a plain int. GetCandidateTokenFeatureCount also relies on the order:
  // kFeatureUnknown is its lower bound and kFeatureFuzzyCorrection its upper one, so a feature
  // added after the latter needs that check moved.
  kFeatureUnknown = 0,
  kFeatureInitial = 1,
  kFeatureSpatialCorrection = 2,
  kFeatureMisorderCorrection = 3,
  kFeatureMissingCorrection = 4,
  kFeatureRedundancyCorrection = 5,
  kFeatureReplacementCorrection = 6,
  kFeatureFuzzyCorrection = 7,
};

// Tests one feature at a time. Most answers come from the token id inside `value`; spatial
// correction is asked of the token itself. A feature without a case, kFeatureUnknown included,
// gives false.
bool TokenHasFeature(const Token& token, int feature) {
  const uint64_t id = token.value.token_id();
  switch (feature) {
    case kFeatureInitial:
      // Either id is enough: a token whose current value is not an initial still counts when the
      // value it had originally was one.
      return token_utils::IsInitial(id) || token_utils::IsInitial(token.original_value.token_id());
    case kFeatureSpatialCorrection:
      return token.IsSpatialCorrection();
    case kFeatureMisorderCorrection:
      return token_utils::IsMisorderCorrection(id);
    case kFeatureMissingCorrection:
      return token_utils::IsMissingCorrection(id);
    case kFeatureRedundancyCorrection:
      return token_utils::IsRedundancyCorrection(id);
    case kFeatureReplacementCorrection:
      return token_utils::IsReplacementCorrection(id);
    case kFeatureFuzzyCorrection:
      return token_utils::IsFuzzyCorrection(id);
    default:
      return false;
  }
}

}  // namespace

// Shared last step for segment, normalized token, candidate and prediction strings. Both settings
// must be on before the BOW and EOW tags are removed; with either one off the text comes back
// unchanged. The text is taken by value, so the stripping edits a local copy and not the stored
// string.
std::string HmmEngine::StripSeparatorTagsIfUsed(std::string text) const {
  if (decoder_setting_.use_bow_and_eow() && decoder_setting_.use_word_separator_tags()) {
    string_utils::StripWordSeparatorTags(kBOWToken, kEOWToken, &text);
  }
  return text;
}

// Guard for the conversion candidate read-outs. The null test comes first, so a true result also
// means candidate_list_ may be dereferenced. With three candidates, 0 to 2 pass while -1 and 3
// fail; with no list every index fails.
bool HmmEngine::IsCandidateIndexValid(int index) const {
  return candidate_list_ != nullptr && index >= 0 && index < candidate_list_->GetCandidateCount();
}

// The prediction list is held as a member object and not through a pointer, so only the bounds
// need checking here.
bool HmmEngine::IsPredictionIndexValid(int index) const {
  return index >= 0 && index < prediction_candidate_list_.GetPredictionCandidateCount();
}

// Covers the whole input from vertex 0, whatever part of it has been converted or selected.
HmmEngine::Range HmmEngine::GetDecodingRange() const { return Range(0, LastInputVertex()); }

HmmEngine::Range HmmEngine::GetConvertedSegmentsRange() const {
  // Without a selection manager the answer is the empty range at the start, not the (-1, -1) that
  // marks a refusal elsewhere.
  return state_selection_manager_ == nullptr ? Range(0, 0)
                                             : state_selection_manager_->GetSelectedRange();
}

int HmmEngine::GetSegmentCount() const {
  // While decoding is owed the count is 0 even if the composition manager still holds segments.
  // GetSegment checks its index against this count, so it hands out null during that time too.
  if (composition_manager_ == nullptr || IsDecodingOwed()) return 0;
  return static_cast<int>(composition_manager_->segments().size());
}

const Segment* HmmEngine::GetSegment(int index) const {
  // A count above 0 implies that composition_manager_ is set, which is why the next line can use
  // it without a test of its own.
  if (index < 0 || index >= GetSegmentCount()) return nullptr;
  return &composition_manager_->segments()[index];
}

bool HmmEngine::IsSegmentConverted(const Segment& segment) const { return segment.converted(); }

bool HmmEngine::IsSegmentConvertible(const Segment& segment) const {
  return segment.convertible();
}

bool HmmEngine::IsSegmentTargeted(const Segment& segment) const { return segment.targeted(); }

bool HmmEngine::IsSegmentTokenFullyMatched(const Segment& segment) const {
  return segment.IsTokenFullyMatched();
}

HmmEngine::Range HmmEngine::GetSegmentRange(const Segment& segment) const {
  return segment.range();
}

std::string HmmEngine::GetSegmentConvertedString(const Segment& segment) const {
  return StripSeparatorTagsIfUsed(segment.converted_string());
}

int HmmEngine::GetSegmentTokenCount(const Segment& segment) const {
  return static_cast<int>(segment.tokens().size());
}

const Token* HmmEngine::GetSegmentToken(const Segment& segment, int index) const {
  if (index < 0 || index >= GetSegmentTokenCount(segment)) return nullptr;
  // The pointer refers into the segment's own token list, so it must not be used after that
  // segment is gone.
  return &segment.tokens()[index];
}

bool HmmEngine::IsTokenSelected(const Token& token) const { return token.selected; }

HmmEngine::Range HmmEngine::GetTokenRange(const Token& token) const { return token.range; }

std::string HmmEngine::GetTokenString(const Token& token) const {
  // Tokens entered in normalized form take their text from the token dictionary; other input types
  // build it from the token itself.
  if (token.GetInputType() == NORMALIZED_TOKEN_INPUT) return GetTokenNormalizedString(token);
  return token.GetString(/*confident=*/false);
}

InputType HmmEngine::GetTokenInputType(const Token& token) const { return token.GetInputType(); }

std::string HmmEngine::GetTokenConfidentString(const Token& token) const {
  // For normalized input the confident and the plain string are the same, since both come from the
  // dictionary lookup.
  if (token.GetInputType() == NORMALIZED_TOKEN_INPUT) return GetTokenNormalizedString(token);
  return token.GetString(/*confident=*/true);
}

bool HmmEngine::IsTokenConfident(const Token& token) const { return token.confident; }

// Looks the token value up in the dictionary and returns an empty string when the lookup fails.
std::string HmmEngine::GetTokenNormalizedString(const Token& token) const {
  std::string text;
  if (!token_dictionary_.GetToken(token.value, &text)) return "";
  // A dictionary that stores its strings reversed is undone here: a stored "cba" becomes "abc".
  // This has to come before the stripping, so that the separator tags are looked for in the
  // restored text.
  if (token_dictionary_.IsTokenStringReversed()) text = string_utils::ReverseUTF8String(text);
  return StripSeparatorTagsIfUsed(std::move(text));
}

int HmmEngine::GetTokenCategory(const Token& token) const {
  // The id is read as a category only for tokens that came from a token edge; the others get -1.
  return token.from_token_edge ? token_utils::GetCategory(token.value.token_id()) : -1;
}

int HmmEngine::GetTokenLanguage(const Token& token) const { return token.value.language(); }

int HmmEngine::GetTokenInputUnitCount(const Token& token) const {
  return static_cast<int>(token.input_units.size());
}

const InputUnit* HmmEngine::GetTokenInputUnit(const Token& token, int index) const {
  if (index < 0 || index >= GetTokenInputUnitCount(token)) return nullptr;
  return &token.input_units[index];
}

HmmEngine::Range HmmEngine::GetInputUnitRange(const InputUnit& unit) const {
  // A unit may have no edge. It then has no position, and (-1, -1) tells it apart from a real
  // range such as (2, 5) for an edge from vertex 2 to vertex 5.
  if (unit.edge == nullptr) return Range(-1, -1);
  return Range(unit.edge->start_vertex, unit.edge->end_vertex);
}

std::string HmmEngine::GetInputUnitString(const InputUnit& unit) const {
  return unit.GetString(/*confident=*/false);
}

std::string HmmEngine::GetInputUnitConfidentString(const InputUnit& unit) const {
  return unit.GetString(/*confident=*/true);
}

bool HmmEngine::IsInputUnitConfident(const InputUnit& unit) const {
  return unit.edge != nullptr && unit.edge->confident;
}

bool HmmEngine::IsInputUnitEmpty(const InputUnit& unit) const {
  // A missing edge and an edge with empty text both count as empty; GetInputUnitRange can tell the
  // two apart.
  return unit.edge == nullptr || unit.edge->text.empty();
}

int HmmEngine::GetTokenCandidateCount() const {
  return token_candidate_list_ == nullptr ? 0 : token_candidate_list_->size();
}

std::string HmmEngine::GetTokenCandidateString(int index) const {
  if (token_candidate_list_ == nullptr) return "";
  return token_candidate_list_->GetTokenCandidateString(index);
}

HmmEngine::Range HmmEngine::GetTokenCandidateRange(int index) const {
  Range range;
  // One call both checks the index and fills `range`; the null last argument means the token is
  // not wanted. `range` is used only when the call succeeds.
  if (token_candidate_list_ == nullptr ||
      !token_candidate_list_->GetTokenCandidate(index, &range, nullptr)) {
    return Range(-1, -1);
  }
  return range;
}

int HmmEngine::GetCandidateCount() const {
  return candidate_list_ == nullptr ? 0 : candidate_list_->GetCandidateCount();
}

bool HmmEngine::IsCandidateCorrected(int index) const {
  return IsCandidateIndexValid(index) && candidate_list_->IsCandidateCorrected(index);
}

int HmmEngine::GetHighlightedCandidate() const {
  // 0 is also the index of the first candidate, so a caller needs GetCandidateCount to know
  // whether anything is there to highlight.
  return candidate_list_ == nullptr ? 0 : static_cast<int>(candidate_list_->highlighted_index());
}

std::string HmmEngine::GetCandidateString(int index) const {
  if (!IsCandidateIndexValid(index)) return "";
  return StripSeparatorTagsIfUsed(candidate_list_->GetCandidateString(index));
}

std::string HmmEngine::GetCandidateAnnotation(int index) const {
  if (!IsCandidateIndexValid(index)) return "";
  // Unlike the candidate string, the annotation is returned as the list gives it, with no tag
  // stripping.
  return candidate_list_->GetCandidateAnnotation(index);
}

int HmmEngine::GetCandidateSegmentCount(int index) const {
  if (!IsCandidateIndexValid(index)) return 0;
  return candidate_list_->GetCandidateSegmentCount(index);
}

const Segment* HmmEngine::GetCandidateSegment(int index, int segment_index) const {
  if (!IsCandidateIndexValid(index)) return nullptr;
  // The list returns segments by reference, which cannot express "none", so the segment index has
  // to be checked before the call.
  if (segment_index < 0 || segment_index >= candidate_list_->GetCandidateSegmentCount(index)) {
    return nullptr;
  }
  return &candidate_list_->GetCandidateSegment(index, segment_index);
}

HmmEngine::Range HmmEngine::GetCandidateRange(int index) const {
  if (!IsCandidateIndexValid(index)) return Range(-1, -1);
  return candidate_list_->GetCandidateRange(index);
}

proto::CandidateStatus_Type HmmEngine::GetCandidateType(int index) const {
  if (!IsCandidateIndexValid(index)) return proto::CandidateStatus::INVALID;
  return candidate_list_->GetCandidateType(index);
}

bool HmmEngine::IsCandidateDuplicated(int index) const {
  return IsCandidateIndexValid(index) && candidate_list_->IsCandidateDuplicated(index);
}

int HmmEngine::GetCandidateTokenCount(int index) const {
  if (!IsCandidateIndexValid(index)) return 0;
  return candidate_list_->GetCandidateTokenCount(index);
}

int HmmEngine::GetCandidateTokenFeatureCount(int index, int feature) const {
  // Only 1 to 7 get past this line; 0 and 8, for example, return 0 before any token is looked at.
  if (feature <= kFeatureUnknown || feature > kFeatureFuzzyCorrection) return 0;
  // An invalid candidate index gives a token count of 0, so the loop is skipped and the result is
  // 0. For a valid candidate with three tokens, two of them fuzzy corrections, feature 7 gives 2.
  const int tokens = GetCandidateTokenCount(index);
  int count = 0;
  for (int j = 0; j < tokens; ++j) {
    const Token* token = GetCandidateToken(index, j);
    if (token != nullptr && TokenHasFeature(*token, feature)) ++count;
  }
  return count;
}

const Token* HmmEngine::GetCandidateToken(int index, int token_index) const {
  if (!IsCandidateIndexValid(index)) return nullptr;
  return candidate_list_->GetCandidateToken(index, token_index);
}

int HmmEngine::GetCandidatePrimaryDataSource(int index) const {
  // -1 keeps "no such candidate" apart from source index 0, in line with the negative result of
  // GetDataSourceIndex for an unknown id.
  if (!IsCandidateIndexValid(index)) return -1;
  return candidate_list_->GetCandidate(index).GetPrimaryDataSource();
}

int HmmEngine::GetCandidateDataSourceMask(int index) const {
  // A mask of 0 has no source bit set, so tests for a given source fail for an invalid index.
  if (!IsCandidateIndexValid(index)) return 0;
  return static_cast<int>(candidate_list_->GetCandidate(index).data_source_mask());
}

bool HmmEngine::IsCandidateFromSingleDataSource(int index) const {
  return IsCandidateIndexValid(index) &&
         candidate_list_->GetCandidate(index).IsFromSingleDataSource(
             decoder_setting_.single_data_source_test_flag());
}

int HmmEngine::GetDataSourceIndex(const std::string& data_id) const {
  return decoding_generation_model_.GetDictionaryIndex(data_id);
}

float HmmEngine::GetInputChannelScore() const {
  // One score for the whole list, hence no index; it reads 0 until a list exists.
  return candidate_list_ == nullptr ? 0 : candidate_list_->input_channel_score();
}

int HmmEngine::GetPredictionCandidateCount() const {
  return prediction_candidate_list_.GetPredictionCandidateCount();
}

// Every prediction read-out checks the index: callers pass theirs on.
std::string HmmEngine::GetPredictionCandidateString(int index) const {
  if (!IsPredictionIndexValid(index)) return "";
  return StripSeparatorTagsIfUsed(prediction_candidate_list_.GetPredictionCandidateString(index));
}

int HmmEngine::GetPredictionCandidateDataSourceMask(int index) const {
  if (!IsPredictionIndexValid(index)) return 0;
  return static_cast<int>(prediction_candidate_list_.GetPredictionCandidateDataSourceMask(index));
}

int HmmEngine::GetPredictionCandidateContextLength(int index) const {
  if (!IsPredictionIndexValid(index)) return 0;
  return static_cast<int>(prediction_candidate_list_.GetPredictionCandidateContextLength(index));
}

int HmmEngine::GetPredictionCandidateContextWordCount(int index) const {
  if (!IsPredictionIndexValid(index)) return 0;
  return static_cast<int>(
      prediction_candidate_list_.GetPredictionCandidateContextWordCount(index));
}

float HmmEngine::GetCandidateRankingScore(int index) const {
  // In the log domain 0 stands for a probability of 1, so this fallback can look like a very good
  // score. Check the index against GetCandidateCount before comparing scores; the same holds for
  // the two scores below.
  if (!IsCandidateIndexValid(index)) return 0;
  return candidate_list_->GetCandidateRankingScore(index);
}

float HmmEngine::GetCandidateChannelScore(int index) const {
  if (!IsCandidateIndexValid(index)) return 0;
  return candidate_list_->GetCandidateChannelScore(index);
}

float HmmEngine::GetCandidateWordScore(int index) const {
  if (!IsCandidateIndexValid(index)) return 0;
  return candidate_list_->GetCandidateWordScore(index);
}

}  // namespace i18n_input::engine::hmm
