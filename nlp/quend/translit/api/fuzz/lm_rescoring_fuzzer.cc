// Language-model FST bytes handed to the rescorer (a tag's "lm.fst"), with
// the candidates scored by it: a damaged or unusable file fails to load, a
// loaded model answers every candidate exactly once, in ascending order, and
// a model whose paths never settle (negative cycles) does not hang.
// Input: a field holding the FST bytes, then candidates, one per line.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_split.h"
#include "compat/sentencepiece/fuzz/hand_made_spm_model.h"
#include "file/memfile/memfile.h"
#include "nlp/quend/translit/api/lm_rescoring.h"
#include "nlp/quend/utils/portable_init_ostrand.h"
#include "sentencepiece_model.pb.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

// "ab", "a", "b", "c" and "▁"; any other character is unknown.
const std::string& LmFuzzSubwordModel() {
  using Piece = sentencepiece::ModelProto::SentencePiece;
  static const std::string* const model = new std::string(
      tolva_fuzz::HandMadeSpmModel(sentencepiece::TrainerSpec::UNIGRAM,
                                   {{"ab", -1, Piece::NORMAL},
                                    {"a", -2, Piece::NORMAL},
                                    {"b", -2, Piece::NORMAL},
                                    {"c", -2, Piece::NORMAL},
                                    {"\xE2\x96\x81", -2, Piece::NORMAL}})
          .SerializeAsString());
  return *model;
}

struct LmFuzzInput {
  std::string lm;
  std::string candidates;
};

LmFuzzInput ReadLmFuzzInput(const uint8_t* data, size_t size) {
  tolva_fuzz::FuzzInput in(data, size);
  LmFuzzInput input;
  input.lm = in.Field();
  input.candidates = std::string(in.Rest());
  return input;
}

std::optional<std::string> LmOfInput(const uint8_t* data, size_t size) {
  return ReadLmFuzzInput(data, size).lm;
}

}  // namespace

TOLVA_FUZZ_TRANSDUCER(lm_rescoring_fuzzer, LmOfInput);

TOLVA_FUZZ_TARGET(lm_rescoring_fuzzer) {
  nlp_quend::utils::PortableInitOstrand();
  tolva_fuzz::QuietLogs();
  const LmFuzzInput input = ReadLmFuzzInput(data, size);
  const std::string& lm = input.lm;
  std::vector<std::pair<std::string, float>> candidates;
  float score = 0;
  for (absl::string_view line : absl::StrSplit(input.candidates, '\n')) {
    candidates.emplace_back(std::string(line), score);
    score += 0.5f;
  }

  RegisteredMemFile spm_file("/memfile/lm_rescoring_fuzzer/spm.model", LmFuzzSubwordModel(),
                             DISALLOW_MMAP);
  RegisteredMemFile lm_file("/memfile/lm_rescoring_fuzzer/lm.fst", lm, DISALLOW_MMAP);
  translit::api::LMRescorer rescorer;
  const bool loaded = rescorer
                          .Load("/memfile/lm_rescoring_fuzzer/spm.model",
                                "/memfile/lm_rescoring_fuzzer/lm.fst", {1.0f, 1.0f})
                          .ok();
  const std::vector<std::pair<std::string, float>> ranked =
      rescorer.RescoreTopKTransliterations(candidates);
  FUZZ_CHECK(ranked.size() == candidates.size());
  std::vector<std::string> texts_in, texts_out;
  for (const auto& c : candidates) texts_in.push_back(c.first);
  for (const auto& r : ranked) texts_out.push_back(r.first);
  std::sort(texts_in.begin(), texts_in.end());
  std::sort(texts_out.begin(), texts_out.end());
  FUZZ_CHECK(texts_in == texts_out) << "a candidate was lost or duplicated";
  for (size_t i = 1; i < ranked.size(); ++i) {
    if (std::isnan(ranked[i].second)) continue;
    FUZZ_CHECK(!std::isnan(ranked[i - 1].second) && ranked[i - 1].second <= ranked[i].second)
        << "out of order at " << i;
  }
  if (!loaded) {
    // Unscored candidates keep their scores, already ascending.
    for (size_t i = 0; i < ranked.size(); ++i) FUZZ_CHECK(ranked[i] == candidates[i]);
  }
  return 0;
}
