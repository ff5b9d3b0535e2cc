/*
 * Scores a text by cutting it into subword pieces and asking a language model for the cost of that
 * sequence, then blends the cost with a candidate's incoming score and sorts, lowest first. Load()
 * must succeed before anything can be scored; the scoring methods are const and only read what it
 * stored. RescoreTransliteration() returns its errors, while RescoreTopKTransliterations() absorbs
 * them candidate by candidate, so its result is as long as its input.
 */
#include "nlp/quend/translit/api/lm_rescoring.h"

#include <algorithm>
#include <cmath>

#include "file/base/interface/helpers.h"
#include "file/base/options/options.h"
#include "nlp/quend/translit/api/piece_language_model.h"
#include "sentencepiece_processor.h"
#include "util/status/ret_check.h"
#include "util/status/status_macros.h"

namespace translit {
namespace api {
namespace {

// The processor reads only the operating system's files; embedded models
// come through the file library.
absl::Status LoadSubwordModel(sentencepiece::SentencePieceProcessor& spm,
                              absl::string_view path) {
  std::string bytes;
  RETURN_IF_ERROR(file::GetContents(path, &bytes, file::Defaults()));
  return spm.LoadFromSerializedProto(bytes);
}

// Null means failure, with the reason in `*problem`: set here if the file cannot be read,
// otherwise left to PieceLanguageModel::Read().
std::unique_ptr<PieceLanguageModel> ReadLanguageModel(absl::string_view path,
                                                      std::string* problem) {
  std::string bytes;
  if (absl::Status read = file::GetContents(path, &bytes, file::Defaults()); !read.ok()) {
    *problem = read.ToString();
    return nullptr;
  }
  return PieceLanguageModel::Read(bytes, std::string(path), problem);
}

}  // namespace

LMRescorer::LMRescorer() = default;
LMRescorer::~LMRescorer() = default;

absl::Status LMRescorer::Load(absl::string_view spm_file, absl::string_view fst_file,
                              std::pair<float, float> weights) {
  auto spm = std::make_unique<sentencepiece::SentencePieceProcessor>();
  RET_CHECK_OK(LoadSubwordModel(*spm, spm_file));
  // From here on a failure leaves the new spm_ and weights_ beside the previous lm_, which is why
  // a rescorer whose Load() failed must not be used further.
  spm_ = std::move(spm);
  weights_ = weights;

  std::string problem;
  std::unique_ptr<PieceLanguageModel> fst = ReadLanguageModel(fst_file, &problem);
  RET_CHECK(fst != nullptr) << "Could not read FST file: " << fst_file << " (" << problem << ")";
  RET_CHECK(fst->NumStates() >= 1) << "Could not load empty FST.";
  // Pieces are looked up by name: without a table nothing could be scored.
  RET_CHECK(fst->HasInputSymbols()) << "The FST has no input symbols: " << fst_file;
  lm_ = std::move(fst);
  return absl::OkStatus();
}

absl::StatusOr<std::pair<std::string, float>> LMRescorer::RescoreTransliteration(
    absl::string_view text) const {
  if (spm_ == nullptr || lm_ == nullptr) {
    return absl::FailedPreconditionError("The rescorer is not loaded.");
  }
  std::vector<std::string> pieces;
  RETURN_IF_ERROR(spm_->Encode(text, &pieces));
  ASSIGN_OR_RETURN(const float cost, lm_->Cost(pieces));
  return std::make_pair(std::string(text), cost);
}

std::vector<std::pair<std::string, float>> LMRescorer::RescoreTopKTransliterations(
    absl::Span<const std::pair<std::string, float>> candidates) const {
  std::vector<std::pair<std::string, float>> result;
  result.reserve(candidates.size());
  for (const auto& [text, score] : candidates) {
    absl::StatusOr<std::pair<std::string, float>> rescored = RescoreTransliteration(text);
    if (!rescored.ok()) {
      // The old score is kept as it is, not multiplied by weights_.first, and is sorted among the
      // blended ones.
      result.emplace_back(text, score);
      continue;
    }
    // The blend is score × first + cost × second, rounded once. With weights {0.5, 2}, a score of
    // 4 and a cost of 1 give 2 + 2 = 4.
    result.emplace_back(text,
                        std::fma(score, weights_.first, rescored->second * weights_.second));
  }
  // A score that is not a number (from a damaged model upstream) goes last
  // rather than break the ordering the sort needs.
  std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
    // A number comes before a NaN and two NaNs count as equal, which gives std::sort the strict
    // weak ordering it requires.
    if (std::isnan(a.second) || std::isnan(b.second)) {
      return !std::isnan(a.second) && std::isnan(b.second);
    }
    return a.second < b.second;
  });
  return result;
}

}  // namespace api
}  // namespace translit
