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
// Options come from a package: options the search cannot serve (see
// CheckOptions) leave the decoder without a search, and every sentence then
// fails with that reason instead of stopping the process. One decoder
// serves one thread at a time.
#ifndef TOLVA_NLP_PARLUX_DECODER_PARLUX_DECODER_H_
#define TOLVA_NLP_PARLUX_DECODER_PARLUX_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "nlp/kestrin/base/hybrid_vector.h"
#include "nlp/common/word_id_map.h"
#include "nlp/kestrin/mt/ff_spec.pb.h"
#include "nlp/parlux/decoder/decoder_options.h"
#include "nlp/parlux/decoder/offline_decoder_base.h"

namespace kestrin_mt {
class Decoder;
}  // namespace kestrin_mt

namespace nlp_pomar {
namespace mobile {
class LiveModelBlock;
}  // namespace mobile
}  // namespace nlp_pomar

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
// translation. 32 bits: a sentence may hold more than 32,767 words.
struct TranslationEntry {
  TranslationEntry() = default;
  TranslationEntry(int32_t start, int32_t length, std::string text)
      : start(start), length(length), text(std::move(text)) {}
  int32_t start = 0;
  int32_t length = 0;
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

  // Copies the options and builds the search; the decoder works in the
  // TEXT process mode.
  explicit ParluxDecoder(const DecoderOptions& options);
  ParluxDecoder(const ParluxDecoder&) = delete;
  ParluxDecoder& operator=(const ParluxDecoder&) = delete;
  ~ParluxDecoder() override;

  const DecoderOptions& GetOptions() const { return options_; }
  // The TEXT mode's options; all empty when the options carry none.
  const DecoderModeOptions& GetModeOptions() const { return mode_options_; }

  // Whether the search can serve `options`: a TEXT mode with beam sizes of
  // at least 1, a jump width of at least 0 and finite weights and, with a
  // language model, three language-model weights, an n-gram order from 1 to
  // the model's, finite score ranges and a word-id specification the
  // model's ids can be made by. An invalid-argument error names the first
  // fault.
  static absl::Status CheckOptions(const DecoderOptions& options);

  // OK when the search was built; else why not.
  const absl::Status& status() const { return status_; }

  // Builds the search from the options; a refusal shows in status().
  void InitDecoder() override;

  // The most words one search decodes: its cost grows with the square of
  // its words. A longer run is cut into pieces of this many, each decoded
  // on its own, as the sentence splitter cuts a sentence too long for the
  // engines into pieces.
  static constexpr size_t kMaxSearchWords = 64;

  // The best segmentation of the (input position, word) pairs under the
  // phrase table, one entry per chosen phrase in the translation's order,
  // each at the input words it translates; entries count the input words
  // from 0. With no phrases, or with `passthrough`, each word comes
  // back as itself at its position. Words without a candidate are copied;
  // so is a word the search cannot take as one word (empty, or holding a
  // space, tab or newline), and the words on either side of it are decoded
  // apart. A mark (IsMark) without a candidate is no word of the
  // dictionary: where it is punctuation that parts a sentence (",", "!",
  // "\u2014", "\u3002"; not a quote, bracket or symbol) no word moves
  // across it. Such a mark that the language model knows is read by the
  // model where it stands; one it does not know is no word the search
  // moves or the model reads: the words around it are decoded as if it
  // were not there (so "the (house)" translates as "the house" does), and
  // it comes back as an entry of its own between the entries of the words
  // before it and those of the words after it where no entry translates
  // words on both sides ("gato negro ," for "black cat ,"), else beside the
  // word it is written against (`joined[i]`: word i follows word i - 1
  // with no space between; may be empty), else before the word after it
  // when it is an opening bracket or quote and after the word before it
  // otherwise; a pair of brackets or quotes around up to kMaxSearchWords
  // words whose translations stand together stands around them, however
  // the search ordered them. Fails when the decoder has no search, when no
  // translation covers a piece, and with a data-loss error when the
  // model's data fail the search (a candidate or feature score that is not
  // finite, a language model that contradicts itself); the decoder then
  // serves the next sentence.
  absl::StatusOr<std::vector<TranslationEntry>> Decode2(
      const std::vector<std::pair<int, absl::string_view>>& words,
      const PhraseTable& phrases, bool passthrough, const std::vector<bool>& joined = {}) const;

  // The same with uncosted candidates: a one-word key's cost 65536, a
  // longer key's 32768.
  absl::StatusOr<std::vector<TranslationEntry>> Decode(
      const std::vector<std::pair<int, absl::string_view>>& words,
      const std::map<std::string, std::set<std::string>>& phrases) const;

 private:
  // Where the segment of the search's input splits words.
  static constexpr char kWordSeparators[] = " \t\n";

  // Not empty and without a separator: one word of the search.
  static bool IsSearchWord(absl::string_view word);
  // Whether the options' language model holds `word` as a word of its own.
  bool LanguageModelKnows(absl::string_view word) const;
  // The entries of `words` (counted from 0), decoded in pieces that the
  // words the search cannot take part. `zone_starts[i]`: no word moves
  // across the start of word i.
  absl::Status DecodeWords(const std::vector<absl::string_view>& words,
                           const std::vector<bool>& zone_starts, const PhraseTable& phrases,
                           std::vector<TranslationEntry>* result) const;
  // Searches the words `input`, the first of them input word `first`, and
  // appends their entries; no word moves across the start of a word whose
  // `zone_starts` entry is set. `key_words`: the most words of a phrase
  // key.
  absl::Status DecodePiece(absl::Span<const absl::string_view> input,
                           absl::Span<const char> zone_starts, int32_t first,
                           const PhraseTable& phrases, int key_words,
                           std::vector<TranslationEntry>* result) const;
  // Appends one feature with its weights at the running value index.
  void AddFeature(const std::string& alias, const std::vector<double>& weights,
                  int* weight_idx);

  DecoderOptions options_;
  DecoderModeOptions mode_options_;
  // Registers the options' language model for the search, which is handed
  // the block's handle rather than an address.
  std::unique_ptr<nlp_pomar::mobile::LiveModelBlock> lm_block_;
  // The language model's ids of words, when the search has a model.
  WordIdSimpleFingerprintMap lm_word_ids_;
  std::unique_ptr<kestrin_mt::Decoder> decoder_;
  std::vector<kestrin_mt::FF> ffs_;
  int32_t num_features_ = 0;
  kestrin_base::HybridVector weights_{0, 0};
  absl::Status status_;
};

#endif  // TOLVA_NLP_PARLUX_DECODER_PARLUX_DECODER_H_
