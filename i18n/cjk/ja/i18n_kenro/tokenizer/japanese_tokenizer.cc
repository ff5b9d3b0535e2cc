/*
 * Text is cut into words with readings, cheapest path first. A lattice is built and run through
 * Viterbi, then an A* search walks back from EOS, using the Viterbi costs as its estimate of the
 * part still to the left. Each Next() resumes that search until another path reaches BOS, and
 * Get() turns the path into output nodes, joining neighbours of one type. Parse() is the first
 * result of ParseNBest(). The public class forwards to an Impl that its Init() overloads create,
 * and SplitNodes() is a separate step on finished nodes.
 */
#include "i18n/cjk/ja/i18n_kenro/tokenizer/japanese_tokenizer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/base/util.h"
#include "i18n/cjk/ja/i18n_kenro/converter/lattice.h"
#include "i18n/cjk/ja/i18n_kenro/converter/node.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/japanese_tokenizer_impl.h"

// The limit is read at each parse, and Lattice::kMaxKeyLength still caps it, so a flag value above
// that has no effect.
ABSL_FLAG(int32_t, japanese_tokenizer_max_input_byte_length, 2048,
          "Inputs of the Japanese tokenizer longer than this many bytes are refused.");

namespace i18n_kenro {
namespace tokenizer {
namespace {

using LatticeNode = ::i18n_kenro::Node;

// One partial path, from `node` to the sentence end.
struct AstarNode {
  const AstarNode* prev;  // towards the sentence end; null at EOS
  const LatticeNode* node;
  size_t pos;  // where `node` begins
  // Word and transition costs from `node` to EOS, the word cost of `node` included.
  int cost_to_end;
  // cost_to_end plus the Viterbi cost of the best way to reach `node`; the queue is ordered by
  // this.
  int estimated_cost;
};

// Cheapest first; among equal estimates the one nearer the sentence start,
// so that ties run towards BOS instead of widening over equal partial paths.
struct OrderByEstimatedCostGreater {
  // priority_queue keeps the greatest element on top, so "greater" has to mean worse: with
  // estimates 500 and 700 the 500 is popped first.
  bool operator()(const AstarNode* a, const AstarNode* b) const {
    if (a->estimated_cost != b->estimated_cost) return a->estimated_cost > b->estimated_cost;
    return a->pos > b->pos;
  }
};

// Takes the sum in 64 bits, so that it is complete before being cut to kMaxCost; there is no lower
// bound.
int CappedCost(int64_t cost) {
  return static_cast<int>(std::min<int64_t>(cost, JapaneseTokenizer::Impl::kMaxCost));
}

// True for "ab" before "Cd", where Get() keeps two words apart although their types agree. False
// when either side yields no character.
bool EndsWithLowerStartsWithUpper(absl::string_view last_key, absl::string_view key) {
  int last = 0;
  int first = 0;
  absl::string_view rest;
  if (!Util::SplitLastChar32(last_key, &rest, &last) ||
      !Util::SplitFirstChar32(key, &first, &rest)) {
    return false;
  }
  std::string last_char, first_char;
  Util::UCS4ToUTF8(last, &last_char);
  Util::UCS4ToUTF8(first, &first_char);
  return Util::IsLowerAscii(last_char) && Util::IsUpperAscii(first_char);
}

}  // namespace

class BestPathIterator::Impl {
 public:
  explicit Impl(const JapaneseTokenizer::Impl* tokenizer) : tokenizer_(tokenizer) {}

  // On success the iterator already stands on the best path, as the first Next() runs here. Empty
  // or overlong text is refused before any lattice is built.
  bool Init(absl::string_view text, ArraySlice<SegmentationConstraint> constraints) {
    if (text.empty()) {
      LOG(ERROR) << "Input is empty";
      return false;
    }
    const int64_t limit = std::min<int64_t>(
        absl::GetFlag(FLAGS_japanese_tokenizer_max_input_byte_length), Lattice::kMaxKeyLength);
    if (static_cast<int64_t>(text.size()) > limit) {
      LOG(WARNING) << "Input is too long";
      return false;
    }
    // Copied because the slice owns nothing and Get() consults the constraints long after this
    // call.
    constraints_.assign(constraints.begin(), constraints.end());
    tokenizer_->MakeLattice(text, constraints_, &lattice_);
    // Must follow MakeLattice and precede the first Push: the search reads the `cost` of the
    // lattice nodes as its estimate.
    tokenizer_->Viterbi(&lattice_);
    const LatticeNode* eos = lattice_.eos_nodes();
    Push(AstarNode{nullptr, eos, text.size(), eos->wcost, eos->cost});
    Next();
    return true;
  }

  bool Done() const { return current_ == nullptr && open_.empty(); }

