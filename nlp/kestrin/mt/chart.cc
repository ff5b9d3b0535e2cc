/*
 * Turns one sentence's phrase tablet into a graph of translation options and works out the limits
 * on reordering them. Both Reset overloads store the tablet and run Build, which clears the
 * previous sentence, adds a node for each word boundary and links matching phrases as edges
 * between them. Build ends with ReorderingConstraints, which numbers the zones in rift_ and fills
 * the per-word limits in wall_. Edges point into the stored tablet, so they are valid only until
 * the next Reset.
 */
#include "nlp/kestrin/mt/chart.h"

#include <algorithm>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_join.h"
#include "nlp/kestrin/mt/rift.h"
#include "nlp/kestrin/nlp/config.h"
#include "util/qtl/map_util.h"

namespace kestrin_mt {
namespace {

void SetUpPseudoPhrases(const char* token, SrcPhrase* src, TrgPhrase* trg) {
  src->words = {token};
  trg->words = {token};
  trg->source_words = {token};
  trg->alignment_s2t = 1;
  trg->alignment_t2s = 1;
  trg->filter_reason = TrgPhrasePB::NOT_FILTERED;
}

// The first label's value of a word's RIFT_GROUPS annotation; a word without
// one (or without a label) is at level 0.
int Level(const nlp::TokenAnnotation* annotation) {
  if (annotation == nullptr || annotation->label_size() == 0) return 0;
  return annotation->label(0).value();
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const ChartEdge& edge) {
  // Stands in for a missing phrase, so an edge with null pointers can still be printed.
  static const std::vector<std::string> kNone;
  const std::vector<std::string>& src = edge.src_phrase ? edge.src_phrase->words : kNone;
  const std::vector<std::string>& trg = edge.trg_phrase ? edge.trg_phrase->words : kNone;
  return os << "SRC: " << absl::StrJoin(src, " ") << " TRG: " << absl::StrJoin(trg, " ")
            << " SPAN: " << edge.span.begin << " " << edge.span.end;
}

Chart::Chart(const ChartSpec& spec) : spec_(spec) {
  SetUpPseudoPhrases(kSentBeg, &initial_src_, &initial_trg_);
  SetUpPseudoPhrases(kSentEnd, &final_src_, &final_trg_);
  // Both pseudo edges point at this object's own members. The final span is a placeholder until
  // Build knows the sentence length.
  initial_ = ChartEdge{&initial_src_, &initial_trg_, 0, Span{-1, 0}};
  final_ = ChartEdge{&final_src_, &final_trg_, 0, Span{2147483646, 2147483647}};
  for (const ChartSpec::Config& config : spec_.config()) {
    const uint32_t id = kestrin_nlp::Config(config.label()).id();
    std::set<std::string>& tokens = qtl::InsertKeyOrDie(&zone_tokens_, id);
    tokens.insert(config.zone_tokens().begin(), config.zone_tokens().end());
    tokens.insert(config.more_zone_tokens().begin(), config.more_zone_tokens().end());
  }
}

absl::Status Chart::Reset(const PhraseTablet& pt) {
  pt_ = std::make_unique<PhraseTablet>(pt);
  return Build();
}

absl::Status Chart::Reset(PhraseTablet&& pt) {
  pt_ = std::make_unique<PhraseTablet>(std::move(pt));
  return Build();
}

const std::vector<FF>& Chart::FFs() const {
  // Gives callers a valid empty list before the first Reset; it is never freed, so the reference
  // stays good even during shutdown.
  static const std::vector<FF>* const kNone = new std::vector<FF>();
  return pt_ ? pt_->ffs() : *kNone;
}

void Chart::ClearSentence() {
  // zone_tokens_ is not cleared here, because it comes from the specification and serves every
  // sentence.
  filtered_.clear();
  Clear();
  backbone_.clear();
  max_len_at_.clear();
  rift_.clear();
  wall_.clear();
  max_phrase_len_ = 0;
  reordering_lock_ = 0;
}

absl::Status Chart::Build() {
  ClearSentence();
  CHECK(pt_ != nullptr) << "Build before Reset";
  absl::StatusOr<std::vector<std::string>> surface = GetSurfaceTokens(pt_->preproc(), true);
  if (!surface.ok()) return surface.status();
  const int n = static_cast<int>(surface->size());

  std::vector<Node*> nodes;
  nodes.reserve(n + 1);
  // n words have n + 1 boundaries, and a phrase over words j to j + k - 1 links node j to node j +
  // k.
  for (int p = 0; p <= n; ++p) nodes.push_back(NewNode(ChartNode()));

  const PhraseTablet::Phrases& phrases = pt_->phrases();
  for (const auto& [src, options] : phrases) {
    max_phrase_len_ = std::max(max_phrase_len_, static_cast<int>(src.words.size()));
  }
  max_len_at_.assign(n, 0);
  for (int j = 0; j < n; ++j) {
    SrcPhrase phrase;
    for (int k = 1; k <= max_phrase_len_ && j + k <= n; ++k) {
      phrase.words.push_back((*surface)[j + k - 1]);
      auto entry = phrases.find(phrase);
      // A miss does not end the search: a longer phrase may be in the tablet even when its
      // beginning is not.
      if (entry == phrases.end()) continue;
      for (const auto& [trg, score] : entry->second) {
        const ChartEdge edge{&entry->first, &trg, score, Span{j, j + k}};
        if (IsFiltered(trg.filter_reason)) {
          filtered_.push_back(std::make_unique<ChartEdge>(edge));
        } else {
          // k only grows within a start position, so the last write is the longest option that was
          // not filtered.
          max_len_at_[j] = k;
          NewEdge(nodes[j], nodes[j + k], edge);
        }
      }
    }
  }
  backbone_.assign(nodes.begin(), nodes.end());

  SizePseudoFeatures();
  // The end edge sits right after the last word. Once all words are covered the gap is n, so the
  // distortion feature charges it nothing.
  final_.span = Span{n, n + 1};

  if (VLOG_IS_ON(1)) VLOG(1) << Print(true);
  return ReorderingConstraints(*surface);
}

// The pseudo phrases need as many dense values as the tablet's features have weights: features
// with 3 and 1 weights give 4 zeros.
void Chart::SizePseudoFeatures() {
  size_t weights = 0;
  if (pt_ != nullptr) {
    for (const FF& ff : pt_->ffs()) weights += ff.weights_size();
  }
  initial_trg_.ffs.mutable_dense()->assign(weights, 0.0);
  final_trg_.ffs.mutable_dense()->assign(weights, 0.0);
}

absl::Status Chart::ReorderingConstraints(absl::Span<const std::string> surface) {
  CHECK(pt_ != nullptr) << "ReorderingConstraints before Reset";
  static const std::set<std::string>* const kNoTokens = new std::set<std::string>();
  auto found = zone_tokens_.find(static_cast<uint32_t>(pt_->config().id()));
  const std::set<std::string>& tokens = found != zone_tokens_.end() ? found->second : *kNoTokens;
  CHECK_EQ(backbone_.size(), surface.size() + 1);

  const int n = static_cast<int>(surface.size());
  auto marked = [&](int p) { return tokens.count(surface[p]) != 0; };
  auto starts = [&](int p) {
    // zone_starts_ may be shorter than the sentence; positions beyond it start no zone.
    return static_cast<size_t>(p) < zone_starts_.size() && zone_starts_[p];
  };
  // Entry p + 1 belongs to word p, with an extra entry at each end for the sentence boundaries.
  rift_.assign(n + 2, 0);
  for (int p = 0; p < n; ++p) {
    // A marked word opens a zone and so does the word after it, so it stands alone: "a , b" with
    // the comma marked gives 0 1 2 3 4. Testing p == 0 first keeps p - 1 in range.
    const bool opens = p == 0 || marked(p) || marked(p - 1) || starts(p);
    rift_[p + 1] = rift_[p] + (opens ? 1 : 0);
  }
  rift_[n + 1] = rift_[n] + 1;
  // The default is larger than any count computed below, which is at most n.
  wall_.assign(n + 2, n + 2);

  absl::StatusOr<std::vector<const nlp::TokenAnnotation*>> annotations =
      GetTokenAnnotations(pt_->preproc(), nlp::TokenAnnotation::RIFT_GROUPS, true, true);
  if (!annotations.ok()) return annotations.status();
  CHECK_EQ(wall_.size(), annotations->size() + 2);

  // Groups apply only when the first word is annotated; later words without an annotation count as
  // level 0.
  if (n > 0 && annotations->front() != nullptr) {
    std::vector<int> level(n);
    for (int p = 0; p < n; ++p) level[p] = Level((*annotations)[p]);
    // A word that starts a deeper group than its left neighbour inside one
    // zone starts a new zone; later zones move up.
    std::vector<int> split = rift_;
    int shift = 0;
    for (int p = 1; p < n; ++p) {
      // Compares the original numbers, which is why the shifted ones go into a copy. Levels 0 0 1
      // 1 in a single zone turn 0 1 1 1 1 2 into 0 1 1 2 2 3.
      if (level[p - 1] < level[p] && rift_[p] == rift_[p + 1]) ++shift;
      split[p + 1] += shift;
    }
    split[n + 1] += shift;
    rift_ = std::move(split);
    // A word may be followed by the words up to the next rise in level.
    wall_[n + 1] = 0;
    int count = 0;
    // Runs backwards so that count holds the words left before the next rise. Levels 0 0 1 1 give
    // the words 1, 0, 1, 0, and the sentence start gets 2.
    for (int p = n; p >= 1; --p) {
      if (p == n || level[p - 1] < level[p]) count = 0;
      wall_[p] = count;
      ++count;
    }
    wall_[0] = count;
  }

  VLOG(1) << "rifts: " << FormatZoneNumbers(rift_);
  VLOG(1) << "walls: " << FormatZoneNumbers(wall_);
  return absl::OkStatus();
}

}  // namespace kestrin_mt
