/*
 * Builds a phrase tablet by hand from plain strings: the words become a tokenized segment, then
 * each option is added as a source phrase with one scored target phrase. The chart builder feeds
 * such a tablet, without levels, into a fresh chart.
 */
#include "testing/translator_data/phrase_tablet_builder.h"

#include "absl/log/check.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"

namespace tolva_testing {

const kestrin_nlp::Config& TabletConfig() {
  // Created on first use and never deleted, so the reference stays valid until the process ends.
  static const kestrin_nlp::Config* config =
      new kestrin_nlp::Config(i18n::languages::ENGLISH, i18n::languages::FRENCH);
  return *config;
}

kestrin_mt::PhraseTablet MakePhraseTablet(const std::vector<std::string>& words,
                                          const std::vector<TabletOption>& options,
                                          const std::vector<int>& levels,
                                          const std::vector<kestrin_mt::FF>& ffs) {
  nlp::Segment segment;
  for (size_t p = 0; p < words.size(); ++p) {
    nlp::Token* token = segment.add_token();
    token->set_raw(words[p]);
    token->set_surface(words[p]);
    // A list shorter than the sentence is accepted: levels {0} on two words annotates only the
    // first.
    if (p < levels.size() && levels[p] >= 0) {
      nlp::TokenAnnotation* group = token->add_annotation();
      group->set_type(nlp::TokenAnnotation::RIFT_GROUPS);
      group->add_label()->set_value(levels[p]);
    }
  }
  kestrin_mt::PhraseTablet tablet(TabletConfig(), absl::StrJoin(words, " "), segment, ffs);
  for (const TabletOption& option : options) {
    kestrin_mt::SrcPhrase src;
    // Two blanks in a row would yield an empty word between them, here and for the target.
    src.words = absl::StrSplit(option.src, ' ');
    kestrin_mt::TrgPhrase trg;
    trg.words = absl::StrSplit(option.trg, ' ');
    trg.source_words = src.words;
    trg.filter_reason = option.reason;
    trg.ffs.mutable_dense()->assign(option.dense.begin(), option.dense.end());
    kestrin_mt::PhraseTablet::InsertTrgPhrase(&tablet.InsertSrcPhrase(src), trg, option.score);
  }
  return tablet;
}

std::unique_ptr<kestrin_mt::Chart> MakeChart(const std::vector<std::string>& words,
                                             const std::vector<TabletOption>& options,
                                             const std::vector<kestrin_mt::FF>& ffs) {
  auto chart = std::make_unique<kestrin_mt::Chart>(kestrin_mt::ChartSpec());
  // Reset must not be skipped or fail quietly, since the caller gets the chart without a status.
  CHECK_OK(chart->Reset(MakePhraseTablet(words, options, {}, ffs)));
  return chart;
}

}  // namespace tolva_testing
