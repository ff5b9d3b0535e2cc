/*
 * Loads a tokenizer engine from a model and, for a text, builds and prices the lattice of its
 * possible segments. A file is mapped and passed on as a buffer, a buffer is deserialized into a
 * data set, and the data set is checked once so that parses can index its tables freely. For a
 * text, MakeLattice has to run before Viterbi: it cuts the text at the constraints and fills the
 * pieces from left to right, and Viterbi then gives each node its cheapest cost from the start.
 * Chains that must stay whole are tied through `forced_prev` and `next`, which Viterbi obeys.
 * Parsing changes only the caller's lattice.
 */
#include "i18n/cjk/ja/i18n_kenro/tokenizer/japanese_tokenizer_impl.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/base/util.h"

namespace i18n_kenro {
namespace tokenizer {
namespace {

using LatticeNode = ::i18n_kenro::Node;

constexpr int kConnectorCacheSize = 1024;
// Closes the list of rule ids, so it can't serve as an id itself.
constexpr uint16_t kRuleIdEnd = 0xFFFF;

// Rules the set-up reads.
constexpr int kUnknownRule = 1;
constexpr int kNumberRule = 4;
constexpr int kKanjiNumberRule = 11;
constexpr int kCounterSuffixRule = 27;
// Range tables PrintPosStrings and GetTransitionCost read.
constexpr int kSentenceStartTable = 0;
constexpr int kCounterSuffixTable = 27;

// Units and their rules, in the order of the rules 5 to 10.
constexpr const char* kUnits[] = {"万", "京", "億", "兆", "千", "百"};
// kUnits[i] belongs to rule 5 + i: "億" is at index 2 and so takes rule 7. Reordering the units
// would give them each other's ids.
constexpr int kFirstUnitRule = 5;

// Where the remaining text starts with one of these, no generated number nodes are inserted, and
// the dictionary's nodes stand alone.
constexpr const char* kGenerativeKanjiNumberExceptions[] = {
    "三重", "千葉", "三輪", "千歳", "八千代", "八戸", "一つ", "二つ",
    "三つ", "四つ", "五つ", "六つ", "七つ", "八つ", "九つ",
};

constexpr char32_t kProlongedSoundMark = 0x30FC;  // ー
constexpr char32_t kKatakanaMiddleDot = 0x30FB;   // ・

// Byte length of the character at the start of `s`, cut at its end; 0 for
// an empty text.
size_t FirstCharLength(absl::string_view s) {
  if (s.empty()) return 0;
  // The length comes from the first byte alone, so a character cut off by the end of `s` would
  // otherwise reach past it.
  return std::min<size_t>(Util::OneCharLen(s.data()), s.size());
}

// The constraints are sorted by position: a text of letters has one at
// almost every character.
bool IsConstraintBegin(ArraySlice<SegmentationConstraint> constraints, size_t pos) {
  // The binary search finds the first constraint at or behind `pos`, so duplicates do no harm. The
  // type is not looked at: MakeLattice leaves the constraint it cuts at out of the slice it hands
  // on.
  const auto it = std::lower_bound(
      constraints.begin(), constraints.end(), pos,
      [](const SegmentationConstraint& c, size_t p) { return c.begin < p; });
  return it != constraints.end() && it->begin == pos;
}

// Length of the katakana run at the start of `s`: katakana, and ー after at
// least one of them; ・ ends it.
size_t KatakanaRunLength(absl::string_view s) {
  // For "カー・ア" the result is 6: カ and ー take 3 bytes each and ・ stops the run. A text that starts
  // with ー gives 0, and an undecodable character ends the run with what was gathered so far.
  size_t length = 0;
  absl::string_view rest = s;
  while (!rest.empty()) {
    int c;
    absl::string_view after;
    if (!Util::SplitFirstChar32(rest, &c, &after)) break;
    const bool katakana = c != kKatakanaMiddleDot && c != kProlongedSoundMark &&
                          Util::GetScriptType(c) == Util::KATAKANA;
    if (!katakana && !(c == kProlongedSoundMark && length > 0)) break;
    length += rest.size() - after.size();
    rest = after;
  }
  return length;
}

// Turns the dictionary's tokens at one position into a list of lattice
// nodes linked through bnext, newest first. With a reading, only the tokens
// whose reading, without accent marks, occurs in it.
class NodeListBuilder : public Dictionary::Callback {
 public:
  // `reading` is kept as a pointer, so the view it points to must outlive the builder; null means
  // that tokens are not filtered.
  NodeListBuilder(size_t pos, ArraySlice<SegmentationConstraint> constraints, Lattice* lattice,
                  const absl::string_view* reading = nullptr)
      : pos_(pos), constraints_(constraints), lattice_(lattice), reading_(reading) {}