  // Pops the cheapest partial path and extends it leftwards by one word until a popped one begins
  // at BOS. The queue is kept between calls, so the next call goes on with the remaining paths.
  // When it runs dry, current_ stays null and Done() turns true.
  void Next() {
    current_ = nullptr;
    while (!open_.empty()) {
      const AstarNode* s = open_.top();
      open_.pop();
      if (s->node->node_type == LatticeNode::BOS_NODE) {
        current_ = s;
        return;
      }
      // A forced predecessor replaces the whole choice of left neighbours. Only its word cost is
      // added, with no transition, and the estimate is carried over unchanged so the path keeps
      // its rank.
      if (const LatticeNode* p = s->node->forced_prev; p != nullptr) {
        Push(AstarNode{s, p, s->pos - std::min(s->pos, p->key.size()),
                       CappedCost(int64_t{p->wcost} + s->cost_to_end), s->estimated_cost});
        continue;
      }
      for (const LatticeNode* l = lattice_.end_nodes(s->pos); l != nullptr; l = l->enext) {
        // Nodes with `next` set are not offered as free neighbours; the branch above follows
        // forced_prev instead.
        if (l->next != nullptr) continue;
        // Held in 64 bits so that the sums below are widened before CappedCost cuts them.
        const int64_t t = tokenizer_->GetTransitionCost(l->rid, s->node->lid);
        // With word cost 3000, transition 500 and 700 to the end, cost_to_end is 4200; a Viterbi
        // cost of 5000 for `l` gives the estimate 6200. The min keeps the unsigned position from
        // wrapping below 0.
        Push(AstarNode{s, l, s->pos - std::min(s->pos, l->key.size()),
                       CappedCost(l->wcost + t + s->cost_to_end),
                       CappedCost(l->cost + t + s->cost_to_end)});
      }
    }
  }

  // 0 also stands for "no path", so ask Done() first.
  int cost() const { return current_ == nullptr ? 0 : current_->cost_to_end; }

  // `prev` leads towards the sentence end, so following it from BOS gives the words in text order.
  // Neighbours of the same type other than OTHER are joined: 20 and 24, if typed alike, come out
  // as 2024. Without a current path the output is left empty.
  void Get(std::vector<Node>* nodes) const {
    nodes->clear();
    if (current_ == nullptr) return;
    int previous_type = JapaneseTokenizer::Impl::OTHER;
    size_t position = 0;
    absl::string_view last_key;
    for (const AstarNode* a = current_->prev;
         a != nullptr && a->node->node_type != LatticeNode::EOS_NODE; a = a->prev) {
      const LatticeNode& n = *a->node;
      const int type = tokenizer_->GetNodeType(n);
      const bool same_kind = previous_type == type && type != JapaneseTokenizer::Impl::OTHER;
      // `position` is the byte offset where this word begins, so a BOUNDARY constraint there keeps
      // it apart from the word before.
      if (same_kind && !nodes->empty() && !BoundaryAt(position) &&
          !EndsWithLowerStartsWithUpper(last_key, n.key)) {
        // Only surface and reading grow; the ids and POS strings stay those of the first word in
        // the run.
        nodes->back().surface += n.key;
        nodes->back().reading += n.value;
      } else {
        Node out;
        out.surface = n.key;
        out.reading = n.value;
        tokenizer_->PrintPosStrings(n, &out.left_pos, &out.right_pos);
        out.lid = n.lid;
        out.rid = n.rid;
        nodes->push_back(std::move(out));
        previous_type = type;
      }
      // Updated after joined words too, so the case test compares direct neighbours and not the
      // start of the run.
      last_key = n.key;
      position += n.key.size();
    }
  }

 private:
  // The queue and the `prev` links hold addresses into all_, which a deque keeps valid on
  // push_back; a vector would move its elements.
  void Push(const AstarNode& node) {
    all_.push_back(node);
    open_.push(&all_.back());
  }

  bool BoundaryAt(size_t position) const {
    for (const SegmentationConstraint& c : constraints_) {
      if (c.type == SegmentationConstraint::BOUNDARY && c.begin == position) return true;
    }
    return false;
  }

