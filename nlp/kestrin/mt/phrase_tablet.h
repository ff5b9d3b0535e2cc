// The phrase table of one sentence: each source phrase the sentence offers
// with the target phrases that may translate it, each with its score,
// feature values, word alignments and filter reason; plus the helpers that
// read a sentence's words and annotations off its segment and the 64-bit
// word-alignment encoding.
//
//   kestrin_mt::PhraseTablet tablet(config, "a b", segment, ffs);
//   auto& options = tablet.InsertSrcPhrase(kestrin_mt::SrcPhrase{{"a", "b"}});
//   kestrin_mt::PhraseTablet::InsertTrgPhrase(&options, target, score);
//   absl::StatusOr<kestrin_mt::PhraseTablet> copy = kestrin_mt::PhraseTablet::Deserialize(pb);
//
// Alignment word: byte r belongs to row r and bit c of it is set when row r
// is aligned to column c, so at most 8 x 8 positions. In `alignment_s2t`
// rows are source positions, in `alignment_t2s` target positions.
#ifndef TOLVA_NLP_KESTRIN_MT_PHRASE_TABLET_H_
#define TOLVA_NLP_KESTRIN_MT_PHRASE_TABLET_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "nlp/kestrin/base/hybrid_vector.h"
#include "nlp/kestrin/mt/ff_spec.pb.h"
#include "nlp/kestrin/mt/phrase_tablet.pb.h"
#include "nlp/kestrin/nlp/config.h"
#include "nlp/preproc/segments/segment.pb.h"

namespace kestrin_mt {

// False for NOT_FILTERED and REACTIVATED, the reasons that leave an option
// usable.
bool IsFiltered(const TrgPhrasePB_FilterReason& reason);

struct SrcPhrase {
  std::vector<std::string> words;

  void Serialize(SrcPhrasePB* out) const;
  void Deserialize(const SrcPhrasePB& in);

  friend bool operator<(const SrcPhrase& a, const SrcPhrase& b) { return a.words < b.words; }
};

struct TrgPhrase {
  std::vector<std::string> words;
  // The source side of the phrase pair.
  std::vector<std::string> source_words;
  kestrin_base::HybridVector ffs{0, 0};
  uint64_t alignment_s2t = 0;
  uint64_t alignment_t2s = 0;
  TrgPhrasePB_FilterReason filter_reason = TrgPhrasePB::NOT_FILTERED;

  // Writes everything but the score, which the tablet owns.
  void Serialize(TrgPhrasePB* out) const;
  void Deserialize(const TrgPhrasePB& in);

  // The features take no part: options differing only in them are one key.
  friend bool operator<(const TrgPhrase& a, const TrgPhrase& b);
};

class PhraseTablet {
 public:
  using TrgPhrases = std::map<TrgPhrase, float>;
  using Phrases = std::map<SrcPhrase, TrgPhrases>;

  // Copies the four; no options yet.
  PhraseTablet(const kestrin_nlp::Config& config, absl::string_view sentence,
               const nlp::Segment& preproc, const std::vector<FF>& ffs);
  // For a message this process wrote: a configuration text that does not
  // parse stops the process. Messages from elsewhere go through Deserialize.
  explicit PhraseTablet(const PhraseTabletPB& pb);
  PhraseTablet(const PhraseTablet&) = default;
  PhraseTablet& operator=(const PhraseTablet&) = default;
  // Takes the two maps over (the source keeps them empty) and copies the rest.
  PhraseTablet(PhraseTablet&& other);

  // The entry of a source phrase, added empty when new.
  TrgPhrases& InsertSrcPhrase(const SrcPhrase& src);
  // Keeps an equal target phrase already present, with its score; returns
  // whether `trg` went in.
  static bool InsertTrgPhrase(TrgPhrases* options, const TrgPhrase& trg, float score);

  void Serialize(PhraseTabletPB* out) const;
  // An invalid-argument error when `config` is not a configuration text
  // that names both languages. Items with equal source phrases merge; of
  // equal target phrases the first stays.
  static absl::StatusOr<PhraseTablet> Deserialize(const PhraseTabletPB& pb);

  // One line per option: source words, a tab, target words, then " name=value"
  // per dense feature, named after the feature function of its index (a
  // feature beyond the last function is named by its index).
  std::vector<std::string> ToString() const;

  const Phrases& phrases() const { return phrases_; }
  const kestrin_nlp::Config& config() const { return config_; }
  const std::string& sentence() const { return sentence_; }
  const nlp::Segment& preproc() const { return preproc_; }
  const std::vector<FF>& ffs() const { return ffs_; }
  const std::map<uint64_t, std::string>& id_to_text() const { return id_to_text_; }

 private:
  static PhraseTablet DeserializeOrDie(const PhraseTabletPB& pb);

  Phrases phrases_;
  kestrin_nlp::Config config_;
  std::string sentence_;
  nlp::Segment preproc_;
  std::vector<FF> ffs_;
  std::map<uint64_t, std::string> id_to_text_;
};

// The raw text of every token, in token order.
std::vector<std::string> GetRawTokens(const nlp::Segment& segment);

// The surface words of the sentence (a token's surface split at spaces), in
// token order, or with `reordered` in the order its REORDERING annotations
// give. An out-of-range error when a position lies outside the tokens; a
// position given twice leaves the overwritten token's words out.
absl::StatusOr<std::vector<std::string>> GetSurfaceTokens(const nlp::Segment& segment,
                                                          bool reordered);

// One entry per word, in the order GetSurfaceTokens gives them: the word's
// token's first annotation of `type`, or null when it has none. Words are
// split at spaces with `split_on_space`, else at tabs. Same errors as
// GetSurfaceTokens; the entries point into `segment`.
absl::StatusOr<std::vector<const nlp::TokenAnnotation*>> GetTokenAnnotations(
    const nlp::Segment& segment, nlp::TokenAnnotation::AnnotationTypes type, bool reordered,
    bool split_on_space);

// Row to columns; rows without a bit have no entry.
std::map<int, std::set<int>> PhraseAlignment(uint64_t alignment);
// Row r is the r-th list. More than 8 lists, or a list of more than 8
// values, give 0; columns above 7 are ignored.
uint64_t PhraseAlignment(absl::Span<const std::vector<uint16_t>> rows);
// A row outside 0-7 gives 0; columns outside 0-7 are ignored.
uint64_t PhraseAlignment(const std::map<int, std::set<int>>& rows);
// Swaps rows and columns.
uint64_t TransposeAlignment(uint64_t alignment);
// A phrase's alignments as one list of columns per source (target) word;
// empty when either side has more than 8 words.
std::vector<std::vector<uint16_t>> PhraseAlignmentS2T(const TrgPhrase& phrase);
std::vector<std::vector<uint16_t>> PhraseAlignmentT2S(const TrgPhrase& phrase);

}  // namespace kestrin_mt

#endif  // TOLVA_NLP_KESTRIN_MT_PHRASE_TABLET_H_