  // A key that would end at a constrained position makes no node. With pos 3 and a constraint at
  // 9, a key of 6 bytes is skipped.
  ResultType OnKey(absl::string_view key) override {
    return IsConstraintBegin(constraints_, pos_ + key.size()) ? LOOKUP_SKIP_KEY
                                                              : LOOKUP_CONTINUE;
  }

  ResultType OnToken(absl::string_view key, const dictionary::Token& token) override {
    if (reading_ != nullptr) {
      RemoveAccentInfo(token.value, &plain_);
      // This is only a coarse filter: for the reading にほんご a token read ほん passes wherever it
      // stands. FindBestPathForReading later checks that the readings join up in order.
      if (!absl::StrContains(*reading_, plain_)) return LOOKUP_CONTINUE;
    }
    LatticeNode* node = lattice_->NewNode();
    node->lid = token.lid;
    node->rid = token.rid;
    node->wcost = token.cost;
    node->key.assign(key.data(), key.size());
    node->value = token.value;
    // Each node goes in front of the earlier ones, so tokens A, B, C end as C, B, A.
    node->bnext = result_;
    result_ = node;
    return LOOKUP_CONTINUE;
  }

  // Null when no token was accepted. The nodes come from the lattice's NewNode, so the builder
  // does not free them.
  LatticeNode* result() const { return result_; }

