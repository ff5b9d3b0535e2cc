/*
 * Supplies the pieces that token dictionaries are assembled from: loading and saving a trie with
 * its token tables, turning token ids into keys and codes back into tokens, and iterating over
 * matches. A load builds everything in locals, checks that trie and tables agree in size, and
 * hands the result to the dictionary, whose iterators are available from then on. Look-ups run in
 * two ways: source text is searched in the trie, while a target of one character is turned into a
 * character token without a search. The breadth-first parts keep target edges in lists by end
 * vertex and mark their status ids with a bit, so that later queries go either to those lists or
 * to the trie iterator.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_parts.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "absl/base/internal/endian.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/tries/marisa_trie.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/coding_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "util/coding/varint.h"

namespace i18n_input::engine::hmm::token_dictionary_parts {

// Writes the short form that DecodeTokenCodes reads back. The code leaves the category out, so a
// reader has to know it from the dictionary.
void AppendTokenCode(uint64_t token_id, std::string* out) {
  Varint::Append32(out, token_utils::GetTokenCode(token_id));
}

// Reads the id from the first eight bytes, little-endian whatever the host. An id of 0 means no
// token; *token_id has then been overwritten although the result is false.
bool TokenIdFromValue(const MemoryChunk& value, uint64_t* token_id) {
  if (value.GetSize() < 8 || value.GetConstBasePointer() == nullptr) return false;
  *token_id = absl::little_endian::Load64(value.GetConstBasePointer());
  return *token_id != 0;
}

// For character and unknown tokens the index is itself the code point, so no table is needed. For
// other tokens the result is false and *token keeps its content.
bool CodePointToken(uint64_t token_id, std::string* token) {
  if (!token_utils::IsCharacterToken(token_id) && !token_utils::IsUnknown(token_id)) return false;
  token->clear();
  string_utils::AppendUTF8Char(token_utils::GetIndex(token_id), token);
  return true;
}

// True if the text is one whole UTF-8 character: "é" takes both its bytes and passes, "ab" leaves
// one over and fails. *code_point is written on success alone.
bool IsSingleCharacter(absl::string_view text, char32_t* code_point) {
  if (text.empty()) return false;
  size_t pos = 0;
  const char32_t c = string_utils::DecodeUTF8Char(text, &pos);
  // A genuine U+FFFD is three bytes long.
  if (pos != text.size() || (c == 0xFFFD && pos != 3)) return false;
  *code_point = c;
  return true;
}

// Gives values from 0xF0000 to 0x1FFFFF, starting at 0xF0000 for a counter of 0 and coming round
// after 0x110000 calls. Callers on several threads get different counts; relaxed order is enough
// because the counter guards no other data.
uint32_t NextPrivateTokenValue(std::atomic<int32_t>* counter) {
  const int32_t n = counter->fetch_add(1, std::memory_order_relaxed);
  // The cast comes before the remainder, so a counter that has wrapped to a negative number still
  // gives a value in the range.
  return static_cast<uint32_t>(n) % 0x110000 + 0xF0000;
}

// Returns the id of the first token stored under the source key "%", or 0 if there is none. The
// dictionary must already be able to hand out iterators, or the result is 0 as well.
uint64_t FindEmptyTokenId(const TokenDictionaryInterface& dictionary) {
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dictionary.GetIterator());
  if (it == nullptr ||
      !it->PushSource(dictionary.GetCategory(), dictionary.GetLanguage(), "%") || it->Done()) {
    return 0;
  }
  TokenValue value;
  it->GetTokenValue(&value);
  return value.token_id();
}

// Takes over the caller's choices on epsilon and duplicates and fixes the rest for exact matching:
// the wildcard of -1 lies outside the labels, and the range 0 to 255 shuts out no byte.
TrieInterface::BFSIteratorOptions ExactMatchBFSOptions(const DictionaryIteratorOptions& options) {
  TrieInterface::BFSIteratorOptions trie_options;
  trie_options.accept_epsilon = options.accept_epsilon;
  trie_options.accept_duplicate = options.accept_duplicate;
  trie_options.min_prefix_input_units = 1;
  trie_options.lookup_type = TrieInterface::kExactMatch;
  trie_options.restrict_root_starts = false;
  trie_options.wildcard_char = -1;
  trie_options.lowest_label = 0;
  trie_options.highest_label = 255;
  return trie_options;
}

// Builds a character token from the text, in the dictionary's category but the caller's language.
// The dictionary then fills in the encoded string; if it refuses, the result is false with the id
// and language already set.
bool TargetTokenValue(const TokenDictionaryInterface& dictionary, absl::string_view text,
                      int language, TokenValue* value) {
  char32_t c;
  if (!IsSingleCharacter(text, &c)) {
    LOG(ERROR) << "Only support target token of 1 character";
    return false;
  }
  value->set_token_id(token_utils::MakeCharacterTokenId(c, dictionary.GetCategory()));
  value->set_prefix_matched(false);
  value->set_language(static_cast<int16_t>(language));
  return dictionary.UpdateEncodedString(value);
}

// Reads codes from *position until the end or until one this dictionary does not know, and appends
// a token and a language for each. *position is left at the first unread code, so another
// dictionary can carry on from there. The result is true once the whole string is used up, which
// holds at once for an empty string at position 0. The output vectors are not cleared.
bool DecodeTokenCodes(const TokenDictionaryInterface& dictionary, const std::string& encoded,
                      int* position, std::vector<std::string>* tokens,
                      std::vector<int>* languages) {
  if (position == nullptr || tokens == nullptr || languages == nullptr || *position < 0) {
    return false;
  }
  while (true) {
    const int start = *position;
    uint32_t code;
    // The decoder moves *position forward, so each way out of the loop puts it back to the start
    // of the code that failed.
    if (!coding_utils::DecodeUint32FromString(encoded, position, &code)) {
      *position = start;
      break;
    }
    // The id as a 32-bit number: the category takes bits 29-31.
    const uint64_t id = static_cast<uint32_t>(
        (code >> 1) | (code & 1) << 24 | static_cast<uint32_t>(dictionary.GetCategory()) << 29);
    // Code 10 under category 1 makes the id 5 + (1 << 29), which is 0x20000005. The lowest bit of
    // a code stands for bit 24 of the index.
    std::string token;
    if (!dictionary.GetToken(TokenValue(std::string(), id), &token)) {
      *position = start;
      break;
    }
    tokens->push_back(std::move(token));
    languages->push_back(dictionary.GetLanguage());
  }
  return static_cast<size_t>(*position) == encoded.size();
}

// Takes ownership of the three objects; Load releases its unique_ptrs straight into this call.
TrieTokenTables::TrieTokenTables(TrieInterface* trie, FlatVector<64>* token_ids,
                                 FlatVector<32>* token_node_ids)
    : trie_(trie), token_ids_(token_ids), token_node_ids_(token_node_ids) {}

// Reads trie, token ids and node ids, each aligned to eight bytes, then three 4-byte words. The
// outputs are written at the very end, so a failure leaves *tables and words as they were. `owner`
// and `last_word` serve the error texts alone. The result is the number of bytes read.
absl::StatusOr<uint64_t> TrieTokenTables::Load(const MemoryChunk& chunk, absl::string_view owner,
                                               absl::string_view last_word,
                                               TrieTokenTables* tables, int32_t words[3]) {
  auto fail = [&](absl::string_view what) {
    return absl::InternalError(absl::StrCat(owner, " ", what));
  };
  auto trie = std::make_unique<MarisaTrie>();
  auto token_ids = std::make_unique<FlatVector<64>>();
  auto token_node_ids = std::make_unique<FlatVector<32>>();
  // Each read moves the offset on, so the order of the reads is the file format and has to match
  // Persist.
  size_t offset = 0;
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, trie.get()) == 0) {
    return fail("Failed to load the underlying trie.");
  }
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, token_ids.get()) == 0) {
    return fail("Failed to load the token IDs table.");
  }
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, token_node_ids.get()) ==
      0) {
    return fail("Failed to load the token node IDs table.");
  }
  const absl::string_view names[3] = {"category", "language id", last_word};
  int32_t read[3];
  for (int i = 0; i < 3; ++i) {
    if (!buffer_utils::ReadFromPtr(chunk.GetConstBasePointer(), chunk.GetSize(), 4, &offset,
                                   &read[i])) {
      return fail(absl::StrCat("Failed to read in the ", names[i], "."));
    }
  }
  // From here `loaded` owns the parts, so they are freed if the check below fails.
  TrieTokenTables loaded(trie.release(), token_ids.release(), token_node_ids.release());
  if (!loaded.Consistent()) return fail("Unmatched trie and tables.");
  *tables = std::move(loaded);
  std::memcpy(words, read, sizeof(read));
  return offset;
}

// Writes the parts in the order Load reads them. If a later step fails, the earlier parts have
// already gone to the persister.
bool TrieTokenTables::Persist(const int32_t words[3], StoragePersisterInterface* persister) const {
  if (persister == nullptr || !Consistent()) return false;
  if (!storage_utils::PersistModelAligned(*trie_, 8, persister) ||
      !storage_utils::PersistModelAligned(*token_ids_, 8, persister) ||
      !storage_utils::PersistModelAligned(*token_node_ids_, 8, persister)) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (!persister->Append(&words[i], 4)) return false;
  }
  return true;
}

// The padding brings the trie up to a multiple of eight: 21 bytes get 3 more. The last 12 bytes
// are the three words. Inconsistent tables count as 0, in line with Persist refusing them.
uint64_t TrieTokenTables::GetSerializedSizeInBytes() const {
  if (!Consistent()) return 0;
  const uint64_t trie_size = trie_->GetSerializedSizeInBytes();
  return trie_size + buffer_utils::Padding(trie_size, 8) + token_ids_->GetSerializedSizeInBytes() +
         token_node_ids_->GetSerializedSizeInBytes() + 12;
}

// Each trie key needs one token id and one node id, so all three sizes must be equal. Tables
// without a trie fail, which is how a default object counts as not loaded.
bool TrieTokenTables::Consistent() const {
  return trie_ != nullptr && token_ids_ != nullptr && token_node_ids_ != nullptr &&
         token_ids_->size() == token_node_ids_->size() && token_ids_->size() == trie_->Size();
}

// Searches by the index alone and ignores the category of the id. The table must be in ascending
// order: with 2, 5 and 9, index 5 is found at position 1, while 6 lands on the 9 and gives -1.
int TrieTokenTables::GetPosByTokenId(uint64_t token_id) const {
  if (token_ids_ == nullptr || token_ids_->size() == 0) return -1;
  const uint64_t key = token_utils::GetIndex(token_id);
  const size_t pos = token_ids_->LowerBound(key);
  return pos < token_ids_->size() && token_ids_->at(pos) == key ? static_cast<int>(pos) : -1;
}

// The two tables run in parallel, so the position of an id in the first is the position of its
// node in the second.
bool TrieTokenTables::GetNodeIdByTokenId(uint64_t token_id, unsigned* node_id) const {
  const int pos = GetPosByTokenId(token_id);
  if (pos < 0 || token_node_ids_ == nullptr || static_cast<size_t>(pos) >= token_node_ids_->size()) {
    return false;
  }
  *node_id = token_node_ids_->at(static_cast<size_t>(pos));
  return true;
}

// Goes from id to position to node and lets the trie spell out the key, so no key has to be stored
// beside its token.
bool TrieTokenTables::GetKeyByTokenId(uint64_t token_id, std::string* key) const {
  unsigned node_id;
  return trie_ != nullptr && GetNodeIdByTokenId(token_id, &node_id) && trie_->GetKey(node_id, key);
}

// The tables are adopted after a complete load; on an error the dictionary keeps serving what it
// had.
absl::StatusOr<uint64_t> TrieTokenDictionaryBase::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                      const std::string&) {
  TrieTokenTables tables;
  int32_t words[3];
  absl::StatusOr<uint64_t> consumed =
      TrieTokenTables::Load(chunk, owner_, last_word_name_, &tables, words);
  if (!consumed.ok()) return consumed.status();
  Adopt(words[0], words[1], words[2], std::move(tables));
  return consumed;
}

// The order matters. The search for the empty token goes through this dictionary's own iterator,
// which needs the category, the language, the tables and loaded_ in place.
void TrieTokenDictionaryBase::Adopt(int category, int language, int32_t last_word,
                                    TrieTokenTables tables) {
  category_ = category;
  language_ = language;
  last_word_ = last_word;
  tables_ = std::move(tables);
  loaded_ = tables_.Consistent();
  // Cleared first, so that the id from earlier tables is not in force while the search runs.
  empty_token_id_ = 0;
  empty_token_id_ = FindEmptyTokenId(*this);
}

bool TrieTokenDictionaryBase::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  const int32_t words[3] = {category_, language_, last_word_};
  return tables_.Persist(words, persister);
}

uint64_t TrieTokenDictionaryBase::GetSerializedSizeInBytes() const {
  return loaded_ ? tables_.GetSerializedSizeInBytes() : 0;
}

// Null when nothing is loaded or the trie gives no iterator. Otherwise the caller owns the result.
TokenDictionaryIterator* TrieTokenDictionaryBase::GetIterator() const {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* trie_it = tables_.trie()->GetKeyIterator(TrieInterface::kExactMatch);
  return trie_it == nullptr ? nullptr : NewIterator(trie_it);
}

bool TrieTokenDictionaryBase::GetNodeIdByTokenId(uint64_t token_id, unsigned* node_id) const {
  return loaded_ && tables_.GetNodeIdByTokenId(token_id, node_id);
}

int TrieTokenDictionaryBase::GetPosByTokenId(uint64_t token_id) const {
  return loaded_ ? tables_.GetPosByTokenId(token_id) : -1;
}

// Keeps a pointer to the dictionary and asks it on each push, so the dictionary must outlive the
// iterator.
TrieTokenIterator::TrieTokenIterator(const TokenDictionaryInterface* dictionary,
                                     TrieInterface::Iterator* trie_it)
    : dictionary_(dictionary), trie_it_(trie_it) {}

bool TrieTokenIterator::Matches(int category, int language) const {
  return CategoryMatches(dictionary_->GetCategory(), category) &&
         LanguageMatches(dictionary_->GetLanguage(), language);
}

// Source segments add up in the trie iterator. While a target is held they are refused, since the
// two modes cannot be mixed.
bool TrieTokenIterator::PushSource(int category, int language, const absl::string_view& segment) {
  if (!Matches(category, language) || target_mode_) return false;
  return trie_it_->Push(SourceKey(segment));
}

// Accepted on an empty iterator alone, one character at a time. Nothing is looked up here; the
// dictionary gets its say in GetTokenValue.
bool TrieTokenIterator::PushTarget(int category, int language, const absl::string_view& target) {
  if (!Matches(category, language) || target_mode_ || trie_it_->GetNumQuerySegments() != 0) {
    return false;
  }
  char32_t c;
  if (!IsSingleCharacter(target, &c)) return false;
  target_mode_ = true;
  target_code_point_ = c;
  target_language_ = language;
  return true;
}

// A target was pushed onto an empty trie iterator, so leaving target mode leaves no segment
// behind.
bool TrieTokenIterator::Pop() {
  if (!target_mode_) return trie_it_->Pop();
  target_mode_ = false;
  target_code_point_ = 0;
  return true;
}

// Still 1 after Next has used up the target, because the segment stays until Pop.
uint64_t TrieTokenIterator::GetNumQuerySegments() const {
  return target_mode_ ? 1 : trie_it_->GetNumQuerySegments();
}

bool TrieTokenIterator::GetTokenValue(TokenValue* value) const {
  if (value == nullptr || Done()) return false;
  if (!target_mode_) return GetKeyTokenValue(*trie_it_, value);
  value->set_language(static_cast<int16_t>(target_language_));
  value->set_token_id(token_utils::MakeCharacterTokenId(target_code_point_,
                                                        dictionary_->GetCategory()));
  return dictionary_->UpdateEncodedString(value);
}

// A target has a single value, and code point 0 marks it as used up.
bool TrieTokenIterator::Done() const {
  return target_mode_ ? target_code_point_ == 0 : trie_it_->Done();
}

void TrieTokenIterator::Next() {
  if (target_mode_) {
    target_code_point_ = 0;
  } else {
    trie_it_->Next();
  }
}

// Clears both modes, whichever was in use.
void TrieTokenIterator::Reset() {
  trie_it_->Reset();
  target_mode_ = false;
  target_code_point_ = 0;
}

// Reads four 4-byte words and returns 16. A chunk that is too short gives 0 and leaves the fields
// unchanged.
uint64_t FlatTokenMetaData::Load(const MemoryChunk& chunk) {
  int32_t words[4];
  size_t offset = 0;
  if (!buffer_utils::ReadFromPtr(chunk.GetConstBasePointer(), chunk.GetSize(), sizeof(words),
                                 &offset, words)) {
    return 0;
  }
  category = words[0];
  language = words[1];
  case_sensitive = words[2];
  token_string_reversed = words[3];
  return sizeof(words);
}

// The words go out in the order Load assigns them; changing one side alone would swap fields.
bool FlatTokenMetaData::Persist(StoragePersisterInterface* persister) const {
  const int32_t words[4] = {category, language, case_sensitive, token_string_reversed};
  return persister != nullptr && persister->Append(words, sizeof(words));
}

// There is room for one segment, so a second Pop fails until Keep stores another.
bool SingleTextIterator::Pop() {
  if (!has_segment_) return false;
  has_segment_ = false;
  done_ = true;
  return true;
}

bool SingleTextIterator::GetTokenValue(TokenValue* value) const {
  if (value == nullptr || Done()) return false;
  value->set_token_id(token_id_);
  value->set_language(
      static_cast<int16_t>(is_target_ ? target_language_ : dictionary_->GetLanguage()));
  value->set_string(value_string_);
  return true;
}

void SingleTextIterator::Reset() {
  has_segment_ = false;
  done_ = true;
}

// Makes the iterator stand on its one value. For a source the old target language may stay, since
// GetTokenValue reads it for targets alone.
void SingleTextIterator::Keep(uint64_t token_id, std::string value_string, bool is_target,
                              int target_language) {
  token_id_ = token_id;
  value_string_ = std::move(value_string);
  is_target_ = is_target;
  if (is_target) target_language_ = target_language;
  has_segment_ = true;
  done_ = false;
}

// Files the edge under its end vertex; an edge to vertex 3 grows an empty set to four lists. Edges
// that end below 0 or above kMaxVertex are refused.
bool VertexEdgeLists::Add(const Input& input, std::string text) {
  if (input.to < 0 || input.to > kMaxVertex) return false;
  if (static_cast<size_t>(input.to) >= lists_.size()) lists_.resize(static_cast<size_t>(input.to) + 1);
  Edge edge{input, std::move(text)};
  // The edge owns a copy of the text. The view is emptied because the caller's buffer may be gone
  // by the time the edge is read.
  edge.input.text = absl::string_view();
  lists_[static_cast<size_t>(input.to)].push_back(std::move(edge));
  return true;
}

// Drops the lists of this vertex and all later ones; a negative vertex drops everything.
void VertexEdgeLists::ResetFrom(int vertex) {
  if (vertex < 0) vertex = 0;
  if (static_cast<size_t>(vertex) < lists_.size()) lists_.resize(static_cast<size_t>(vertex));
}

int VertexEdgeLists::ListSize(int vertex) const {
  if (vertex < 0 || vertex >= NumLists()) return 0;
  return static_cast<int>(lists_[static_cast<size_t>(vertex)].size());
}

// Null for a vertex or index out of range. The pointer goes into a vector, so a later Add or
// ResetFrom can make it invalid.
const VertexEdgeLists::Edge* VertexEdgeLists::Get(int vertex, int index) const {
  if (index < 0 || index >= ListSize(vertex)) return nullptr;
  return &lists_[static_cast<size_t>(vertex)][static_cast<size_t>(index)];
}

// Returns true if the current position was among the dropped vertices. With vertex_ at 2, a reset
// from 3 leaves it alone and gives false, while a reset from 2 clears it.
bool TargetEdges::ResetFrom(int vertex) {
  lists_.ResetFrom(vertex);
  if (vertex_ < vertex) return false;
  vertex_ = -1;
  // Lies past the end of any list, so no edge is current.
  cursor_ = INT_MAX;
  return true;
}

// Packs the vertex into bits 0 to 15 and the cursor into bits 16 to 31: vertex 3 with cursor 2
// gives 0x20003 plus the mark. Call it while an edge is current, since a vertex of -1 would set
// every bit.
uint64_t TargetEdges::StatusId() const {
  return static_cast<uint64_t>(vertex_) | static_cast<uint64_t>(cursor_) << 16 | kStatusBit;
}

// Unpacks StatusId and gives null if the edge is gone. Once ResetFrom has reached the vertex, an
// old id may name an edge added later.
const VertexEdgeLists::Edge* TargetEdges::Find(uint64_t status_id) const {
  return lists_.Get(static_cast<int>(status_id & 0xFFFF), static_cast<int>((status_id >> 16) & 0xFFFF));
}

// Ids without the mark belong to the trie iterator. A target path is a single edge, appended to
// whatever *path already holds.
bool TargetEdges::GetReversedLatticeEdgePath(const TrieInterface::BFSIterator& trie_it,
                                             uint64_t status_id,
                                             std::vector<lib::lattice::EdgeStub>* path) const {
  if (path == nullptr) return false;
  if (!IsTargetStatus(status_id)) {
    return trie_it.GetReversedLatticeEdgePath(static_cast<unsigned>(status_id), path);
  }
  const VertexEdgeLists::Edge* edge = Find(status_id);
  if (edge == nullptr) return false;
  path->push_back({edge->input.to, static_cast<uint32_t>(edge->input.edge_id)});
  return true;
}

bool TargetEdges::GetPathRange(const TrieInterface::BFSIterator& trie_it, uint64_t status_id,
                               lib::lattice::Range* range) const {
  if (range == nullptr) return false;
  if (!IsTargetStatus(status_id)) {
    return trie_it.GetPathRange(static_cast<unsigned>(status_id), range);
  }
  const VertexEdgeLists::Edge* edge = Find(status_id);
  if (edge == nullptr) return false;
  *range = lib::lattice::Range(static_cast<int32_t>(edge->input.from), edge->input.to);
  return true;
}

bool TargetEdges::GetPathWeight(const TrieInterface::BFSIterator& trie_it, uint64_t status_id,
                                float* weight) const {
  if (weight == nullptr) return false;
  if (!IsTargetStatus(status_id)) {
    return trie_it.GetPathWeight(static_cast<unsigned>(status_id), weight);
  }
  const VertexEdgeLists::Edge* edge = Find(status_id);
  if (edge == nullptr) return false;
  *weight = edge->input.weight;
  return true;
}

}  // namespace i18n_input::engine::hmm::token_dictionary_parts
