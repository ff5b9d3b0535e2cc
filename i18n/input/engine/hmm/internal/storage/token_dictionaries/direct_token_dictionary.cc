/*
 * Turns text into token ids without a stored vocabulary. A character is checked by binary search
 * over range starts and their paired lengths, and its code point becomes the index part of the id;
 * a longer text draws a value from a counter that the dictionary shares with its iterators. Both
 * iterators normalise through QueryText and get ids from GetTokenIdByString, while
 * UpdateEncodedString and GetToken go back from an id to text. Iterators exist only once usable
 * range tables have been loaded.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/direct_token_dictionary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/ascii.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {
namespace {

using token_dictionary_parts::VertexEdgeLists;

constexpr char kRangesError[] =
    "[DirectTokenDictionary] Failed to load the valid codepoint ranges table.";

// IsValidCodepoint reads entry 0 of the starts and uses an index found there on the lengths, so
// empty tables or tables of different size cannot be searched.
bool RangesUsable(const FlatVector<32>* starts, const FlatVector<32>* lengths) {
  return starts != nullptr && lengths != nullptr && starts->size() != 0 &&
         starts->size() == lengths->size();
}

// The well-formed character at `text[*pos]`, or false.
bool NextCharacter(absl::string_view text, size_t* pos, char32_t* c) {
  // U+FFFD is both the decoder's mark for malformed bytes and a real character. The real one takes
  // three bytes in UTF-8 (EF BF BD), so the number of bytes consumed tells the two apart.
  const size_t start = *pos;
  *c = string_utils::DecodeUTF8Char(text, pos);
  return *c != 0xFFFD || *pos - start == 3;
}

}  // namespace

class DirectTokenDictionary::Iterator : public token_dictionary_parts::SingleTextIterator {
 public:
  explicit Iterator(const DirectTokenDictionary* dictionary)
      : SingleTextIterator(dictionary), direct_(dictionary) {}

  bool PushSource(int category, int language, const absl::string_view& segment) override {
    return Push(category, language, segment, false);
  }
  bool PushTarget(int category, int language, const absl::string_view& target) override {
    return Push(category, language, target, true);
  }

 private:
  // Holds one text at a time: a second push is refused until the first is popped. Empty text is
  // turned away here because GetTokenIdByString would accept it with index 0.
  bool Push(int category, int language, absl::string_view text, bool is_target) {
    if (!CategoryMatches(direct_->GetCategory(), category) ||
        !LanguageMatches(direct_->GetLanguage(), language) || has_segment() || text.empty()) {
      return false;
    }
    uint64_t token_id;
    // A refused text leaves the iterator unchanged, since Keep runs after the id is known. Pushing
    // the same multi-character text again yields a different id.
    if (!direct_->GetTokenIdByString(text, is_target, &token_id)) return false;
    // Values carry the text itself.
    Keep(token_id, direct_->QueryText(text, is_target), is_target, language);
    return true;
  }

  // Not owned; the dictionary must outlive the iterator.
  const DirectTokenDictionary* direct_;
};

// An epsilon edge (empty text) yields, at its end vertex, one entry per
// edge ending at its start vertex: the "prior" entries.
class DirectTokenDictionary::BFSIterator : public TokenDictionaryBFSIterator {
 public:
  explicit BFSIterator(const DirectTokenDictionary* dictionary) : dictionary_(dictionary) {}

  // Incompatible or invalid edges are dropped silently. A source may be several characters long or
  // empty, the latter being an epsilon edge; a target must be one character but need not lie in a
  // range.
  void Add(const TokenDictBFSIteratorInput& input) override {
    if (!CategoryMatches(dictionary_->GetCategory(), input.category) ||
        !LanguageMatches(dictionary_->GetLanguage(), input.language)) {
      return;
    }
    const bool is_target = input.input_type == kTargetInput;
    const std::string text = dictionary_->QueryText(input.text, is_target);
    char32_t c;
    const bool accepted = is_target ? token_dictionary_parts::IsSingleCharacter(text, &c)
                                    : dictionary_->IsValidString(text);
    // The edge keeps the text as given, although the lowered form was the one checked;
    // GetTokenValue lowers it again when it reads the entry.
    if (!accepted || !edges_.Add(input, std::string(input.text))) return;
    // The cursor indexes into lists that this edge may have changed, so iteration ends until the
    // next PrepareEntries. With vertex 2 prepared, an edge into 2 rewinds and an edge into 3 does
    // not.
    if (vertex_ >= input.to) Rewind();
  }
  void PrepareEntries(int position) override {
    entry_ = 0;
    prior_ = 0;
    vertex_ = position;
    // Leading epsilon edges without a prior entry must be passed now, or Done would report an
    // entry that has no text to give.
    SkipForward();
  }
  void ResetFrom(int position) override {
    edges_.ResetFrom(position);
    if (vertex_ >= position) Rewind();
  }
  // Packs the cursor: bits 0-8 hold the entry, bits 9-17 the prior entry and the bits from 18 up
  // the vertex. Vertex 3, entry 1, prior 0 gives 3 * 262144 + 1 = 786433; prior 1 adds 512. List
  // indexes therefore have to stay below 512.
  bool GetStatusId(uint64_t* status_id) const override {
    if (status_id == nullptr || Done()) return false;
    *status_id = (static_cast<uint64_t>(entry_) & 0x1FF) |
                 ((static_cast<uint64_t>(prior_) << 9) & 0x3FFFF) |
                 static_cast<uint64_t>(vertex_) << 18;
    return true;
  }
  // Appends to the path from its end backwards: the edge itself, then for an epsilon edge the
  // prior one. The path is not cleared first.
  bool GetReversedLatticeEdgePath(uint64_t status_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override {
    const VertexEdgeLists::Edge* edge = EntryOf(status_id);
    if (path == nullptr || edge == nullptr) return false;
    path->push_back({edge->input.to, static_cast<uint32_t>(edge->input.edge_id)});
    if (const VertexEdgeLists::Edge* prior = PriorOf(*edge, status_id)) {
      path->push_back({prior->input.to, static_cast<uint32_t>(prior->input.edge_id)});
    }
    return true;
  }
  bool GetPathRange(uint64_t status_id, lib::lattice::Range* range) const override {
    const VertexEdgeLists::Edge* edge = EntryOf(status_id);
    if (range == nullptr || edge == nullptr) return false;
    // An epsilon edge 2-3 after a prior edge 0-2 covers 0-3, so the range begins where the prior
    // edge does.
    const VertexEdgeLists::Edge* prior = PriorOf(*edge, status_id);
    *range = lib::lattice::Range(
        static_cast<int32_t>(prior != nullptr ? prior->input.from : edge->input.from),
        edge->input.to);
    return true;
  }
  bool GetPathWeight(uint64_t status_id, float* weight) const override {
    const VertexEdgeLists::Edge* edge = EntryOf(status_id);
    if (weight == nullptr || edge == nullptr) return false;
    const VertexEdgeLists::Edge* prior = PriorOf(*edge, status_id);
    *weight = edge->input.weight + (prior != nullptr ? prior->input.weight : 0);
    return true;
  }
  bool GetTokenValue(TokenValue* value) const override {
    if (value == nullptr || Done()) return false;
    const VertexEdgeLists::Edge& edge = *edges_.Get(vertex_, entry_);
    const bool is_target = edge.input.input_type == kTargetInput;
    // A source reports the dictionary's language, a target the one its edge came with.
    value->set_language(static_cast<int16_t>(is_target ? edge.input.language
                                                       : dictionary_->GetLanguage()));
    const VertexEdgeLists::Edge* prior =
        edge.text.empty() ? edges_.Get(static_cast<int>(edge.input.from), prior_) : nullptr;
    const std::string text =
        dictionary_->QueryText(prior != nullptr ? prior->text : edge.text, is_target);
    uint64_t token_id = 0;
    // For a multi-character text each call draws a new private value, so reading one entry twice
    // gives two ids. A text without an id is reported with id 0.
    if (!dictionary_->GetTokenIdByString(text, is_target, &token_id)) token_id = 0;
    value->set_string(text);
    value->set_token_id(token_id);
    return true;
  }
  float GetScore() const override { return 0; }
  void Next() override {
    if (Done()) return;
    const VertexEdgeLists::Edge& edge = *edges_.Get(vertex_, entry_);
    // An epsilon entry stands for several results, so its prior entries are used up before the
    // cursor moves to the next edge.
    if (edge.text.empty() && HasPrior(edge, prior_)) {
      ++prior_;
    } else {
      ++entry_;
      prior_ = 0;
    }
    // Also an epsilon entry reached here without prior entries yields none.
    SkipForward();
  }
  bool Done() const override { return edges_.Get(vertex_, entry_) == nullptr; }
  void SetPruner(BFSPrunerInterface*) override {}

 private:
  // Puts the cursor where Done is true; the stored edges stay.
  void Rewind() {
    vertex_ = -1;
    entry_ = -1;
    prior_ = 0;
  }
  // Whether an epsilon edge has a prior entry at `index`.
  bool HasPrior(const VertexEdgeLists::Edge& edge, int index) const {
    // Vertex 0 is the start of the lattice, so an epsilon edge leaving it has nothing before it to
    // repeat.
    return edge.input.from != 0 && index < edges_.ListSize(static_cast<int>(edge.input.from));
  }
  // Stops at an edge with text, at an epsilon edge that still has a prior entry, or at the end of
  // the list. With two prior entries, index 2 fails HasPrior and the cursor moves on.
  void SkipForward() {
    for (const VertexEdgeLists::Edge* edge = edges_.Get(vertex_, entry_);
         edge != nullptr && edge->text.empty() && !HasPrior(*edge, prior_);
         edge = edges_.Get(vertex_, entry_)) {
      ++entry_;
      prior_ = 0;
    }
  }
  const VertexEdgeLists::Edge* EntryOf(uint64_t status_id) const {
    return edges_.Get(static_cast<int>(status_id >> 18), static_cast<int>(status_id & 0x1FF));
  }
  const VertexEdgeLists::Edge* PriorOf(const VertexEdgeLists::Edge& edge,
                                       uint64_t status_id) const {
    // The prior bits mean nothing for an edge with text, so they are ignored there.
    if (!edge.text.empty() || edge.input.from == 0) return nullptr;
    return edges_.Get(static_cast<int>(edge.input.from), static_cast<int>((status_id >> 9) & 0x1FF));
  }

  const DirectTokenDictionary* dictionary_;
  VertexEdgeLists edges_;
  int32_t vertex_ = -1;
  int32_t entry_ = -1;
  int32_t prior_ = 0;
};

DirectTokenDictionary::DirectTokenDictionary(const MetaData& meta_data,
                                             FlatVector<32>* range_starts,
                                             FlatVector<32>* range_lengths)
    : FlatTokenDictionary(meta_data, range_starts, range_lengths) {
  // Unusable tables are still held, but the dictionary stays unloaded and hands out no iterators.
  loaded_ = RangesUsable(first_.get(), second_.get());
}

absl::StatusOr<uint64_t> DirectTokenDictionary::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                    const std::string&) {
  MetaData meta;
  std::unique_ptr<FlatVector<32>> starts;
  std::unique_ptr<FlatVector<32>> lengths;
  absl::StatusOr<uint64_t> consumed = token_dictionary_parts::LoadFlatTokenBody(
      chunk, "[DirectTokenDictionary] Failed to load the meta data table.", kRangesError, &meta,
      &starts, &lengths);
  if (!consumed.ok()) return consumed.status();
  // The range test reads the tables' first entries and pairs them by index.
  if (!RangesUsable(starts.get(), lengths.get())) return absl::InternalError(kRangesError);
  // Members change only after both checks have passed, so a failed load keeps the previous
  // contents.
  meta_data_ = meta;
  first_ = std::move(starts);
  second_ = std::move(lengths);
  loaded_ = true;
  return consumed;
}

TokenDictionaryIterator* DirectTokenDictionary::GetIterator() const {
  return loaded_ ? new Iterator(this) : nullptr;
}

TokenDictionaryBFSIterator* DirectTokenDictionary::GetBFSIterator() const {
  return loaded_ ? new BFSIterator(this) : nullptr;
}

TokenDictionaryBFSIterator* DirectTokenDictionary::GetBFSIterator(
    const DictionaryIteratorOptions&) const {
  return GetBFSIterator();
}

// Relies on the starts being in ascending order. With starts 0x61, 0xE0, 0x3041 and a first length
// of 26, 0x7A ends the search at pos 1 and passes as 25 < 26; 0x7B gives 26 and fails.
bool DirectTokenDictionary::IsValidCodepoint(uint32_t c) const {
  if (!loaded_ || !RangesUsable(first_.get(), second_.get()) || c < first_->at(0)) {
    return false;
  }
  size_t pos = 0;
  size_t n = first_->size();
  // Lower bound: pos ends at the first start that is not below c, or at the table size.
  while (n > 0) {
    const size_t half = n / 2;
    if (first_->at(pos + half) < c) {
      pos += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  if (pos < first_->size() && first_->at(pos) == c) return true;
  // pos is at least 1 here, because c is above the first start, so neither the index nor the
  // subtraction can wrap.
  return c - first_->at(pos - 1) < second_->at(pos - 1);
}

bool DirectTokenDictionary::IsValidString(absl::string_view text) const {
  for (size_t pos = 0; pos < text.size();) {
    char32_t c;
    if (!NextCharacter(text, &pos, &c) || !IsValidCodepoint(c)) return false;
  }
  return true;
}

// Only ASCII letters are lowered: U+00C0 stays as it is and is not turned into U+00E0.
std::string DirectTokenDictionary::QueryText(absl::string_view text, bool is_target) const {
  if (meta_data_.case_sensitive != 0 || is_target) return std::string(text);
  return absl::AsciiStrToLower(text);
}

bool DirectTokenDictionary::GetTokenIdByString(absl::string_view text, bool is_target,
                                               uint64_t* token_id) const {
  if (token_id == nullptr) return false;
  const std::string query = QueryText(text, is_target);
  if (!is_target && !IsValidString(query)) return false;
  // Bit 23 marks a source token this dictionary made itself.
  const uint64_t kind =
      is_target ? token_utils::kCharacterTokenBit : token_utils::kCompleteSyllableBit;
  // Stays 0 for an empty text, which UpdateEncodedString maps back to an empty string.
  uint64_t value = 0;
  char32_t c;
  if (token_dictionary_parts::IsSingleCharacter(query, &c)) {
    value = c;
  } else if (!query.empty()) {
    // Nothing records which text received the value, so the text has to travel with the token.
    value = token_dictionary_parts::NextPrivateTokenValue(&next_private_id_);
  }
  *token_id = token_utils::WithCategory((value & token_utils::kIndexMask) | kind, GetCategory());
  return true;
}

bool DirectTokenDictionary::UpdateEncodedString(TokenValue* value) const {
  if (!loaded_ || value == nullptr) return false;
  const uint32_t v = token_utils::GetIndex(value->token_id());
  std::string encoded;
  if (v != 0) {
    // A source index must lie in a range, which a private value normally does not; a character
    // token is taken as it is. On refusal the value's string is left untouched.
    if (!token_utils::IsCharacterToken(value->token_id()) && !IsValidCodepoint(v)) return false;
    string_utils::AppendUTF8Char(v, &encoded);
  }
  value->set_string(std::move(encoded));
  return true;
}

bool DirectTokenDictionary::GetToken(const TokenValue& value, std::string* token) const {
  if (token == nullptr) return false;
  std::string text;
  if (token_utils::IsUnknown(value.token_id())) {
    string_utils::AppendUTF8Char(token_utils::GetIndex(value.token_id()), &text);
  } else if (value.string().empty()) {
    // The caller's value is const, so the text is rebuilt in a copy.
    TokenValue copy = value;
    if (!UpdateEncodedString(&copy)) return false;
    text = copy.string();
  } else {
    // The way back for multi-character tokens, whose ids hold no text.
    text = value.string();
  }
  *token = IsTokenStringReversed() ? string_utils::ReverseUTF8String(text) : std::move(text);
  return true;
}

// The position is a byte offset that moves past each accepted character, so after a failure it
// marks the first one refused. For "aZb" with lower-case ranges it stops at 1, with "a" already
// appended.
bool DirectTokenDictionary::GetTokenStringsFromEncodedString(int, const std::string& encoded,
                                                             int* position,
                                                             std::vector<std::string>* tokens,
                                                             std::vector<int>* languages) const {
  if (!loaded_ || position == nullptr || tokens == nullptr || languages == nullptr ||
      *position < 0 || static_cast<size_t>(*position) > encoded.size()) {
    return false;
  }
  size_t pos = static_cast<size_t>(*position);
  while (pos < encoded.size()) {
    const size_t start = pos;
    char32_t c;
    if (!NextCharacter(encoded, &pos, &c) || !IsValidCodepoint(c)) break;
    tokens->push_back(encoded.substr(start, pos - start));
    languages->push_back(GetLanguage());
    *position = static_cast<int>(pos);
  }
  return static_cast<size_t>(*position) == encoded.size();
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, DirectTokenDictionary,
                     "DirectTokenDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "DirectTokenDictionary",
                     "DirectTokenDictionary");

}  // namespace i18n_input::engine::hmm
