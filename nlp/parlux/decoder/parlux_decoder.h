// ParluxDecoder: the phrase-based decoder of the camera-text front end. It
// picks the best segmentation of a tokenised sentence given the phrase
// table the dictionary supplies.
//
//   ParluxDecoder decoder(options);
//   std::map<std::string, std::set<DecoderTargetAndCost, CompareTandC>> phrases;
//   phrases["guten tag"].insert({"good day", 0.5f});
//   absl::StatusOr<std::vector<TranslationEntry>> out =
//       decoder.Decode2({{0, "guten"}, {1, "tag"}}, phrases, false);
//
// The phrase search is not part of this build yet: a decoder keeps its
// options and refuses every sentence (IsBuilt() is false), so that no
// caller takes an empty result for a translation. One decoder serves one
// thread at a time.
#ifndef TOLVA_NLP_PARLUX_DECODER_PARLUX_DECODER_H_
#define TOLVA_NLP_PARLUX_DECODER_PARLUX_DECODER_H_

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "nlp/parlux/decoder/decoder_options.h"
#include "nlp/parlux/decoder/offline_decoder_base.h"

// One target option of the phrase table: target words joined by single
// spaces, and its cost.
struct DecoderTargetAndCost {
  std::string target;
  float cost = 0;
};

// By target bytes (unsigned, a proper prefix first), then by ascending cost;
// options equal in both are one.
struct CompareTandC {
  bool operator()(const DecoderTargetAndCost& a,
                  const DecoderTargetAndCost& b) const;
};

// One decoded phrase: the input words [start, start + length) and their
// translation.
struct TranslationEntry {
  TranslationEntry() = default;
  TranslationEntry(int16_t start, int16_t length, std::string text)
      : start(start), length(length), text(std::move(text)) {}
  int16_t start = 0;
  int16_t length = 0;
  std::string text;
};

bool operator==(const TranslationEntry& a, const TranslationEntry& b);

// "[cost] target" and "start,length: text", as the verbose logs print them.
std::ostream& operator<<(std::ostream& os, const DecoderTargetAndCost& option);
std::ostream& operator<<(std::ostream& os, const TranslationEntry& entry);

class ParluxDecoder : public OfflineDecoderBase {
 public:
  using PhraseTable =
      std::map<std::string, std::set<DecoderTargetAndCost, CompareTandC>>;

  // Copies the options; the decoder works in the TEXT process mode.
  explicit ParluxDecoder(const DecoderOptions& options);
  ParluxDecoder(const ParluxDecoder&) = delete;
  ParluxDecoder& operator=(const ParluxDecoder&) = delete;
  ~ParluxDecoder() override;

  const DecoderOptions& GetOptions() const { return options_; }
  // The TEXT mode's options; all empty when the options carry none.
  const DecoderModeOptions& GetModeOptions() const { return mode_options_; }

  // Whether this build has the phrase search; without it Decode2 always
  // fails, and the decoder's language model serves nothing.
  static bool IsBuilt();

  // The best segmentation of the (input position, word) pairs under the
  // phrase table; `passthrough` lets unknown words through.
  absl::StatusOr<std::vector<TranslationEntry>> Decode2(
      const std::vector<std::pair<int, absl::string_view>>& words,
      const PhraseTable& phrases, bool passthrough) const;

 private:
  DecoderOptions options_;
  DecoderModeOptions mode_options_;
};

#endif  // TOLVA_NLP_PARLUX_DECODER_PARLUX_DECODER_H_
