/*
 * Answers the read-only queries of HmmEngine about segments, tokens, input units, candidates and
 * scores with constants. The answers agree with each other: counts are 0, so a loop bounded by
 * them never asks for an element, and the element getters that return pointers give nullptr.
 * Indexes are not checked against anything, and no argument or member is read, so a query neither
 * depends on earlier calls nor changes later ones.
 */
#include "i18n/input/engine/hmm/internal/decoder/hmm_engine.h"

namespace i18n_input::engine::hmm {

// Both values are -1, which keeps this answer distinct from Range(0, 0), a range that sits at a
// real position.
HmmEngine::Range HmmEngine::GetDecodingRange() const { return Range(-1, -1); }

HmmEngine::Range HmmEngine::GetConvertedSegmentsRange() const { return Range(-1, -1); }

int HmmEngine::GetSegmentCount() const { return 0; }

// The segment queries below take a reference, so a caller must test this pointer before
// dereferencing it to call them. With GetSegmentCount() at 0, a loop over the segments never gets
// that far.
const Segment* HmmEngine::GetSegment(int /*index*/) const { return nullptr; }

bool HmmEngine::IsSegmentConverted(const Segment& /*segment*/) const { return false; }

bool HmmEngine::IsSegmentConvertible(const Segment& /*segment*/) const { return false; }

bool HmmEngine::IsSegmentTargeted(const Segment& /*segment*/) const { return false; }

bool HmmEngine::IsSegmentTokenFullyMatched(const Segment& /*segment*/) const { return false; }

HmmEngine::Range HmmEngine::GetSegmentRange(const Segment& /*segment*/) const {
  return Range(-1, -1);
}

std::string HmmEngine::GetSegmentConvertedString(const Segment& /*segment*/) const { return ""; }

int HmmEngine::GetSegmentTokenCount(const Segment& /*segment*/) const { return 0; }

const Token* HmmEngine::GetSegmentToken(const Segment& /*segment*/, int /*index*/) const {
  return nullptr;
}

bool HmmEngine::IsTokenSelected(const Token& /*token*/) const { return false; }

HmmEngine::Range HmmEngine::GetTokenRange(const Token& /*token*/) const { return Range(-1, -1); }

std::string HmmEngine::GetTokenString(const Token& /*token*/) const { return ""; }

// The return type is an enumeration and the answer is one of its ordinary values, so KEY_INPUT
// from here says nothing about how a token was entered.
InputType HmmEngine::GetTokenInputType(const Token& /*token*/) const { return KEY_INPUT; }

std::string HmmEngine::GetTokenConfidentString(const Token& /*token*/) const { return ""; }

bool HmmEngine::IsTokenConfident(const Token& /*token*/) const { return false; }

std::string HmmEngine::GetTokenNormalizedString(const Token& /*token*/) const { return ""; }

// The category is -1 while the language below is 0, so one test for "no value" does not serve
// both.
int HmmEngine::GetTokenCategory(const Token& /*token*/) const { return -1; }

int HmmEngine::GetTokenLanguage(const Token& /*token*/) const { return 0; }

int HmmEngine::GetTokenInputUnitCount(const Token& /*token*/) const { return 0; }

const InputUnit* HmmEngine::GetTokenInputUnit(const Token& /*token*/, int /*index*/) const {
  return nullptr;
}

HmmEngine::Range HmmEngine::GetInputUnitRange(const InputUnit& /*unit*/) const {
  return Range(-1, -1);
}

std::string HmmEngine::GetInputUnitString(const InputUnit& /*unit*/) const { return ""; }

std::string HmmEngine::GetInputUnitConfidentString(const InputUnit& /*unit*/) const { return ""; }

bool HmmEngine::IsInputUnitConfident(const InputUnit& /*unit*/) const { return false; }

bool HmmEngine::IsInputUnitEmpty(const InputUnit& /*unit*/) const { return false; }

// With a count of 0 no index is in range, yet the string and range getters below still answer any
// index, with "" and Range(-1, -1).
int HmmEngine::GetTokenCandidateCount() const { return 0; }

std::string HmmEngine::GetTokenCandidateString(int /*index*/) const { return ""; }

HmmEngine::Range HmmEngine::GetTokenCandidateRange(int /*index*/) const { return Range(-1, -1); }

int HmmEngine::GetCandidateCount() const { return 0; }

bool HmmEngine::IsCandidateCorrected(int /*index*/) const { return false; }

// The value -1 matches no candidate index, whereas 0 would point at the first candidate.
int HmmEngine::GetHighlightedCandidate() const { return -1; }

std::string HmmEngine::GetCandidateString(int /*index*/) const { return ""; }

std::string HmmEngine::GetCandidateAnnotation(int /*index*/) const { return ""; }

int HmmEngine::GetCandidateSegmentCount(int /*index*/) const { return 0; }

const Segment* HmmEngine::GetCandidateSegment(int /*index*/, int /*segment_index*/) const {
  return nullptr;
}

HmmEngine::Range HmmEngine::GetCandidateRange(int /*index*/) const { return Range(-1, -1); }

// INVALID fits the candidate count of 0: no index names a candidate that could have a type.
proto::CandidateStatus_Type HmmEngine::GetCandidateType(int /*index*/) const {
  return proto::CandidateStatus::INVALID;
}

bool HmmEngine::IsCandidateDuplicated(int /*index*/) const { return false; }

int HmmEngine::GetCandidateTokenCount(int /*index*/) const { return 0; }

int HmmEngine::GetCandidateTokenFeatureCount(int /*index*/, int /*feature*/) const { return 0; }

const Token* HmmEngine::GetCandidateToken(int /*index*/, int /*token_index*/) const {
  return nullptr;
}

int HmmEngine::GetCandidatePrimaryDataSource(int /*index*/) const { return -1; }

// A mask of 0 has no source bit set, which agrees with the primary source of -1 above and with the
// false from IsCandidateFromSingleDataSource below.
int HmmEngine::GetCandidateDataSourceMask(int /*index*/) const { return 0; }

bool HmmEngine::IsCandidateFromSingleDataSource(int /*index*/) const { return false; }

int HmmEngine::GetDataSourceIndex(const std::string& /*data_id*/) const { return -1; }

float HmmEngine::GetInputChannelScore() const { return 0; }

int HmmEngine::GetPredictionCandidateCount() const { return 0; }

std::string HmmEngine::GetPredictionCandidateString(int /*index*/) const { return ""; }

int HmmEngine::GetPredictionCandidateDataSourceMask(int /*index*/) const { return 0; }

int HmmEngine::GetPredictionCandidateContextLength(int /*index*/) const { return 0; }

int HmmEngine::GetPredictionCandidateContextWordCount(int /*index*/) const { return 0; }

// This score and the two below are plain zeros for every index, so comparing candidates by them
// yields only ties.
float HmmEngine::GetCandidateRankingScore(int /*index*/) const { return 0; }

float HmmEngine::GetCandidateChannelScore(int /*index*/) const { return 0; }

float HmmEngine::GetCandidateWordScore(int /*index*/) const { return 0; }

}  // namespace i18n_input::engine::hmm