 private:
  const size_t pos_;
  const ArraySlice<SegmentationConstraint> constraints_;
  Lattice* const lattice_;
  const absl::string_view* const reading_;
  std::string plain_;
  LatticeNode* result_ = nullptr;
};

}  // namespace

// Each part between "|" loses everything from its last "_" on, and the rest is joined: "a_1|b_2"
// gives "ab". `reading` must not be a view into `out`, which is cleared first.
void RemoveAccentInfo(absl::string_view reading, std::string* out) {
  out->clear();
  // Both marks are ASCII, which never occurs inside a multi-byte UTF-8 character, so a search by
  // bytes is enough.
  if (reading.find_first_of("|_") == absl::string_view::npos) {
    out->assign(reading.data(), reading.size());
    return;
  }
  for (absl::string_view part : absl::StrSplit(reading, '|')) {
    const size_t underscore = part.rfind('_');
    absl::StrAppend(out, underscore == absl::string_view::npos ? part : part.substr(0, underscore));
  }
}

// The failing status stands until an initialisation reaches its end.
JapaneseTokenizer::Impl::Impl()
    : init_status_(absl::FailedPreconditionError("The tokenizer is not initialized.")) {}

JapaneseTokenizer::Impl::~Impl() = default;

// Gives false so that a caller can log, record and leave in one statement. The message is logged
// before the status is moved away.
bool JapaneseTokenizer::Impl::Fail(absl::Status status) {
  LOG(ERROR) << status.message();
  init_status_ = std::move(status);
  initialized_ = false;
  return false;
}

bool JapaneseTokenizer::Impl::InitFromFile(absl::string_view path,
                                           std::unique_ptr<const Codec> codec) {
  initialized_ = false;
  // The mapping is a member because the data is read in place: it has to last as long as the
  // engine, not just this call.
  mmap_ = std::make_unique<Mmap>();
  if (!mmap_->Open(path, "r")) {
    return Fail(absl::NotFoundError(
        absl::StrCat("Failed to open the model file by mmap. Please ensure that your model file "
                     "is on local disk. Model path: ",
                     path)));
  }
  return InitFromBuffer(mmap_->begin(), mmap_->size(), std::move(codec));
}

bool JapaneseTokenizer::Impl::InitFromBuffer(const char* data, size_t size,
                                             std::unique_ptr<const Codec> codec) {
  initialized_ = false;
  // Held by the engine, so what the deserializer stores there outlasts this call, unlike the local
  // `data_set`.
  allocated_data_set_ = std::make_unique<AllocatedDataSet>();
  EmbeddedDataSet data_set;
  // Null is ruled out before a view is made from the pointer and size.
  if (data == nullptr ||
      !DeserializeEmbeddedDataSet(absl::string_view(data, size), allocated_data_set_.get(),
                                  &data_set)) {
    return Fail(absl::DataLossError(kBrokenModelDataMessage));
  }
  return InitFromEmbeddedDataSet(data_set, std::move(codec));
}

bool JapaneseTokenizer::Impl::InitFromEmbeddedDataSet(const EmbeddedDataSet& data_set,
                                                      std::unique_ptr<const Codec> codec) {
  initialized_ = false;
  // The codec is stored before the dictionary is set up, since the dictionary gets only a bare
  // pointer to it.
  codec_ = std::move(codec);
  if (codec_ == nullptr) return Fail(absl::InvalidArgumentError("Failed to allocate codec."));
  data_set_ = data_set;
  // The size is passed on as an int; a larger one is refused before the cast could change its
  // value.
  if (data_set_.dictionary.size() > static_cast<size_t>(INT_MAX) ||
      !dictionary_.Init(codec_.get(), data_set_.dictionary.data(),
                        static_cast<int>(data_set_.dictionary.size()))) {
    return Fail(absl::DataLossError("Failed to initialize dictionary."));
  }
  connector_ = Connector::Create(data_set_.connection_data.data(),
                                 data_set_.connection_data.size(), kConnectorCacheSize);
  if (connector_ == nullptr) return Fail(absl::DataLossError("Failed to allocate connector."));

  // The rules and range tables are read by index below and on every parse:
  // the data set must hold them all, and every POS id must index the matrix.
  int rules = 0;
  while (data_set_.rule_ids != nullptr && data_set_.rule_ids[rules] != kRuleIdEnd) ++rules;
  // The table list ends at a null pointer, the rule list at kRuleIdEnd. A missing array counts as
  // 0 entries and so fails the check below.
  int tables = 0;
  while (data_set_.pos_ranges != nullptr && data_set_.pos_ranges[tables] != nullptr) ++tables;
  if (rules < kRequiredRules || tables < kRequiredRules) {
    return Fail(absl::DataLossError(absl::StrCat(
        "The data set holds ", rules, " rule ids and ", tables,
        " POS range tables; the tokenizer needs ", kRequiredRules, " of each.")));
  }
  // Ids run from 0 to matrix_size - 1: with a size of 100, id 99 passes and id 100 is refused.
  // These rule ids are the ones given to nodes that do not come from the dictionary.
  const int matrix_size = connector_->matrix_size();
  for (int rule : {kUnknownRule, 4, 5, 6, 7, 8, 9, 10, kKanjiNumberRule, kCounterSuffixRule}) {
    if (data_set_.rule_ids[rule] >= matrix_size) {
      return Fail(absl::DataLossError(
          absl::StrCat("The POS id ", data_set_.rule_ids[rule], " of rule ", rule,
                       " is not below the connection matrix size ", matrix_size, ".")));
    }
  }
  // Checking the largest id covers every token at once, so GetTransitionCost needs no bounds check
  // for each pair of nodes.
  const int max_token_pos_id = dictionary_.MaxPosId();
  if (max_token_pos_id >= matrix_size) {
    return Fail(absl::DataLossError(
        absl::StrCat("A dictionary token has the POS id ", max_token_pos_id,
                     ", not below the connection matrix size ", matrix_size, ".")));
  }

  pos_strings_.clear();
  for (const char* s : data_set_.pos_strings) {
    // A null entry still takes its place as an empty string, because a string's index is its POS
    // id.
    pos_strings_.push_back(s == nullptr ? absl::string_view() : absl::string_view(s));
  }
  rule_ids_ = data_set_.rule_ids;
  pos_ranges_ = data_set_.pos_ranges;
  number_pos_id_ = rule_ids_[kNumberRule];
  kanji_number_pos_id_ = rule_ids_[kKanjiNumberRule];
  counter_suffix_pos_id_ = rule_ids_[kCounterSuffixRule];
  unknown_pos_id_ = rule_ids_[kUnknownRule];
  unit_pos_ids_.clear();
  for (int i = 0; i < static_cast<int>(std::size(kUnits)); ++i) {
    unit_pos_ids_[kUnits[i]] = rule_ids_[kFirstUnitRule + i];
  }
  counter_suffix_pronunciation_types_ = data_set_.counter_suffix_pronunciation_types;
  kanji_number_parser_ = KanjiNumberParser(data_set_);
  // Set last: any failure above leaves `initialized_` false, even when some members are already
  // filled.
  init_status_ = absl::OkStatus();
  initialized_ = true;
  return true;
}

// Both bounds are inclusive and the pair 0xFFFF, 0xFFFF ends the table. With {3, 5}, {9, 9} and
// the end pair, 5 and 9 are in range and 6 is not. A table must have the end pair, as nothing else
// stops the loop.
bool JapaneseTokenizer::Impl::IsInRange(int table, uint16_t id) const {
  for (const PosRange* r = pos_ranges_[table]; !(r->lower == 0xFFFF && r->upper == 0xFFFF); ++r) {
    if (r->lower <= id && id <= r->upper) return true;
  }
  return false;
}

// `rid` is the right id of the left node and `lid` the left id of the node after it; swapping them
// reads another matrix cell. The penalty applies after any left node whose right id is 0.
int JapaneseTokenizer::Impl::GetTransitionCost(uint16_t rid, uint16_t lid) const {
  const int cost = connector_->GetTransitionCost(rid, lid);
  if (rid == 0 && IsInRange(kSentenceStartTable, lid)) return cost + kSentenceStartPenalty;
  return cost;
}

// The whole surface must be a unit: "百" gets the id of rule 10, while "三" falls back to the
// general kanji number id of rule 11.
void JapaneseTokenizer::Impl::AssignKanjiNumberPosId(LatticeNode* node) const {
  const auto it = unit_pos_ids_.find(node->key);
  node->lid = node->rid = it != unit_pos_ids_.end() ? it->second : kanji_number_pos_id_;
}

// `start` is where the open piece begins and `first` the first constraint not yet handed on. For 9
// bytes with NO_BOUNDARY at 3 and BOUNDARY at 6, the pieces are [0, 6) with the constraint at 3,
// then [6, 9) with none. Going left to right matters, because a position gets nodes only if an
// earlier node ends there.
void JapaneseTokenizer::Impl::MakeLattice(absl::string_view text,
                                          ArraySlice<SegmentationConstraint> constraints,
                                          Lattice* lattice) const {
  lattice->SetKey(text);
  size_t start = 0;
  size_t first = 0;
  for (size_t i = 0; i < constraints.size(); ++i) {
    const SegmentationConstraint& c = constraints[i];
    // Cuts nothing; it stays in the slice for the piece around it, whose nodes then avoid the
    // position.
    if (c.type == SegmentationConstraint::NO_BOUNDARY) continue;
    // A constraint outside the text or behind the last one cannot be
    // honoured; it is passed over rather than read past the text.
    if (c.begin < start || c.begin > text.size()) continue;
    const ArraySlice<SegmentationConstraint> slice = constraints.subspan(first, i - first);
    if (c.type == SegmentationConstraint::READING) {
      // Clamping the length before adding avoids overflow: in a text of 9 bytes, begin 6 with
      // length 100 gives end 9.
      const size_t end = c.begin + std::min(c.length, text.size() - c.begin);
      MakeSubLattice(text, start, c.begin, slice, lattice);
      MakeSubLatticeForReading(text, c.begin, end, c.reading, lattice);
      // A later constraint that begins inside the span is now below `start` and gets passed over.
      start = end;
      first = i + 1;
    } else if (c.type == SegmentationConstraint::BOUNDARY) {
      MakeSubLattice(text, start, c.begin, slice, lattice);
      start = c.begin;
      first = i + 1;
    }
  }
  // The rest behind the last cut, or the whole text when nothing cut it.
  MakeSubLattice(text, start, text.size(), constraints.subspan(first), lattice);
}

void JapaneseTokenizer::Impl::MakeSubLattice(absl::string_view text, size_t begin, size_t end,
                                             ArraySlice<SegmentationConstraint> constraints,
                                             Lattice* lattice) const {
  // Dictionary nodes go first: number nodes start only at positions where some node already ends.
  InsertDictionaryNodes(text, begin, end, constraints, lattice);
  InsertGenerativeKanjiNumberNodes(text, begin, end, constraints, lattice);
}

void JapaneseTokenizer::Impl::MakeSubLatticeForReading(absl::string_view text, size_t begin,
                                                       size_t end, absl::string_view reading,
                                                       Lattice* lattice) const {
  InsertNodesForReading(text, begin, end, reading, lattice);
  FindBestPathForReading(begin, end, reading, lattice);
}

void JapaneseTokenizer::Impl::InsertDictionaryNodes(
    absl::string_view text, size_t begin, size_t end,
    ArraySlice<SegmentationConstraint> constraints, Lattice* lattice) const {
  for (size_t pos = begin; pos < end; ++pos) {
    // No node ends here, so none that began here could be on a path. This also steps over the
    // bytes inside a multi-byte character.
    if (lattice->end_nodes(pos) == nullptr) continue;
    // Position 0 is exempt, since the text has to begin there whatever the constraints say.
    if (pos != 0 && IsConstraintBegin(constraints, pos)) continue;
    const absl::string_view s = text.substr(pos, end - pos);

    // The whole run is offered as one unknown word read in hiragana, beside any dictionary words
    // found below, so the costs decide between them.
    const size_t run = KatakanaRunLength(s);
    if (run > 0) {
      LatticeNode* node = lattice->NewNode();
      node->key.assign(s.data(), run);
      Util::KatakanaToHiragana(node->key, &node->value);
      node->wcost = kUnknownWordCost;
      node->lid = node->rid = unknown_pos_id_;
      lattice->Insert(pos, node);
    }

    NodeListBuilder builder(pos, constraints, lattice);
    dictionary_.LookupPrefix(s, &builder);
    if (builder.result() != nullptr) {
      lattice->Insert(pos, builder.result());
      continue;
    }

    // With no dictionary word, a node of one character keeps the text connected. It grows while
    // its end is a constrained position: with 3-byte characters and a constraint at pos + 3, the
    // length becomes 6. It cannot pass `end`, where `s` stops.
    size_t length = FirstCharLength(s);
    while (pos + length < end && IsConstraintBegin(constraints, pos + length)) {
      length += FirstCharLength(s.substr(length));
    }
    LatticeNode* node = lattice->NewNode();
    node->key.assign(s.data(), length);
    node->value = node->key;
    node->wcost = kUnknownWordCost;
    // A space counts as part of a number only if exactly one node ends before it and that node has
    // the number id, as for the space in "1 000" when only "1" ends there.
    const LatticeNode* ending = lattice->end_nodes(pos);
    const bool space_after_number = node->key == " " && ending != nullptr &&
                                    ending->enext == nullptr && ending->rid == number_pos_id_;
    if (space_after_number || NumberUtil::IsArabicNumber(node->key)) {
      node->lid = node->rid = number_pos_id_;
    }
    lattice->Insert(pos, node);
  }
}

void JapaneseTokenizer::Impl::InsertGenerativeKanjiNumberNodes(
    absl::string_view text, size_t begin, size_t end,
    ArraySlice<SegmentationConstraint> constraints, Lattice* lattice) const {
  KanjiNumberParser::Output pieces;
  size_t pos = begin;
  while (pos < end) {
    const absl::string_view s = text.substr(pos, end - pos);
    const size_t step = FirstCharLength(s);
    // The same two conditions as for dictionary nodes, but the loop steps by characters.
    if (lattice->end_nodes(pos) == nullptr || (pos != 0 && IsConstraintBegin(constraints, pos))) {
      pos += step;
      continue;
    }
    pieces.clear();
    bool has_counter_suffix = false;
    if (!kanji_number_parser_.Parse(s, &pieces, &has_counter_suffix) || pieces.empty()) {
      pos += step;
      continue;
    }
    bool exception = false;
    for (const char* word : kGenerativeKanjiNumberExceptions) {
      if (absl::StartsWith(s, word)) exception = true;
    }
    if (exception) {
      // Only the first piece is passed over, so a number may still start behind it; the 1 keeps
      // the loop moving if that piece is empty.
      pos += std::max<size_t>(pieces.front().first.size(), 1);
      continue;
    }
    // The pieces form one chain that is taken whole or not at all. The first carries the cost of
    // the entire number and the others 0, and the two links keep other nodes from joining in the
    // middle.
    LatticeNode* previous = nullptr;
    size_t at = pos;
    for (const auto& [surface, reading] : pieces) {
      LatticeNode* node = lattice->NewNode();
      node->key.assign(surface.data(), surface.size());
      node->value.assign(reading.data(), reading.size());
      node->wcost = previous == nullptr ? kFirstKanjiNumberPieceCost : 0;
      AssignKanjiNumberPosId(node);
      node->forced_prev = previous;
      lattice->Insert(at, node);
      if (previous != nullptr) previous->next = node;
      previous = node;
      at += surface.size();
    }
    // Only the last piece is the counter suffix, so its number id is replaced once the loop has
    // found it. `pieces` is not empty here, so `previous` is set.
    if (has_counter_suffix) previous->lid = previous->rid = counter_suffix_pos_id_;
    // Goes on behind the number, so no second chain starts inside it, and moves by at least one
    // character.
    pos = std::max(at, pos + step);
  }
}

void JapaneseTokenizer::Impl::InsertNodesForReading(absl::string_view text, size_t begin,
                                                    size_t end, absl::string_view reading,
                                                    Lattice* lattice) const {
  // One node covers the whole span with the requested reading, so the span has a node even if no
  // dictionary words spell it. GetNodeType recognises it by its cost.
  LatticeNode* whole = lattice->NewNode();
  whole->key.assign(text.data() + begin, end - begin);
  whole->value.assign(reading.data(), reading.size());
  whole->lid = whole->rid = unknown_pos_id_;
  whole->wcost = kReadingSpanCost;
  lattice->Insert(begin, whole);
  for (size_t a = begin; a < end; ++a) {
    // The empty list means that constraints are not applied inside the span.
    NodeListBuilder builder(a, {}, lattice, &reading);
    dictionary_.LookupPrefix(text.substr(a, end - a), &builder);
    if (builder.result() == nullptr) continue;
    // The builder collects newest first: restore the dictionary's order.
    LatticeNode* list = nullptr;
    // C, B, A becomes A, B, C. The next node is saved first because its link is overwritten.
    for (LatticeNode* n = builder.result(); n != nullptr;) {
      LatticeNode* following = n->bnext;
      n->bnext = list;
      list = n;
      n = following;
    }
    lattice->Insert(a, list);
  }
}

// Searches for the cheapest chain of nodes that covers the span and spells the reading exactly,
// then ties it together. A state is a node plus the bytes of the reading used up to its end, since
// different ways to one node may use different amounts. For にほんご, a node read にほん gives 9, and one
// read ご after it completes the 12.
void JapaneseTokenizer::Impl::FindBestPathForReading(size_t begin, size_t end,
                                                     absl::string_view reading,
                                                     Lattice* lattice) const {
  using State = std::pair<const LatticeNode*, size_t>;
  struct Record {
    int64_t cost;
    State previous;
  };
  std::map<State, Record> records;
  // (cost, -consumed, node order, state): the cheapest first, then the one
  // that has consumed more of the reading.
  using Entry = std::tuple<int64_t, int64_t, uint64_t, State>;
  // std::greater puts the smallest entry on top. `order` is unique, so ties go to the entry queued
  // first and node addresses are never compared.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  uint64_t order = 0;
  std::string plain;
  const State none(nullptr, 0);

  // Only nodes whose plain reading starts the requested one can begin a path. Their cost has no
  // transition, as the node before the span is not chosen yet.
  for (const LatticeNode* n = lattice->begin_nodes(begin); n != nullptr; n = n->bnext) {
    RemoveAccentInfo(n->value, &plain);
    if (!absl::StartsWith(reading, plain)) continue;
    const State state(n, plain.size());
    auto [it, inserted] = records.try_emplace(state, Record{n->wcost, none});
    if (!inserted && it->second.cost <= n->wcost) continue;
    it->second = Record{n->wcost, none};
    queue.emplace(n->wcost, -static_cast<int64_t>(plain.size()), order++, state);
  }
  while (!queue.empty()) {
    const auto [cost, negative_consumed, unused, state] = queue.top();
    queue.pop();
    const auto found = records.find(state);
    // Queued entries are not updated; a cheaper way adds a new one, and the dearer leftover is
    // dropped here.
    if (found != records.end() && found->second.cost < cost) continue;
    const LatticeNode* n = state.first;
    const size_t consumed = state.second;
    if (n->end_pos > end) continue;
    for (const LatticeNode* m = lattice->begin_nodes(n->end_pos); m != nullptr; m = m->bnext) {
      if (m->end_pos > end || m->node_type == LatticeNode::EOS_NODE) continue;
      RemoveAccentInfo(m->value, &plain);
      // Each step has matched a prefix of what was left, so `consumed` never exceeds the reading's
      // size and substr stays in bounds.
      if (!plain.empty() && !absl::StartsWith(reading.substr(consumed), plain)) continue;
      const State next(m, consumed + plain.size());
      const int64_t next_cost = cost + GetTransitionCost(n->rid, m->lid) + m->wcost;
      auto [it, inserted] = records.try_emplace(next, Record{next_cost, state});
      if (!inserted) {
        if (it->second.cost <= next_cost) continue;
        it->second = Record{next_cost, state};
      }
      queue.emplace(next_cost, -static_cast<int64_t>(next.second), order++, next);
    }
  }

  const LatticeNode* last = nullptr;
  int64_t best = 0;
  // A path counts only if it ends exactly at `end` with the whole reading used. On equal cost the
  // first in list order wins.
  for (const LatticeNode* n = lattice->end_nodes(end); n != nullptr; n = n->enext) {
    const auto it = records.find(State(n, reading.size()));
    if (it == records.end()) continue;
    if (last == nullptr || it->second.cost < best) {
      last = n;
      best = it->second.cost;
    }
  }
  // Nothing spelled the reading, so no links are set and the span's nodes stay free.
  if (last == nullptr) return;
  // Walks back from the last node and links each pair both ways. The first node keeps a null
  // `forced_prev`, so Viterbi still chooses what comes before the span.
  for (State s(last, reading.size()); records.at(s).previous.first != nullptr;) {
    const State earlier = records.at(s).previous;
    LatticeNode* later_node = const_cast<LatticeNode*>(s.first);
    LatticeNode* earlier_node = const_cast<LatticeNode*>(earlier.first);
    later_node->forced_prev = earlier_node;
    earlier_node->next = later_node;
    s = earlier;
  }
  // Nodes that already begin at `end` get the path's last node as their only predecessor.
  for (LatticeNode* n = lattice->begin_nodes(end); n != nullptr; n = n->bnext) {
    n->forced_prev = const_cast<LatticeNode*>(last);
  }
}

// Goes by start position, so the nodes ending at `i` have their final cost before they are used.
// With left costs 100 and 120, transitions 50 and 10 and a word cost of 30, the result is min(150,
// 130) + 30 = 160. Only costs are stored, not the chosen neighbour.
void JapaneseTokenizer::Impl::Viterbi(Lattice* lattice) const {
  const size_t length = lattice->key().size();
  for (size_t i = 0; i <= length; ++i) {
    for (LatticeNode* n = lattice->begin_nodes(i); n != nullptr; n = n->bnext) {
      // A tied node takes over its predecessor's cost unchanged; its own word cost and the
      // transition are not added.
      if (n->forced_prev != nullptr) {
        n->cost = n->forced_prev->cost;
        continue;
      }
      int64_t best = INT32_MAX;
      for (const LatticeNode* l = lattice->end_nodes(i); l != nullptr; l = l->enext) {
        // This node may be followed only by its successor in the chain.
        if (l->next != nullptr) continue;
        best = std::min<int64_t>(best, int64_t{l->cost} + GetTransitionCost(l->rid, n->lid));
      }
      // Computed in 64 bits and capped so that the sum never exceeds kMaxCost, even when no left
      // neighbour was found and `best` is still INT32_MAX.
      n->cost = static_cast<int32_t>(n->wcost + std::min<int64_t>(best, kMaxCost - int64_t{n->wcost}));
    }
  }
}

// Nodes carry no mark of their origin, so it is told from ids and cost. The number test comes
// first: a digit inserted as a fallback has the unknown-word cost but number ids, and counts as
// NUMBER.
int JapaneseTokenizer::Impl::GetNodeType(const LatticeNode& node) const {
  if (node.lid == number_pos_id_ && node.rid == number_pos_id_) return NUMBER;
  if (node.wcost == kReadingSpanCost) {
    return node.lid == unknown_pos_id_ && node.rid == unknown_pos_id_ ? UNKNOWN_WORD : OTHER;
  }
  if (node.wcost != kUnknownWordCost) return OTHER;
  // Spaces, also the full-width one, get the unknown-word cost as fallbacks but are not words.
  if (node.value == " " || node.value == "\u3000") return OTHER;
  return UNKNOWN_WORD;
}

void JapaneseTokenizer::Impl::PrintPosStrings(const LatticeNode& node, std::string* left_pos,
                                              std::string* right_pos) const {
  // Ids without a POS string leave both outputs as they were.
  if (node.lid >= pos_strings_.size() || node.rid >= pos_strings_.size()) return;
  if (GetNodeType(node) == UNKNOWN_WORD) {
    *left_pos = *right_pos = "UNKNOWN,*,*,*,*,*,*,*";
    return;
  }
  if (IsInRange(kCounterSuffixTable, node.lid) && IsInRange(kCounterSuffixTable, node.rid)) {
    std::string plain;
    RemoveAccentInfo(node.value, &plain);
    // The table is keyed by surface, tab and reading without accent marks, such as "本\tほん". A hit
    // supplies the last field of the POS string; otherwise the ordinary strings of the two ids are
    // used.
    const auto* found =
        counter_suffix_pronunciation_types_.find(absl::StrCat(node.key, "\t", plain));
    if (found == counter_suffix_pronunciation_types_.end()) {
      left_pos->assign(pos_strings_[node.lid].data(), pos_strings_[node.lid].size());
      right_pos->assign(pos_strings_[node.rid].data(), pos_strings_[node.rid].size());
    } else {
      *left_pos = *right_pos = absl::StrCat("名詞,接尾,助数詞,*,*,*,*,", found->value);
    }
    return;
  }
  // Id 0 gets a fixed string instead of its table entry. Left and right are looked up separately,
  // as a node's two ids may differ.
  const auto pos_string = [this](uint16_t id) {
    return id == 0 ? std::string("不定,*,*,*,*,*,*,*") : std::string(pos_strings_[id]);
  };
  *left_pos = pos_string(node.lid);
  *right_pos = pos_string(node.rid);
}

}  // namespace tokenizer
}  // namespace i18n_kenro