  // Not owned: the tokenizer's Impl must outlive the iterator, as Next() and Get() call into it.
  const JapaneseTokenizer::Impl* const tokenizer_;
  Lattice lattice_;
  std::vector<SegmentationConstraint> constraints_;
  std::priority_queue<const AstarNode*, std::vector<const AstarNode*>,
                      OrderByEstimatedCostGreater>
      open_;
  // Every search node, kept while paths share their tails.
  std::deque<AstarNode> all_;
  // The BOS end of the path found last; null before the first Next() and once the search is
  // exhausted.
  const AstarNode* current_ = nullptr;
};

BestPathIterator::BestPathIterator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BestPathIterator::~BestPathIterator() = default;
bool BestPathIterator::Done() const { return impl_->Done(); }
void BestPathIterator::Get(std::vector<Node>* nodes) const { impl_->Get(nodes); }
void BestPathIterator::Next() { impl_->Next(); }
int BestPathIterator::cost() const { return impl_->cost(); }

// Returns null for an uninitialized tokenizer and for text that Init() refuses.
std::unique_ptr<BestPathIterator> JapaneseTokenizer::Impl::ParseNBest(
    absl::string_view text, ArraySlice<SegmentationConstraint> constraints) const {
  if (!initialized_) {
    LOG(ERROR) << "The tokenizer is not initialized.";
    return nullptr;
  }
  auto impl = std::make_unique<BestPathIterator::Impl>(this);
  if (!impl->Init(text, constraints)) return nullptr;
  return std::make_unique<BestPathIterator>(std::move(impl));
}

// On failure `nodes` is left untouched, so callers must go by the return value.
bool JapaneseTokenizer::Impl::Parse(absl::string_view text,
                                    ArraySlice<SegmentationConstraint> constraints,
                                    std::vector<Node>* nodes) const {
  if (text.empty()) {
    LOG(ERROR) << "Input is empty";
    return false;
  }
  const std::unique_ptr<BestPathIterator> it = ParseNBest(text, constraints);
  if (it == nullptr || it->Done()) return false;
  it->Get(nodes);
  return true;
}

JapaneseTokenizer::JapaneseTokenizer() = default;

// A failed load is only logged here; callers learn of it through init_status().
JapaneseTokenizer::JapaneseTokenizer(const EmbeddedDataSet& data_set,
                                     std::unique_ptr<const Codec> codec) {
  if (!Init(data_set, std::move(codec))) LOG(ERROR) << "EmbeddedDataSet is broken.";
}

JapaneseTokenizer::JapaneseTokenizer(const char* data, size_t size,
                                     std::unique_ptr<const Codec> codec) {
  if (!Init(data, size, std::move(codec))) {
    LOG(ERROR) << "Serialized binary image is broken: size = " << size;
  }
}

JapaneseTokenizer::JapaneseTokenizer(absl::string_view path, std::unique_ptr<const Codec> codec) {
  if (!Init(path, std::move(codec))) LOG(ERROR) << "Dataset file is broken: filename = " << path;
}

JapaneseTokenizer::~JapaneseTokenizer() = default;

// The old Impl is dropped before loading, so a failed Init() does not bring back the earlier
// model, and iterators from that model must be gone by then. The new Impl stays even on failure,
// so that init_status() can ask it.
bool JapaneseTokenizer::Init(const EmbeddedDataSet& data_set,
                             std::unique_ptr<const Codec> codec) {
  impl_ = std::make_unique<Impl>();
  if (impl_->InitFromEmbeddedDataSet(data_set, std::move(codec))) return true;
  LOG(ERROR) << "Failed to initialize tokenizer from EmbeddedDataSet.";
  return false;
}

bool JapaneseTokenizer::Init(const char* data, size_t size, std::unique_ptr<const Codec> codec) {
  impl_ = std::make_unique<Impl>();
  if (impl_->InitFromBuffer(data, size, std::move(codec))) return true;
  LOG(ERROR) << "Failed to initialize tokenizer from binary image.";
  return false;
}

bool JapaneseTokenizer::Init(absl::string_view path, std::unique_ptr<const Codec> codec) {
  impl_ = std::make_unique<Impl>();
  if (impl_->InitFromFile(path, std::move(codec))) return true;
  LOG(ERROR) << "Failed to initialize tokenizer from dataset file.";
  return false;
}

absl::Status JapaneseTokenizer::init_status() const {
  if (impl_ == nullptr) return absl::FailedPreconditionError("The tokenizer is not initialized.");
  return impl_->init_status();
}

bool JapaneseTokenizer::Parse(absl::string_view text,
                              ArraySlice<SegmentationConstraint> constraints,
                              std::vector<Node>* nodes) const {
  if (impl_ == nullptr) {
    LOG(ERROR) << "The tokenizer is not initialized.";
    return false;
  }
  return impl_->Parse(text, constraints, nodes);
}

std::unique_ptr<BestPathIterator> JapaneseTokenizer::ParseNBest(
    absl::string_view text, ArraySlice<SegmentationConstraint> constraints) const {
  if (impl_ == nullptr) {
    LOG(ERROR) << "The tokenizer is not initialized.";
    return nullptr;
  }
  return impl_->ParseNBest(text, constraints);
}

// Cuts readings at '|': 一昨日 read おと|とい becomes 一昨日 with おと, then "*" with とい. A reading without a
// bar, an empty one included, is copied whole. `out` must not be the input vector, as it is
// cleared first.
void SplitNodes(const std::vector<Node>& nodes, std::vector<Node>* out) {
  out->clear();
  for (const Node& node : nodes) {
    const std::vector<absl::string_view> parts = absl::StrSplit(node.reading, '|');
    if (parts.size() == 1) {
      out->push_back(node);
      continue;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
      Node part;
      part.surface = i == 0 ? node.surface : "*";
      part.reading = std::string(parts[i]);
      // Of three parts the first two take left_pos and the last takes right_pos.
      part.left_pos = part.right_pos = i + 1 == parts.size() ? node.right_pos : node.left_pos;
      part.lid = part.rid = 0;
      out->push_back(std::move(part));
    }
  }
}

}  // namespace tokenizer
}  // namespace i18n_kenro
