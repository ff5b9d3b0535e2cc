// Phrase tablets of the phrase-based decoder for tests, benchmarks and fuzz
// seeds: an English-French tablet over a sentence of words, one token per
// word, with the options and reordering-group levels given.
//
//   kestrin_mt::PhraseTablet tablet = tolva_testing::MakePhraseTablet(
//       {"a", "b"}, {{"a", "x", -1.0f}, {"a b", "z", -2.5f}}, /*levels=*/{0, 1});
#ifndef TESTING_PHRASE_TABLET_BUILDER_H_
#define TESTING_PHRASE_TABLET_BUILDER_H_

#include <memory>
#include <string>
#include <vector>

#include "nlp/kestrin/mt/chart.h"
#include "nlp/kestrin/mt/phrase_tablet.h"

namespace tolva_testing {

struct TabletOption {
  // Words separated by single blanks.
  std::string src;
  std::string trg;
  float score = 0;
  kestrin_mt::TrgPhrasePB_FilterReason reason = kestrin_mt::TrgPhrasePB::NOT_FILTERED;
  // The target phrase's dense feature values.
  std::vector<double> dense;
};

// The configuration of every tablet made here.
const kestrin_nlp::Config& TabletConfig();

// `levels`: empty for no RIFT_GROUPS annotations, else one per word, where
// a negative level leaves the word without one.
kestrin_mt::PhraseTablet MakePhraseTablet(const std::vector<std::string>& words,
                                          const std::vector<TabletOption>& options,
                                          const std::vector<int>& levels = {},
                                          const std::vector<kestrin_mt::FF>& ffs = {});

// A chart of the default spec reset to such a tablet (without levels); a
// tablet the chart refuses ends the test program.
std::unique_ptr<kestrin_mt::Chart> MakeChart(const std::vector<std::string>& words,
                                             const std::vector<TabletOption>& options,
                                             const std::vector<kestrin_mt::FF>& ffs = {});

}  // namespace tolva_testing

#endif  // TESTING_PHRASE_TABLET_BUILDER_H_
