/*
 * Holds the phrase options of a sentence in nested ordered maps, source phrase to target phrase to
 * score, and converts them to and from messages and to text. Insertion takes two steps:
 * InsertSrcPhrase yields the option map of a source phrase, which InsertTrgPhrase then fills;
 * Deserialize rebuilds a tablet through the same pair. The free functions work without a tablet:
 * some read words and annotations off a segment, others pack and unpack the 8 x 8 alignment bits.
 */
#include "nlp/kestrin/mt/phrase_tablet.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "absl/log/check.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"

namespace kestrin_mt {
namespace {

// The shortest of "%.15g" and "%.17g" that reads back as the same double.
std::string FormatValue(double v) {
  // NaN never equals itself, so the read-back test below would fail for it; the fixed text also
  // drops any sign.
  if (std::isnan(v)) return "nan";
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.*g", 15, v);
  // 0.1 + 0.2 prints as 0.3 with 15 digits, which reads back as a different double, so it takes
  // 17: 0.30000000000000004.
  if (std::strtod(buf, nullptr) != v) std::snprintf(buf, sizeof(buf), "%.*g", 17, v);
  return buf;
}

// The reordered position of a token: the value of the first label of its
// first REORDERING annotation, else `p`.
int GetPosition(int p, const nlp::Token& token) {
  for (const nlp::TokenAnnotation& a : token.annotation()) {
    if (a.type() != nlp::TokenAnnotation::REORDERING) continue;
    if (a.label_size() > 0 && a.label(0).has_value()) return a.label(0).value();
    return p;
  }
  return p;
}

// The tokens by position; a slot no token claims stays null.
absl::StatusOr<std::vector<const nlp::Token*>> PlaceTokens(const nlp::Segment& segment,
                                                           bool reordered) {
  const int n = segment.token_size();
  std::vector<const nlp::Token*> slots(n, nullptr);
  for (int i = 0; i < n; ++i) {
    const nlp::Token& token = segment.token(i);
    const int p = reordered ? GetPosition(i, token) : i;
    if (p < 0 || p >= n) {
      return absl::OutOfRangeError(
          absl::StrCat("token ", i, " has position ", p, " outside the ", n, " tokens"));
    }
    // A later token takes over a position already claimed. Positions 2, 0, 0 leave token 2 in slot
    // 0, nothing in slot 1 and token 0 in slot 2.
    slots[p] = &token;
  }
  return slots;
}

// `rows` must not exceed 8, or the shift would pass the end of the 64-bit word. Rows without a bit
// keep an empty list: 0x0201 with 3 rows gives {0}, {1}, {}.
std::vector<std::vector<uint16_t>> AlignmentLists(uint64_t alignment, size_t rows) {
  std::vector<std::vector<uint16_t>> lists(rows);
  for (size_t r = 0; r < rows; ++r) {
    for (int c = 0; c < 8; ++c) {
      if (alignment >> (8 * r + c) & 1) lists[r].push_back(c);
    }
  }
  return lists;
}

}  // namespace

bool IsFiltered(const TrgPhrasePB_FilterReason& reason) {
  return reason != TrgPhrasePB::NOT_FILTERED && reason != TrgPhrasePB::REACTIVATED;
}

void SrcPhrase::Serialize(SrcPhrasePB* out) const {
  out->Clear();
  for (const std::string& w : words) out->add_words(w);
}

void SrcPhrase::Deserialize(const SrcPhrasePB& in) {
  words.assign(in.words().begin(), in.words().end());
}

void TrgPhrase::Serialize(TrgPhrasePB* out) const {
  out->Clear();
  for (const std::string& w : words) out->add_words(w);
  for (const std::string& w : source_words) out->add_source_words(w);
  ffs.Serialize(out->mutable_ffs());
  out->set_alignment_s2t(alignment_s2t);
  out->set_alignment_t2s(alignment_t2s);
  out->set_filter_reason(filter_reason);
}

void TrgPhrase::Deserialize(const TrgPhrasePB& in) {
  words.assign(in.words().begin(), in.words().end());
  source_words.assign(in.source_words().begin(), in.source_words().end());
  ffs.Deserialize(in.ffs());
  alignment_s2t = in.alignment_s2t();
  alignment_t2s = in.alignment_t2s();
  filter_reason = in.filter_reason();
}

// The filter reason is part of the key, so the same phrase pair with two reasons makes two
// options.
bool operator<(const TrgPhrase& a, const TrgPhrase& b) {
  return std::tie(a.words, a.source_words, a.alignment_s2t, a.alignment_t2s, a.filter_reason) <
         std::tie(b.words, b.source_words, b.alignment_s2t, b.alignment_t2s, b.filter_reason);
}

PhraseTablet::PhraseTablet(const kestrin_nlp::Config& config, absl::string_view sentence,
                           const nlp::Segment& preproc, const std::vector<FF>& ffs)
    : config_(config), sentence_(sentence), preproc_(preproc), ffs_(ffs) {}

PhraseTablet::PhraseTablet(const PhraseTabletPB& pb) : PhraseTablet(DeserializeOrDie(pb)) {}

PhraseTablet PhraseTablet::DeserializeOrDie(const PhraseTabletPB& pb) {
  absl::StatusOr<PhraseTablet> tablet = Deserialize(pb);
  CHECK_OK(tablet.status());
  return *std::move(tablet);
}

PhraseTablet::PhraseTablet(PhraseTablet&& other)
    : phrases_(std::move(other.phrases_)),
      config_(other.config_),
      sentence_(other.sentence_),
      preproc_(other.preproc_),
      ffs_(other.ffs_),
      id_to_text_(std::move(other.id_to_text_)) {
  // A moved-from map is valid but its content is unspecified; clearing makes it surely empty.
  other.phrases_.clear();
  other.id_to_text_.clear();
}

PhraseTablet::TrgPhrases& PhraseTablet::InsertSrcPhrase(const SrcPhrase& src) {
  // The reference stays valid while other source phrases are added, since map entries do not move.
  return phrases_[src];
}

bool PhraseTablet::InsertTrgPhrase(TrgPhrases* options, const TrgPhrase& trg, float score) {
  // An option that differs from a present one only in its features or score is dropped along with
  // them.
  return options->emplace(trg, score).second;
}

void PhraseTablet::Serialize(PhraseTabletPB* out) const {
  out->Clear();
  for (const auto& [src, options] : phrases_) {
    PhraseTabletPB::Item* item = out->add_item();
    src.Serialize(item->mutable_src_phrase());
    for (const auto& [trg, score] : options) {
      TrgPhrasePB* t = item->add_trg_phrases();
      trg.Serialize(t);
      // Has to follow trg.Serialize, which clears the message first.
      t->set_score(score);
    }
  }
  out->set_config(config_.label());
  out->set_sentence(sentence_);
  *out->mutable_preproc() = preproc_;
  for (const FF& ff : ffs_) *out->add_ffs() = ff;
}

absl::StatusOr<PhraseTablet> PhraseTablet::Deserialize(const PhraseTabletPB& pb) {
  absl::StatusOr<kestrin_nlp::Config> config = kestrin_nlp::Config::Parse(pb.config());
  if (!config.ok()) return config.status();
  PhraseTablet tablet(*config, pb.sentence(), pb.preproc(),
                      std::vector<FF>(pb.ffs().begin(), pb.ffs().end()));
  for (const PhraseTabletPB::Item& item : pb.item()) {
    SrcPhrase src;
    src.Deserialize(item.src_phrase());
    TrgPhrases& options = tablet.InsertSrcPhrase(src);
    for (const TrgPhrasePB& t : item.trg_phrases()) {
      TrgPhrase trg;
      trg.Deserialize(t);
      // The message holds a double and the tablet a float: scores written by Serialize come back
      // exact, others may be rounded.
      InsertTrgPhrase(&options, trg, static_cast<float>(t.score()));
    }
  }
  return tablet;
}

std::vector<std::string> PhraseTablet::ToString() const {
  std::vector<std::string> lines;
  for (const auto& [src, options] : phrases_) {
    for (const auto& [trg, score] : options) {
      std::string line =
          absl::StrCat(absl::StrJoin(src.words, " "), "\t", absl::StrJoin(trg.words, " "));
      const std::vector<double>& dense = trg.ffs.dense();
      for (size_t i = 0; i < dense.size(); ++i) {
        // With one function named "lm" and dense values 0.5 and 2, the line for "a b" to "x" ends
        // in " lm=0.5 1=2".
        const std::string name = i < ffs_.size() ? ffs_[i].name() : absl::StrCat(i);
        absl::StrAppend(&line, " ", name, "=", FormatValue(dense[i]));
      }
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

std::vector<std::string> GetRawTokens(const nlp::Segment& segment) {
  std::vector<std::string> out;
  out.reserve(segment.token_size());
  for (const nlp::Token& token : segment.token()) out.push_back(token.raw());
  return out;
}

absl::StatusOr<std::vector<std::string>> GetSurfaceTokens(const nlp::Segment& segment,
                                                          bool reordered) {
  absl::StatusOr<std::vector<const nlp::Token*>> slots = PlaceTokens(segment, reordered);
  if (!slots.ok()) return slots.status();
  std::vector<std::string> words;
  for (const nlp::Token* token : *slots) {
    // Happens only with `reordered`, when two tokens share a position.
    if (token == nullptr) continue;
    for (absl::string_view w : absl::StrSplit(token->surface(), ' ', absl::SkipEmpty())) {
      words.emplace_back(w);
    }
  }
  words.shrink_to_fit();
  return words;
}

absl::StatusOr<std::vector<const nlp::TokenAnnotation*>> GetTokenAnnotations(
    const nlp::Segment& segment, nlp::TokenAnnotation::AnnotationTypes type, bool reordered,
    bool split_on_space) {
  absl::StatusOr<std::vector<const nlp::Token*>> slots = PlaceTokens(segment, reordered);
  if (!slots.ok()) return slots.status();
  std::vector<const nlp::TokenAnnotation*> out;
  // A surface of "new york" counts as two words at spaces and one at tabs, so the entries pair up
  // with the words of GetSurfaceTokens when splitting at spaces.
  const char delimiter = split_on_space ? ' ' : '\t';
  for (const nlp::Token* token : *slots) {
    // A slot no token claimed adds no words, as in GetSurfaceTokens.
    if (token == nullptr) continue;
    size_t words = 0;
    for (absl::string_view w : absl::StrSplit(token->surface(), delimiter, absl::SkipEmpty())) {
      (void)w;
      ++words;
    }
    const nlp::TokenAnnotation* annotation = nullptr;
    for (const nlp::TokenAnnotation& a : token->annotation()) {
      if (a.type() == type) {
        annotation = &a;
        break;
      }
    }
    // Each word of the token gets the same entry, null included, which keeps later entries in step
    // with their words.
    out.insert(out.end(), words, annotation);
  }
  return out;
}

std::map<int, std::set<int>> PhraseAlignment(uint64_t alignment) {
  std::map<int, std::set<int>> rows;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      if (alignment >> (8 * r + c) & 1) rows[r].insert(c);
    }
  }
  return rows;
}

uint64_t PhraseAlignment(absl::Span<const std::vector<uint16_t>> rows) {
  if (rows.empty() || rows.size() > 8) return 0;
  uint64_t word = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() > 8) return 0;
    for (uint16_t c : rows[r]) {
      // Lists {0, 1} and {2} set bits 0, 1 and 10, giving 0x403. The 1 is widened to 64 bits
      // because the shift can reach 63.
      if (c < 8) word |= uint64_t{1} << (8 * r + c);
    }
  }
  return word;
}

