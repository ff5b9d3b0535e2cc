// Seed inputs of louds_reverse_ngram_model_reader_fuzzer: a trigram model
// in each label width, one with its own unknown-word penalty and one of
// unigrams only.
#include <cstdint>
#include <string>
#include <utility>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/louds_ngram_model_writer.h"

namespace {

using tolva_testing::LoudsLabels;
using tolva_testing::LoudsNgramModelSpec;

constexpr char kReverseLoudsFolder[] = "i18n/input/engine/hmm/internal/storage";
constexpr char kReverseLoudsTarget[] = "louds_reverse_ngram_model_reader_fuzzer";

// Ids index words, so 0 to 6 are valid and none_id 7 lies just past them. The trigrams overlap
// along the chain 3, 4, 5, 6, and both bigrams inside each one are listed: {4, 5, 6} has {4, 5}
// and {5, 6}. {0, 5} is a bigram without a longer n-gram.
LoudsNgramModelSpec ReverseLoudsSeedSpec() {
  LoudsNgramModelSpec spec;
  spec.words = {"<s>", "</s>", "<unk>", "der", "hund", "bellt", "laut"};
  spec.sentence_start_id = 0;
  spec.sentence_end_id = 1;
  spec.unk_id = 2;
  spec.none_id = 7;
  for (uint32_t w = 0; w < 7; ++w) {
    // Word 0 gets 18 and 3, word 6 gets 72 and 9, so no two unigrams share a number in the same
    // field and all fit in a byte.
    spec.ngrams.push_back({{w}, static_cast<uint8_t>(9 * (w + 2)), static_cast<uint8_t>(w + 3)});
  }
  spec.ngrams.push_back({{0, 3}, 21, 4});
  spec.ngrams.push_back({{0, 5}, 44, 2});
  spec.ngrams.push_back({{3, 4}, 18, 6});
  spec.ngrams.push_back({{4, 5}, 27, 5});
  spec.ngrams.push_back({{5, 6}, 33, 1});
  spec.ngrams.push_back({{0, 3, 4}, 11});
  spec.ngrams.push_back({{3, 4, 5}, 13});
  spec.ngrams.push_back({{4, 5, 6}, 17});
  return spec;
}

}  // namespace

TOLVA_FUZZ_SEEDS(LoudsReverseNgramModelSeeds) {
  const std::pair<const char*, LoudsLabels> widths[] = {
      {"8", LoudsLabels::k8}, {"16", LoudsLabels::k16}, {"compact", LoudsLabels::kCompact}};
  // The leading byte is the index into widths, and the model is written in that same width. The
  // single seeds below keep the pairing by hand: 1 with k16, 2 with kCompact.
  for (int i = 0; i < 3; ++i) {
    tolva_fuzz::Seed(kReverseLoudsFolder, kReverseLoudsTarget,
                     std::string("trigram_") + widths[i].first,
                     std::string(1, static_cast<char>(i)) +
                         tolva_testing::MakeLoudsReverseNgramModel(ReverseLoudsSeedSpec(),
                                                                   widths[i].second));
  }
  LoudsNgramModelSpec penalty = ReverseLoudsSeedSpec();
  // Only this value differs from the trigram spec, so the seed shares its words and n-grams with
  // trigram_16.
  penalty.unk_penalty = -2.5f;
  tolva_fuzz::Seed(kReverseLoudsFolder, kReverseLoudsTarget, "unk_penalty",
                   std::string(1, '\1') +
                       tolva_testing::MakeLoudsReverseNgramModel(penalty, LoudsLabels::k16));
  // Three words and no n-gram entries. The sentence end and none ids are not set and keep the
  // defaults of the spec.
  LoudsNgramModelSpec unigrams;
  unigrams.words = {"<s>", "<unk>", "ja"};
  unigrams.sentence_start_id = 0;
  unigrams.unk_id = 1;
  tolva_fuzz::Seed(kReverseLoudsFolder, kReverseLoudsTarget, "unigrams",
                   std::string(1, '\2') +
                       tolva_testing::MakeLoudsReverseNgramModel(unigrams, LoudsLabels::kCompact));
}
