/*
 * Looks up key text in a trie and turns each node found into positions of parallel tables that
 * give token ids, scores and full-match key lengths. The depth-first and breadth-first iterators
 * share the collecting and ranking of these matches, and a lexicon walks the same trie one byte at
 * a time. The way back runs from a token code through two further tables to a trie node and its
 * key. Adopt installs a complete set of tables and then looks up the empty token, so it has to
 * come after everything is loaded.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/forward_token_dictionary.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/tries/marisa_trie.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_parts.h"
#include "i18n/input/engine/hmm/internal/storage/token_encodings/unicode_block_encoding.h"
#include "i18n/input/engine/hmm/public/lexicon_interface.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {
namespace {

using proto::ForwardTokenDictionaryMetaData;
using token_dictionary_parts::TargetEdges;

constexpr char kOwner[] = "[ForwardTokenDictionary] ";
constexpr char kEncodedTrieError[] =
    "Only traverse operation is allowed on token dictionary with encoded token trie";
// Positions are 16-bit: a key's value packs two of them.
constexpr unsigned kMaxPosition = 0xFFFF;

absl::Status LoadError(absl::string_view what) {
  return absl::InternalError(absl::StrCat(kOwner, what));
}

// Must agree with the 8-byte alignment used when persisting: 13 becomes 16, and 16 stays 16.
uint64_t Round8(uint64_t n) { return n + buffer_utils::Padding(n, 8); }

std::string Lowered(absl::string_view text, bool case_sensitive) {
  return case_sensitive ? std::string(text) : absl::AsciiStrToLower(text);
}

// The depth-first search has no status ids.
uint32_t StatusIdOf(const TrieInterface::Iterator&) { return 0xFFFFFFFF; }
uint32_t StatusIdOf(const TrieInterface::BFSIterator& it) {
  // Preset because the result of GetStatusId is not checked; an id left unset then equals the
  // depth-first value.
  unsigned id = 0xFFFFFFFF;
  it.GetStatusId(&id);
  return id;
}

}  // namespace

// Natural logarithms: this is ln 0.9 and the next is ln 0.1, so a full match and a prefix match
// share a probability of 1.
const float ForwardTokenDictionary::kFullMatchGenerationLogProb = -0.105360515657826f;
const float ForwardTokenDictionary::kPrefixMatchGenerationLogProb = -2.302585092994046f;
// ln 1, which leaves a sum of scores unchanged.
const float ForwardTokenDictionary::kDefaultGenerationLogProb = 0.0f;

// What a loaded dictionary owns besides its metadata. Kept in one struct so that a load can fill a
// new set aside and install it in one step. The ids, scores and meta tables are indexed by
// position; the codes and node ids share a different index.
struct ForwardTokenDictionary::Tables {
  std::unique_ptr<TrieInterface> trie;
  std::unique_ptr<FlatVector<64>> token_ids;
  std::unique_ptr<FlatVector<32>> token_scores;
  // For each position, the key length in bytes at which the token is fully matched.
  std::unique_ptr<FlatVector<32>> token_meta;
  // Must ascend, because GetPosByTokenCode searches it by lower bound.
  std::unique_ptr<FlatVector<32>> token_codes;
  std::unique_ptr<FlatVector<32>> token_node_ids;
  // One quantized byte for each traversable node id; may be empty.
  MemoryChunk prefix_scores;
  std::unique_ptr<TokenEncodingInterface> custom_encoding;
};

// What both iterators share: the trie's iterator and the sorted matches of
// the last look-up.
template <typename TrieIterator>
class ForwardTokenDictionary::IteratorBase {
 public:
  virtual ~IteratorBase() = default;

 protected:
  // Takes over the trie iterator. The cursor begins at the match limit, so the iterator is done
  // until a look-up has run.
  IteratorBase(const ForwardTokenDictionary* dictionary, TrieIterator* trie_it)
      : trie_it_(trie_it),
        dictionary_(dictionary),
        cursor_(dictionary->max_num_tokens_),
        case_sensitive_(dictionary->meta_data_.case_sensitive()),
        target_as_source_(dictionary->meta_data_.target_as_source()) {}

  bool Compatible(int category, int language) const {
    return CategoryMatches(dictionary_->GetCategory(), category) &&
           LanguageMatches(dictionary_->GetLanguage(), language);
  }
  // Every match of the trie iterator's entries, best first.
  void CollectMatches() {
    matched_.clear();
    for (; !trie_it_->Done(); trie_it_->Next()) {
      unsigned node_id = 0;
      trie_it_->GetNodeId(&node_id);
      // Reset for each entry so that one without a value cannot show the previous entry's. An
      // empty chunk has a meaning of its own in GetPosRange.
      scratch_ = MemoryChunk();
      trie_it_->GetValue(&scratch_);
      std::string key;
      trie_it_->GetKey(&key);
      // The key's byte length goes along, since comparing it with the meta table decides between a
      // full and a prefix match.
      dictionary_->AppendMatches(node_id, scratch_, static_cast<uint32_t>(key.size()),
                                 StatusIdOf(*trie_it_), &matched_);
    }
    dictionary_->PartialSortMatches(&matched_);
    cursor_ = 0;
  }
  void ClearMatches() {
    cursor_ = dictionary_->max_num_tokens_;
    matched_.clear();
  }
  // Both limits are needed: matches beyond max_num_tokens_ may be present in the list but are not
  // sorted.
  bool MatchesDone() const {
    return cursor_ >= dictionary_->max_num_tokens_ || cursor_ >= static_cast<int>(matched_.size());
  }
  // Valid only while MatchesDone is false.
  const SortEntry& Current() const { return matched_[static_cast<size_t>(cursor_)]; }
  bool MatchTokenValue(TokenValue* value) const {
    return !MatchesDone() && dictionary_->MatchTokenValue(Current(), value);
  }
  // Gives the prefix part alone; the token score counts in the ranking but is not returned here.
  float MatchScore() const {
    return MatchesDone() ? 0 : dictionary_->CalcPrefixScore(Current().key_length, Current().position);
  }

  scoped_destroyable_ptr<TrieIterator> trie_it_;
  const ForwardTokenDictionary* dictionary_;
  std::vector<SortEntry> matched_;
  int cursor_;
  const bool case_sensitive_;
  // When set, targets are looked up in the trie like sources.
  const bool target_as_source_;
  MemoryChunk scratch_;
};

// Pushes only edit the pending segments; PushSeparator brings the trie
// iterator in line, replaying only the segments that changed.
class ForwardTokenDictionary::DFSIterator : public IteratorBase<TrieInterface::Iterator>,
                                            public TokenDictionaryIterator {
 public:
  DFSIterator(const ForwardTokenDictionary* dictionary, TrieInterface::Iterator* trie_it)
      : IteratorBase(dictionary, trie_it) {}

  // Sources are refused once a separator has been pushed, until Pop or Reset, and while a target
  // is held.
  bool PushSource(int category, int language, const absl::string_view& segment) override {
    if (!Compatible(category, language) || separator_pushed_ ||
        (target_mode_ && !pending_.empty())) {
      return false;
    }
    // Stored in lowered form so that Commit compares like with like when it looks for segments to
    // reuse.
    pending_.push_back(Lowered(segment, case_sensitive_));
    return true;
  }
  bool PushTarget(int category, int language, const absl::string_view& target) override {
    if (target_as_source_) return PushSource(category, language, target);
    // A target has to be alone, as it yields one value without any trie look-up.
    if (!Compatible(category, language) || !pending_.empty()) return false;
    pending_.emplace_back(target);
    target_mode_ = true;
    target_language_ = language;
    // In target mode the cursor is a flag: 0 while the value is available, 1 after Next.
    cursor_ = 0;
    return true;
  }
  bool PushSeparator() override {
    // There is nothing to search for an empty query or a target, and that counts as success.
    if (pending_.empty() || target_mode_) return true;
    return Commit();
  }
  // Leaves the trie iterator alone; the next Commit brings it in line. Clearing the flag lets
  // further segments be pushed.
  bool Pop() override {
    ClearMatches();
    separator_pushed_ = false;
    target_mode_ = false;
    if (pending_.empty()) return false;
    pending_.pop_back();
    return true;
  }
  uint64_t GetNumQuerySegments() const override { return pending_.size(); }
  bool GetTokenValue(TokenValue* value) const override {
    if (value == nullptr) return false;
    if (!target_mode_) return MatchTokenValue(value);
    if (cursor_ != 0) return false;
    return token_dictionary_parts::TargetTokenValue(*dictionary_, pending_.front(),
                                                    target_language_, value);
  }
  float GetScore() const override { return target_mode_ ? 0 : MatchScore(); }
  bool Done() const override { return target_mode_ ? cursor_ != 0 : MatchesDone(); }
  void Next() override {
    if (target_mode_) {
      cursor_ = 1;
    } else {
      ++cursor_;
    }
  }
  // The trie iterator and trie_segments_ are both kept, so they still agree and the next Commit
  // can reuse a common beginning.
  void Reset() override {
    target_mode_ = false;
    separator_pushed_ = false;
    pending_.clear();
    ClearMatches();
  }

 private:
  // The pending segments arrive last first; the trie takes them first to
  // last.
  bool Commit() {
    separator_pushed_ = true;
    const size_t n = pending_.size();
    // Counts the leading segments that the trie already holds. With "a", "b" in the trie and "c",
    // "a" pending, the wanted order is "a", "c": k is 1, "b" is popped and "c" is pushed.
    size_t k = 0;
    while (k < trie_segments_.size() && k < n && trie_segments_[k] == pending_[n - 1 - k]) ++k;
    while (trie_segments_.size() > k) {
      if (!PopTrie()) return false;
    }
    // Everything matched: the last segment goes in again so that the trie
    // iterator searches afresh.
    if (k == n) {
      // n is at least 1 here, because PushSeparator returns early when nothing is pending.
      if (!PopTrie()) return false;
      --k;
    }
    // Walks down so that the trie receives the segments first to last: with n = 3 and k = 1 it
    // pushes pending_[1], then pending_[0].
    for (size_t i = n - k; i-- > 0;) {
      // On failure the segments pushed so far are already recorded, so the next Commit starts from
      // a correct picture.
      if (!trie_it_->Push(pending_[i])) return false;
      trie_segments_.push_back(pending_[i]);
    }
    CollectMatches();
    return true;
  }
  // Removes the record only after the trie iterator has really popped; the two must not drift
  // apart.
  bool PopTrie() {
    if (!trie_it_->Pop()) return false;
    trie_segments_.pop_back();
    return true;
  }

  bool target_mode_ = false;
  bool separator_pushed_ = false;
  // In order of arrival, which is last segment first.
  std::vector<std::string> pending_;
  int32_t target_language_ = kUnknownLanguage;
  // Mirrors what the trie iterator holds, first segment first.
  std::vector<std::string> trie_segments_;
};

// Target edges of the prepared vertex come first, then its matches.
class ForwardTokenDictionary::BFSIterator : public IteratorBase<TrieInterface::BFSIterator>,
                                            public TokenDictionaryBFSIterator {
 public:
  BFSIterator(const ForwardTokenDictionary* dictionary, TrieInterface::BFSIterator* trie_it)
      : IteratorBase(dictionary, trie_it) {}

  void Add(const TokenDictBFSIteratorInput& input) override {
    if (!Compatible(input.category, input.language)) return;
    if (input.input_type == kTargetInput && !target_as_source_) {
      // Targets bypass the trie and are kept in their own edge lists.
      targets_.Add(input);
      return;
    }
    const ForwardTokenDictionaryMetaData& meta = dictionary_->meta_data_;
    // Stands for a whole set of keys: the same edge is added once for each expanded key, with the
    // other fields unchanged. The comparison uses the text before lowering, and the expanded keys
    // are passed on as they are.
    if (input.text == meta.expandable_key()) {
      BFSIteratorInput expanded = input;
      for (const std::string& key : meta.expanded_keys()) {
        expanded.text = key;
        trie_it_->Add(expanded);
      }
      return;
    }
    if (case_sensitive_) {
      trie_it_->Add(input);
      return;
    }
    const std::string lowered = absl::AsciiStrToLower(input.text);
    // Text that lowering does not change can go in without copying the input.
    if (lowered == input.text) {
      trie_it_->Add(input);
      return;
    }
    BFSIteratorInput copy = input;
    copy.text = lowered;
    trie_it_->Add(copy);
  }
  void PrepareEntries(int vertex) override {
    trie_it_->PrepareEntries(vertex);
    // Collecting runs the trie iterator to its end, so from here on the matches are read from the
    // sorted list.
    CollectMatches();
    targets_.Prepare(vertex);
  }
  void ResetFrom(int vertex) override {
    trie_it_->ResetFrom(vertex);
    if (targets_.ResetFrom(vertex)) ClearMatches();
  }
  bool GetStatusId(uint64_t* status_id) const override {
    // While targets remain the id comes from them; afterwards it is the one the trie gave when the
    // match was collected.
    if (status_id == nullptr || Done()) return false;
    *status_id = targets_.Done() ? Current().status_id : targets_.StatusId();
    return true;
  }
  // Takes any status id handed out earlier, not just the current one, so the trie iterator is
  // passed along with the id.
  bool GetReversedLatticeEdgePath(uint64_t status_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override {
    return targets_.GetReversedLatticeEdgePath(*trie_it_, status_id, path);
  }
  bool GetPathRange(uint64_t status_id, lib::lattice::Range* range) const override {
    return targets_.GetPathRange(*trie_it_, status_id, range);
  }
  bool GetPathWeight(uint64_t status_id, float* weight) const override {
    return targets_.GetPathWeight(*trie_it_, status_id, weight);
  }
  bool GetTokenValue(TokenValue* value) const override {
    if (value == nullptr) return false;
    if (targets_.Done()) return MatchTokenValue(value);
    const auto& edge = targets_.Current();
    return token_dictionary_parts::TargetTokenValue(*dictionary_, edge.text, edge.input.language,
                                                    value);
  }
  // Targets have no key match to rate and score 0.
  float GetScore() const override { return targets_.Done() ? MatchScore() : 0; }
  uint64_t GetBitwiseProperty(uint64_t status_id) const override {
    return trie_it_->GetBitwiseProperty(static_cast<unsigned>(status_id));
  }
  void Next() override {
    // The match cursor must not move while targets remain, or the best matches would be skipped.
    if (targets_.Done()) {
      ++cursor_;
    } else {
      targets_.Next();
    }
  }
  bool Done() const override { return targets_.Done() && MatchesDone(); }
  void SetPruner(BFSPrunerInterface* pruner) override { trie_it_->SetPruner(pruner); }

 private:
  TargetEdges targets_;
};

// A node id packs the trie's traversable node id (bits 0-31), the byte
// length of the edge label into it (bits 32-47) and how many bytes of that
// label, less one, the node has consumed (bits 48-63).
class ForwardTokenDictionary::TraversableLexiconImpl : public keyboard::decoder::LexiconInterface {
 public:
  explicit TraversableLexiconImpl(const ForwardTokenDictionary* dictionary)
      : dictionary_(dictionary), trie_(dictionary->tables_->trie.get()) {
    if (!dictionary->meta_data_.encoded_token_trie()) return;
    encoding_ = std::make_unique<UnicodeBlockEncoding>(false);
    // If the language has no encoding, the lexicon still works but reports the raw trie bytes.
    if (!encoding_->SetLanguage(dictionary->GetLanguage())) {
      LOG(ERROR) << "Failed to initialize UnicodeBlockEncoding for language: "
                 << dictionary->GetLanguage();
      encoding_.reset();
    }
  }

  keyboard::decoder::LexiconNode GetRootNode() const override {
    unsigned root = 0;
    trie_->GetRootTraversableNodeId(&root);
    // The root has label length 0, while Consumed reads as 1 because of its offset. GetKey and
    // TermLogProb have to cope with this pair.
    return {0, root};
  }
  std::string GetKey(const keyboard::decoder::LexiconNode& node) const override {
    std::string key;
    if (!trie_->GetKeyByTraversableNodeId(TrieId(node), &key)) return std::string();
    // The trie gives the key up to the end of the label, so the part not yet consumed is cut off.
    // Key "hello" with label "llo" and one byte consumed: 5 - 3 + 1 = 3, giving "hel".
    const int64_t length =
        static_cast<int64_t>(key.size()) - LabelLength(node) + Consumed(node);
    // The root would come out as 0 - 0 + 1 = 1, longer than its empty key; clamping brings it back
    // to 0.
    key.resize(static_cast<size_t>(std::clamp<int64_t>(length, 0, static_cast<int64_t>(key.size()))));
    if (encoding_ == nullptr) return key;
    std::string decoded;
    // A key that cannot be decoded is returned in its encoded form.
    return encoding_->Decode(key, &decoded) ? decoded : key;
  }
  void GetChildren(const keyboard::decoder::LexiconNode& node,
                   std::vector<keyboard::decoder::LexiconNode>* children) const override {
    if (children == nullptr) return;
    children->clear();
    const uint32_t consumed = Consumed(node);
    // Inside a label there is exactly one way on. The root passes this test as 1 < 0 is false, and
    // goes on to its real children.
    if (consumed < LabelLength(node)) {
      std::string label;
      if (trie_->GetIncomeEdgeByTraversableNodeId(TrieId(node), &label) &&
          consumed < label.size()) {
        // The count of consumed bytes is also the index of the next one; adding 1 << 48 moves the
        // count on and keeps the trie id and label length.
        children->push_back({Character(label[consumed]), node.id + (uint64_t{1} << 48)});
      }
      return;
    }
    std::vector<std::string> labels;
    std::vector<unsigned> ids;
    if (!trie_->GetChildrenByTraversableNodeId(TrieId(node), &labels, &ids)) return;
    for (size_t i = 0; i < labels.size() && i < ids.size(); ++i) {
      // A node is entered through the first byte of its label, so an empty label offers none.
      if (labels[i].empty()) continue;
      // The length has 16 bits in the node id; a larger value would spill into the consumed count.
      const uint64_t length = std::min<uint64_t>(labels[i].size(), 0xFFFF);
      // The top bits stay 0, which means one byte consumed. Label "llo" into trie node 7 gives 3
      // << 32 | 7.
      children->push_back({Character(labels[i][0]), length << 32 | ids[i]});
    }
  }
  bool TermLogProb(const keyboard::decoder::LexiconNode& node, float* log_prob) const override {
    unsigned node_id;
    // A node in the middle of a label is no trie node and ends no key. The root is refused as
    // well, since 1 differs from 0.
    if (Consumed(node) != LabelLength(node) ||
        !trie_->GetNodeIdByTraversableNodeId(TrieId(node), &node_id)) {
      return false;
    }
    MemoryChunk value;
    trie_->GetValue(node_id, 0, &value);
    unsigned begin, end;
    GetPosRange(static_cast<int>(node_id), value, &begin, &end);
    const FlatVector<64>& token_ids = *dictionary_->tables_->token_ids;
    // The first position alone decides: if it is outside the table or its id has the initial bit
    // set, the node is not treated as a term.
    if (begin >= token_ids.size() || (token_ids.at(begin) & token_utils::kInitialBit) != 0) {
      return false;
    }
    if (log_prob != nullptr) *log_prob = dictionary_->CalcTokenScore(begin);
    return true;
  }
  bool PrefixLogProb(const keyboard::decoder::LexiconNode& node, float* log_prob) const override {
    const MemoryChunk& scores = dictionary_->tables_->prefix_scores;
    const uint32_t id = TrieId(node);
    // Without a score the output is 0 and the result false, so callers can tell this from a real
    // score of 0.
    if (scores.GetSize() == 0 || id >= scores.GetSize()) {
      if (log_prob != nullptr) *log_prob = 0;
      return false;
    }
    // The table stores the magnitude; the sign is put back here.
    if (log_prob != nullptr) {
      *log_prob = -dictionary_->quantizer_.Decode(scores.GetConstBasePointer()[id]);
    }
    return true;
  }
  bool HasPrefixProbabilities() const override {
    return dictionary_->tables_->prefix_scores.GetSize() != 0;
  }
  bool EncodesCodepoints() const override { return true; }

 private:
  static uint32_t TrieId(const keyboard::decoder::LexiconNode& node) {
    return static_cast<uint32_t>(node.id);
  }
  static uint32_t LabelLength(const keyboard::decoder::LexiconNode& node) {
    return static_cast<uint32_t>(node.id >> 32) & 0xFFFF;
  }
  // Bytes of the label consumed (bits 48-63 plus one).
  static uint32_t Consumed(const keyboard::decoder::LexiconNode& node) {
    // Arriving at a node already uses up the first byte of its label, hence the one added.
    return static_cast<uint32_t>(node.id >> 48) + 1;
  }
  int32_t Character(char byte) const {
    // Through uint8_t first, as a plain char of 0x80 or more may be negative.
    const uint8_t b = static_cast<uint8_t>(byte);
    return encoding_ == nullptr ? b : static_cast<int32_t>(encoding_->CodePointOfByte(b));
  }

  const ForwardTokenDictionary* dictionary_;
  const TrieInterface* trie_;
  std::unique_ptr<UnicodeBlockEncoding> encoding_;
};

ForwardTokenDictionary::ForwardTokenDictionary() = default;

ForwardTokenDictionary::ForwardTokenDictionary(
    const ForwardTokenDictionaryMetaData& meta_data, TrieInterface* trie,
    FlatVector<64>* token_ids, FlatVector<32>* token_scores, FlatVector<32>* token_meta,
    FlatVector<32>* token_codes, FlatVector<32>* token_node_ids, MemoryChunk prefix_scores,
    TokenEncodingInterface* custom_encoding) {
  auto tables = std::make_unique<Tables>();
  tables->trie.reset(trie);
  tables->token_ids.reset(token_ids);
  tables->token_scores.reset(token_scores);
  tables->token_meta.reset(token_meta);
  tables->token_codes.reset(token_codes);
  tables->token_node_ids.reset(token_node_ids);
  tables->prefix_scores = std::move(prefix_scores);
  tables->custom_encoding.reset(custom_encoding);
  // Absent tables read as empty ones.
  for (auto* table : {&tables->token_scores, &tables->token_meta, &tables->token_codes,
                      &tables->token_node_ids}) {
    if (*table == nullptr) *table = std::make_unique<FlatVector<32>>();
  }
  if (tables->token_ids == nullptr) tables->token_ids = std::make_unique<FlatVector<64>>();
  // Nothing works without a trie: the dictionary stays unloaded and the tables handed over are
  // freed.
  if (tables->trie == nullptr) return;
  Adopt(meta_data, std::move(tables));
}

ForwardTokenDictionary::~ForwardTokenDictionary() = default;

void ForwardTokenDictionary::Adopt(const ForwardTokenDictionaryMetaData& meta_data,
                                   std::unique_ptr<Tables> tables) {
  meta_data_ = meta_data;
  tables_ = std::move(tables);
  loaded_ = true;
  // Has to come last, as it searches the dictionary through an iterator, which needs loaded_ and
  // the new tables.
  InitializeEmptyTokenId();
}

absl::StatusOr<uint64_t> ForwardTokenDictionary::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                     const std::string&) {
  // Filled aside and installed at the end, so a failed load leaves the current contents in place.
  auto tables = std::make_unique<Tables>();
  size_t offset = 0;
  auto trie = std::make_unique<MarisaTrie>();
  // Items are read in the order in which Persist writes them, each one moving the offset past its
  // padding. A size of 0 means failure.
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, trie.get()) == 0) {
    return LoadError("Failed to load the underlying trie.");
  }
  tables->trie = std::move(trie);
  std::string serialized;
  ForwardTokenDictionaryMetaData meta_data;
  if (!buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(
          chunk.GetConstBasePointer(), chunk.GetSize(), 8, &offset, &serialized) ||
      !meta_data.ParseFromString(serialized)) {
    return LoadError("Failed to load the meta data.");
  }
  tables->token_ids = std::make_unique<FlatVector<64>>();
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset,
                                                     tables->token_ids.get()) == 0) {
    return LoadError("Failed to load the token IDs table.");
  }
  const std::pair<std::unique_ptr<FlatVector<32>>*, const char*> tables32[] = {
      {&tables->token_scores, "Failed to load the token scores table."},
      {&tables->token_meta, "Failed to load the token meta table."},
      {&tables->token_codes, "Failed to load the token codes table."},
      {&tables->token_node_ids, "Failed to load the token node ids table."}};
  for (const auto& [table, error] : tables32) {
    *table = std::make_unique<FlatVector<32>>();
    if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, table->get()) == 0) {
      return LoadError(error);
    }
  }
  // The encoding is present only when the metadata says so, which is why the metadata is read
  // earlier.
  if (meta_data.encoding_type() == ForwardTokenDictionaryMetaData::CUSTOM) {
    tables->custom_encoding.reset(
        storage_utils::CreateModelWithNameHeaderAligned<TokenEncodingInterface,
                                                        TokenEncodingFactory>(chunk, 8, &offset));
    if (tables->custom_encoding == nullptr) {
      return LoadError("Failed to load the custom token encoding.");
    }
  }
  // The padding of the last item must be there too, as for the others.
  if (!buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(chunk, 8, &offset,
                                                              &tables->prefix_scores) ||
      offset > chunk.GetSize()) {
    return LoadError("Failed to read prefix scores table.");
  }
  Adopt(meta_data, std::move(tables));
  // The bytes used, including the final padding.
  return offset;
}

bool ForwardTokenDictionary::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  const Tables& t = *tables_;
  if (!storage_utils::PersistModelAligned(*t.trie, 8, persister) ||
      !buffer_utils::PersistStringAligned(meta_data_.SerializeAsString(), 8, persister) ||
      !storage_utils::PersistModelAligned(*t.token_ids, 8, persister)) {
    return false;
  }
  for (const FlatVector<32>* table :
       {t.token_scores.get(), t.token_meta.get(), t.token_codes.get(), t.token_node_ids.get()}) {
    if (!storage_utils::PersistModelAligned(*table, 8, persister)) return false;
  }
  // A custom dictionary without its encoding is not written, since a load would look for one in
  // this place.
  if (meta_data_.encoding_type() == ForwardTokenDictionaryMetaData::CUSTOM &&
      (t.custom_encoding == nullptr ||
       !storage_utils::PersistModelWithNameHeader8BytesAligned(*t.custom_encoding, persister))) {
    return false;
  }
  return buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(t.prefix_scores, 8,
                                                                       persister);
}

uint64_t ForwardTokenDictionary::GetSerializedSizeInBytes() const {
  if (!loaded_) return 0;
  const Tables& t = *tables_;
  // Must add up to exactly what Persist writes. The metadata has a 4-byte length header: 10 bytes
  // become 14 and are padded to 16.
  uint64_t size = Round8(t.trie->GetSerializedSizeInBytes()) +
                  Round8(4 + meta_data_.ByteSizeLong()) +
                  Round8(t.token_ids->GetSerializedSizeInBytes());
  for (const FlatVector<32>* table :
       {t.token_scores.get(), t.token_meta.get(), t.token_codes.get(), t.token_node_ids.get()}) {
    size += Round8(table->GetSerializedSizeInBytes());
  }
  if (meta_data_.encoding_type() == ForwardTokenDictionaryMetaData::CUSTOM &&
      t.custom_encoding != nullptr) {
    // The class name, with its own length header, and the encoding's body are padded separately.
    size += Round8(4 + t.custom_encoding->GetClassName().size()) +
            Round8(t.custom_encoding->GetSerializedSizeInBytes());
  }
  // The prefix scores have an 8-byte length, already aligned, so it stays outside the rounding.
  return size + 8 + Round8(t.prefix_scores.GetSize());
}

int ForwardTokenDictionary::GetCategory() const {
  return loaded_ ? meta_data_.category() : kUnloadedCategory;
}

int ForwardTokenDictionary::GetLanguage() const {
  return loaded_ ? meta_data_.language() : kUnknownLanguage;
}

// The iterators search for plain text, which does not match the keys of an encoded trie; such a
// dictionary can still be walked through the lexicon.
bool ForwardTokenDictionary::IteratorsAllowed() const {
  if (!loaded_) return false;
  if (meta_data_.encoded_token_trie()) {
    LOG(ERROR) << kEncodedTrieError;
    return false;
  }
  return true;
}

TokenDictionaryIterator* ForwardTokenDictionary::GetIterator() const {
  if (!IteratorsAllowed()) return nullptr;
  // The caller owns the returned iterator, which in turn owns this trie iterator. It refers to the
  // dictionary and must not outlive it.
  TrieInterface::Iterator* trie_it = tables_->trie->GetKeyIterator(TrieInterface::kExactMatch);
  return trie_it == nullptr ? nullptr : new DFSIterator(this, trie_it);
}

TokenDictionaryBFSIterator* ForwardTokenDictionary::GetBFSIterator(
    const DictionaryIteratorOptions& options) const {
  if (!IteratorsAllowed()) return nullptr;
  TrieInterface::BFSIterator* trie_it =
      tables_->trie->GetBFSIterator(token_dictionary_parts::ExactMatchBFSOptions(options));
  return trie_it == nullptr ? nullptr : new BFSIterator(this, trie_it);
}

keyboard::decoder::LexiconInterface* ForwardTokenDictionary::GetTraversableLexiconInterface(
    const std::string*) const {
  unsigned root;
  // Asking for the root also tests whether this trie can be traversed at all.
  if (!loaded_ || !tables_->trie->GetRootTraversableNodeId(&root)) return nullptr;
  return new TraversableLexiconImpl(this);
}

void ForwardTokenDictionary::GetPosRange(int node_id, const MemoryChunk& value, unsigned* begin,
                                         unsigned* end) {
  // A node without a value has one token, and the node id itself is its position.
  if (value.GetSize() == 0 || value.GetConstBasePointer() == nullptr) {
    *begin = static_cast<unsigned>(node_id);
    *end = *begin + 1;
    return;
  }
  // Too short to hold two positions; the empty range yields no matches.
  if (value.GetSize() < 4) {
    *begin = *end = 0;
    return;
  }
  // Little-endian, with the begin in the low half. Bytes 05 00 08 00 read as 0x00080005, so the
  // positions are 5, 6 and 7.
  const uint32_t packed = absl::little_endian::Load32(value.GetConstBasePointer());
  *begin = packed & 0xFFFF;
  *end = packed >> 16;
}

// Guards the unchecked table reads in AppendMatches and MatchTokenValue. The 16-bit limit matters
// when a node id serves as position, because SortEntry stores 16 bits. The score table counts only
// if the dictionary has scores.
bool ForwardTokenDictionary::PositionInRange(unsigned position) const {
  const Tables& t = *tables_;
  return position <= kMaxPosition && position < t.token_ids->size() &&
         position < t.token_meta->size() &&
         (!meta_data_.has_token_scores() || position < t.token_scores->size());
}

float ForwardTokenDictionary::CalcTokenScore(unsigned position) const {
  if (!meta_data_.has_token_scores() || position >= tables_->token_scores->size()) return 0;
  const uint32_t level = tables_->token_scores->at(position);
  // Levels beyond the quantizer's last index carry no score. The others are stored as magnitudes
  // and negated.
  return level > static_cast<uint32_t>(quantizer_.last_index())
             ? 0
             : -quantizer_.Decode(static_cast<int>(level));
}

float ForwardTokenDictionary::CalcPrefixScore(uint32_t key_length, unsigned position) const {
  // Without this setting full and prefix matches are not told apart, and the factor is neutral.
  if (!meta_data_.distinguish_full_match()) return kDefaultGenerationLogProb;
  const bool full = position < tables_->token_meta->size() &&
                    tables_->token_meta->at(position) == key_length;
  return full ? kFullMatchGenerationLogProb : kPrefixMatchGenerationLogProb;
}

void ForwardTokenDictionary::AppendMatches(unsigned node_id, const MemoryChunk& value,
                                           uint32_t key_length, uint32_t status_id,
                                           std::vector<SortEntry>* matched) const {
  unsigned begin, end;
  GetPosRange(static_cast<int>(node_id), value, &begin, &end);
  for (unsigned position = begin; position < end; ++position) {
    // Package data may name positions past the tables: those are skipped.
    if (!PositionInRange(position)) continue;
    SortEntry entry;
    entry.position = static_cast<uint16_t>(position);
    entry.key_length = key_length;
    entry.status_id = status_id;
    // A full match gets 0 and its token score is left out. With a key of 2 bytes, meta 2 gives 0,
    // while meta 5 gives the token score plus, if full matches are distinguished, -2.302585.
    entry.score = tables_->token_meta->at(position) == key_length
                      ? 0
                      : CalcTokenScore(position) + CalcPrefixScore(key_length, position);
    matched->push_back(entry);
  }
}

void ForwardTokenDictionary::PartialSortMatches(std::vector<SortEntry>* matched) const {
  // With no limit above 0 no match is shown, so the order does not matter.
  if (max_num_tokens_ <= 0) return;
  const size_t n = std::min(matched->size(), static_cast<size_t>(max_num_tokens_));
  std::partial_sort(matched->begin(), matched->begin() + static_cast<std::ptrdiff_t>(n),
                    matched->end(), [](const SortEntry& a, const SortEntry& b) {
                      // Equal scores fall back to the position, because partial_sort does not keep
                      // the original order of ties.
                      return a.score != b.score ? a.score > b.score : a.position < b.position;
                    });
}

bool ForwardTokenDictionary::MatchTokenValue(const SortEntry& entry, TokenValue* value) const {
  value->set_token_id(tables_->token_ids->at(entry.position));
  value->set_language(static_cast<int16_t>(meta_data_.language()));
  // A length different from the full one means the key typed so far is just a beginning of the
  // token's key.
  value->set_prefix_matched(tables_->token_meta->at(entry.position) != entry.key_length);
  // Encodes from the id set above, so the id has to be in place first.
  return UpdateEncodedString(value);
}

bool ForwardTokenDictionary::UpdateEncodedString(TokenValue* value) const {
  if (value == nullptr) return false;
  std::string* out = value->mutable_string();
  out->clear();
  const uint64_t id = value->token_id();
  // The empty token encodes to nothing. An empty_token_id_ of 0 means that there is none.
  if (empty_token_id_ != 0 && empty_token_id_ == id) return true;
  switch (meta_data_.encoding_type()) {
    case ForwardTokenDictionaryMetaData::VARINT:
      token_dictionary_parts::AppendTokenCode(id, out);
      return true;
    case ForwardTokenDictionaryMetaData::UTF8: {
      string_utils::AppendUTF8Char(token_utils::GetIndex(id), out);
      const int32_t reserved = meta_data_.replaced_byte();
      if (reserved >= 0 && reserved <= 0xFF && !token_utils::IsCharacterToken(id)) {
        // The byte 0xFF never occurs in UTF-8, so it can stand in for the reserved byte without
        // being confused with real text. Character tokens keep their bytes.
        std::replace(out->begin(), out->end(), static_cast<char>(reserved), '\xFF');
      }
      return true;
    }
    case ForwardTokenDictionaryMetaData::CUSTOM: {
      std::string source;
      // A custom encoding works on the token's text, not its id, so the text is fetched first and
      // the encoding fails if there is none.
      if (!loaded_ || tables_->custom_encoding == nullptr || !GetToken(*value, &source)) {
        return false;
      }
      return tables_->custom_encoding->Encode(source, out);
    }
  }
  LOG(ERROR) << "Unknown Encode type : " << meta_data_.encoding_type();
  return false;
}

bool ForwardTokenDictionary::GetToken(const TokenValue& value, std::string* token) const {
  if (!loaded_ || token == nullptr) return false;
  const uint64_t id = value.token_id();
  // Tokens that carry their code point need no table; the rest are looked up by their code.
  if (token_dictionary_parts::CodePointToken(id, token)) return true;
  return GetSourceTokenFromTokenCode(token_utils::GetIndex(id), token);
}

bool ForwardTokenDictionary::GetTokenStringsFromEncodedString(
    int, const std::string& encoded, int* position, std::vector<std::string>* tokens,
    std::vector<int>* languages) const {
  switch (meta_data_.encoding_type()) {
    case ForwardTokenDictionaryMetaData::VARINT:
      return token_dictionary_parts::DecodeTokenCodes(*this, encoded, position, tokens,
                                                      languages);
    case ForwardTokenDictionaryMetaData::UTF8: {
      if (position == nullptr || tokens == nullptr || languages == nullptr || *position < 0) {
        return false;
      }
      while (static_cast<size_t>(*position) < encoded.size()) {
        const size_t at = static_cast<size_t>(*position);
        static constexpr size_t kLengthByNibble[16] = {1, 1, 1, 1, 1, 1, 1, 1,
                                                       1, 1, 1, 1, 2, 2, 3, 4};
        // The top four bits of the first byte give the character's length: 0xE3 has 14, which
        // means 3 bytes. Continuation bytes count as 1.
        const size_t length = kLengthByNibble[static_cast<uint8_t>(encoded[at]) >> 4];
        const char32_t c = string_utils::Utf8StringToChar32(absl::string_view(encoded).substr(at, length));
        std::string token;
        // Stops at a character that is no known token code. The position then marks that
        // character, and the tokens before it stay appended.
        if (c == 0 || !GetSourceTokenFromTokenCode(c, &token)) return false;
        tokens->push_back(std::move(token));
        // The end is capped at the text size, because the last character may be cut short.
        languages->push_back(GetLanguage());
        *position = static_cast<int>(std::min(encoded.size(), at + length));
      }
      return true;
    }
    case ForwardTokenDictionaryMetaData::CUSTOM: {
      if (position == nullptr || tokens == nullptr || languages == nullptr || *position < 0 ||
          static_cast<size_t>(*position) > encoded.size() || !loaded_ ||
          tables_->custom_encoding == nullptr) {
        return false;
      }
      std::vector<std::string> decoded;
      // The whole rest is decoded in one go into a local list, so a failure appends nothing.
      if (!tables_->custom_encoding->DecodeToTokens(
              absl::string_view(encoded).substr(static_cast<size_t>(*position)), &decoded)) {
        return false;
      }
      for (std::string& token : decoded) tokens->push_back(std::move(token));
      // Fills in the language for the new tokens; entries already there keep theirs, provided both
      // lists were of equal length before.
      languages->resize(tokens->size(), GetLanguage());
      *position = static_cast<int>(encoded.size());
      return true;
    }
  }
  LOG(ERROR) << "Unknown Encode type : " << meta_data_.encoding_type();
  return false;
}

int ForwardTokenDictionary::GetPosByTokenCode(unsigned code) const {
  if (!loaded_) return -1;
  const FlatVector<32>& codes = *tables_->token_codes;
  // Finds the first code not below the one wanted, so it still has to be compared for equality.
  const size_t pos = codes.LowerBound(code);
  return pos < codes.size() && codes.at(pos) == code ? static_cast<int>(pos) : -1;
}

bool ForwardTokenDictionary::GetNodeIdByTokenCode(unsigned code, unsigned* node_id) const {
  const int pos = GetPosByTokenCode(code);
  // The two tables are not checked against each other on loading, so the node table may be the
  // shorter one.
  if (pos < 0 || static_cast<size_t>(pos) >= tables_->token_node_ids->size()) return false;
  if (node_id != nullptr) *node_id = tables_->token_node_ids->at(static_cast<size_t>(pos));
  return true;
}

// Goes from code to table position, to node id, to the trie key, and fails if one of the steps
// does.
bool ForwardTokenDictionary::GetSourceTokenFromTokenCode(unsigned code, std::string* token) const {
  unsigned node_id;
  return token != nullptr && GetNodeIdByTokenCode(code, &node_id) &&
         tables_->trie->GetKey(node_id, token);
}

void ForwardTokenDictionary::InitializeEmptyTokenId() {
  // Cleared first: the look-up below encodes values through UpdateEncodedString, which would
  // otherwise compare against the id of earlier contents, and the early returns leave 0 for none.
  empty_token_id_ = 0;
  // An encoded trie serves no iterator, so it has no empty token either.
  if (meta_data_.empty_token_key().empty() || meta_data_.encoded_token_trie()) return;
  scoped_destroyable_ptr<TokenDictionaryBFSIterator> it(GetBFSIterator());
  if (it == nullptr) return;
  TokenDictionaryBFSIterator::TokenDictBFSIteratorInput input;
  // A single edge from 0 to 1 holds the whole key, so its results are found at vertex 1.
  input.from = 0;
  input.to = 1;
  input.text = meta_data_.empty_token_key();
  input.can_continue = false;
  input.extensible = false;
  input.input_type = 1;
  input.category = GetCategory();
  input.language = GetLanguage();
  it->Add(input);
  it->PrepareEntries(1);
  // A key that yields no entry leaves the dictionary without an empty token.
  if (it->Done()) return;
  TokenValue value(std::string(), 0, kUnknownLanguage);
  it->GetTokenValue(&value);
  empty_token_id_ = value.token_id();
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, ForwardTokenDictionary,
                     "ForwardTokenDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "ForwardTokenDictionary",
                     "ForwardTokenDictionary");

}  // namespace i18n_input::engine::hmm