uint64_t PhraseAlignment(const std::map<int, std::set<int>>& rows) {
  uint64_t word = 0;
  for (const auto& [r, columns] : rows) {
    // Drops the bits of earlier rows too: one bad row voids the whole word.
    if (r < 0 || r > 7) return 0;
    for (int c : columns) {
      // Without the bound, column 8 of row 0 would set row 1, column 0.
      if (c >= 0 && c < 8) word |= uint64_t{1} << (8 * r + c);
    }
  }
  return word;
}

// Source 0 aligned to target 2 is bit 2 and becomes bit 16, row 2, column 0. Applying it twice
// restores the input.
uint64_t TransposeAlignment(uint64_t alignment) {
  uint64_t out = 0;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      if (alignment >> (8 * r + c) & 1) out |= uint64_t{1} << (8 * c + r);
    }
  }
  return out;
}

std::vector<std::vector<uint16_t>> PhraseAlignmentS2T(const TrgPhrase& phrase) {
  // Both sides are tested though only the source side sizes the result, because a ninth target
  // word has no column to show up in.
  if (phrase.source_words.size() > 8 || phrase.words.size() > 8) return {};
  return AlignmentLists(phrase.alignment_s2t, phrase.source_words.size());
}

std::vector<std::vector<uint16_t>> PhraseAlignmentT2S(const TrgPhrase& phrase) {
  if (phrase.source_words.size() > 8 || phrase.words.size() > 8) return {};
  return AlignmentLists(phrase.alignment_t2s, phrase.words.size());
}

}  // namespace kestrin_mt
