/*
 * Runs a text through a stateful engine and reads the candidates back. Both Transliterate
 * overloads hold the mutex from decoding until the last candidate is copied out, because another
 * call would reset the engine and replace the list.
 */
#include "i18n/input/transliteration/hmm_decoder_transliterator.h"

#include <algorithm>
#include <string>
#include <utility>

#include "i18n/input/engine/hmm/engine.h"

namespace i18n_input::transliteration {

namespace hmm = ::i18n_input::engine::hmm;

HmmDecoderTransliterator::HmmDecoderTransliterator(std::unique_ptr<hmm::HmmEngine> engine)
    : engine_(std::move(engine)) {}

HmmDecoderTransliterator::~HmmDecoderTransliterator() = default;

bool HmmDecoderTransliterator::Decode(absl::string_view text) {
  // Without the reset, the input of the previous call would still be in the engine when the new
  // text is appended.
  engine_->Reset();
  const int end = engine_->Append({hmm::ScoredInput(std::string(text), 0.0f)}, hmm::STRING_INPUT);
  // A refused input leaves no range to decode, and the candidates of an
  // earlier call are gone with the reset.
  if (end < 0) return false;
  engine_->FillCandidateList(hmm::HmmEngine::Range(0, end));
  return true;
}

std::string HmmDecoderTransliterator::Transliterate(absl::string_view text) {
  absl::MutexLock lock(&mutex_);
  if (!Decode(text) || engine_->GetCandidateCount() <= 0) return "";
  return engine_->GetCandidateString(0);
}

std::vector<HmmDecoderTransliterator::Result> HmmDecoderTransliterator::Transliterate(
    absl::string_view text, int k) {
  std::vector<Result> results;
  // A negative k must not reach the min below; returning here also spares the lock and the
  // decoding.
  if (k <= 0) return results;
  absl::MutexLock lock(&mutex_);
  if (!Decode(text)) return results;
  // With five candidates and k = 3 this gives 3; with two candidates it gives 2.
  const int count = std::min(engine_->GetCandidateCount(), k);
  for (int i = 0; i < count; ++i) {
    results.push_back({engine_->GetCandidateString(i), engine_->GetCandidateRankingScore(i)});
  }
  return results;
}

}  // namespace i18n_input::transliteration
