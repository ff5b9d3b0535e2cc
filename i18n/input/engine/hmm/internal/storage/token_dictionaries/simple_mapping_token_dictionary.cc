/*
 * Maps source text to tokens one character at a time through hash maps built from two parallel
 * tables, and turns ids and code strings back into characters. Initialize builds the maps and must
 * run after the tables change, as the constructor and the loader see to. Both iterators get their
 * source tokens from MapSourceText: the single-text one at the push, the breadth-first one when a
 * value is asked for. A text of several characters gets an id that is recorded nowhere, so its
 * encoded string is the sole way back to its characters.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/simple_mapping_token_dictionary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/ascii.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/lib/coding_utils.h"

namespace i18n_input::engine::hmm {
namespace {

using token_dictionary_parts::VertexEdgeLists;

// Token indexes from here up are taken by GetToken as private values, whose text must be read from
// the encoded string rather than from the table.
constexpr uint32_t kFirstPrivateValue = 0xF0000;
// One more than the last code point, U+10FFFF.
constexpr size_t kCodePoints = 0x110000;
// Shared by the table loader and the size check, so both failures read the same.
constexpr char kTablesError[] = "[SimpleMappingTokenDictionary] Failed to load token data table.";

}  // namespace

// Holds one text at a time: a push works out id and string at once and hands them to Keep, and a
// further push fails while that segment is held.
class SimpleMappingTokenDictionary::Iterator : public token_dictionary_parts::SingleTextIterator {
 public:
  explicit Iterator(const SimpleMappingTokenDictionary* dictionary)
      : SingleTextIterator(dictionary), mapping_(dictionary) {}

  // Neither push tests the category or the language.
  bool PushSource(int, int, const absl::string_view& segment) override {
    // The empty text must be refused here: MapSourceText would accept it as a text of zero
    // characters and spend a private value on it.
    if (has_segment() || segment.empty()) return false;
    std::string encoded;
    uint64_t token_id;
    if (!mapping_->MapSourceText(segment, &encoded, &token_id)) return false;
    Keep(token_id, std::move(encoded), false, kUnknownLanguage);
    return true;
  }
  // Bypasses the table: the character itself becomes the token, whether or not it is mapped.
  // U+00E9 has the code 0xE9 << 1 | 1 = 0x1D3, written as the bytes D3 03.
  bool PushTarget(int, int language, const absl::string_view& target) override {
    char32_t c;
    if (has_segment() || !token_dictionary_parts::IsSingleCharacter(target, &c)) return false;
    const uint64_t token_id = token_utils::MakeCharacterTokenId(c, mapping_->GetCategory());
    std::string encoded;
    token_dictionary_parts::AppendTokenCode(token_id, &encoded);
    Keep(token_id, std::move(encoded), true, language);
    return true;
  }

 private:
  // The dictionary also given to the base, kept under its own type to reach MapSourceText. Not
  // owned, so it must outlive the iterator.
  const SimpleMappingTokenDictionary* mapping_;
};

// Walks the edges that end at one vertex. Edges are added first, PrepareEntries then picks the
// vertex, and Next runs through its entries until Done. A vertex and entry of -1 mean that no
// position is prepared.
class SimpleMappingTokenDictionary::BFSIterator : public TokenDictionaryBFSIterator {
 public:
  explicit BFSIterator(const SimpleMappingTokenDictionary* dictionary) : dictionary_(dictionary) {}

  void Add(const TokenDictBFSIteratorInput& input) override {
    if (input.input_type == kTargetInput) {
      LOG(ERROR) << "TargetToken is not supported in BFS iterator by now.";
      return;
    }
    // Unlike the pushes of the single-text iterator, edges are filtered by category and language.
    if (!CategoryMatches(dictionary_->GetCategory(), input.category) ||
        !LanguageMatches(dictionary_->GetLanguage(), input.language)) {
      return;
    }
    // One unmapped character drops the whole edge, so a stored edge has a table entry for all its
    // characters. DecodeUTF8Char moves `pos`, which is why the loop has no step of its own.
    for (size_t pos = 0; pos < input.text.size();) {
      const char32_t c = string_utils::DecodeUTF8Char(input.text, &pos);
      if (!dictionary_->token_of_code_point_.contains(c)) return;
    }
    if (!edges_.Add(input, std::string(input.text))) return;
    // A new edge ending at or before the current vertex cancels the walk, and PrepareEntries must
    // be called again. At vertex 2, an edge to 2 cancels it and an edge to 3 does not.
    if (vertex_ >= input.to) {
      vertex_ = -1;
      entry_ = -1;
    }
  }
  void PrepareEntries(int position) override {
    vertex_ = position;
    entry_ = 0;
  }
  void ResetFrom(int position) override {
    edges_.ResetFrom(position);
    // The list being walked may have just been dropped, so the cursor goes too; a cursor before
    // `position` stays valid.
    if (vertex_ >= position) {
      vertex_ = -1;
      entry_ = -1;
    }
  }
  // Packs the entry above the low 16 bits, which hold the vertex: entry 1 at vertex 2 is 0x10002.
  // EdgeOf undoes this, so the two must change together, and both numbers have to stay below
  // 65536.
  bool GetStatusId(uint64_t* status_id) const override {
    if (status_id == nullptr || Done()) return false;
    *status_id = static_cast<uint64_t>(entry_) << 16 | (static_cast<uint64_t>(vertex_) & 0xFFFF);
    return true;
  }
  bool GetReversedLatticeEdgePath(uint64_t status_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override {
    const VertexEdgeLists::Edge* edge = EdgeOf(status_id);
    if (path == nullptr || edge == nullptr) return false;
    // A token spans a single edge, so the path is one stub. It is appended; earlier content of
    // `path` stays.
    path->push_back({edge->input.to, static_cast<uint32_t>(edge->input.edge_id)});
    return true;
  }
  bool GetPathRange(uint64_t status_id, lib::lattice::Range* range) const override {
    const VertexEdgeLists::Edge* edge = EdgeOf(status_id);
    if (range == nullptr || edge == nullptr) return false;
    *range = lib::lattice::Range(static_cast<int32_t>(edge->input.from), edge->input.to);
    return true;
  }
  bool GetPathWeight(uint64_t status_id, float* weight) const override {
    const VertexEdgeLists::Edge* edge = EdgeOf(status_id);
    if (weight == nullptr || edge == nullptr) return false;
    *weight = edge->input.weight;
    return true;
  }
  // Maps the stored text anew at each call. For a text of several characters that draws another
  // private value, so a caller needing a stable id should keep the first result. `value` is
  // written after the mapping succeeds and is untouched on failure.
  bool GetTokenValue(TokenValue* value) const override {
    if (value == nullptr || Done()) return false;
    std::string encoded;
    uint64_t token_id;
    if (!dictionary_->MapSourceText(edges_.Get(vertex_, entry_)->text, &encoded, &token_id)) {
      return false;
    }
    value->set_language(static_cast<int16_t>(dictionary_->GetLanguage()));
    value->set_string(std::move(encoded));
    value->set_token_id(token_id);
    return true;
  }
  // Gives 0 once the walk is done, which a weight of 0 also gives; test Done first.
  float GetScore() const override {
    const VertexEdgeLists::Edge* edge = edges_.Get(vertex_, entry_);
    return edge == nullptr ? 0 : edge->input.weight;
  }
  void Next() override {
    if (!Done()) ++entry_;
  }
  // Relies on Get returning null for a position outside the lists, the unprepared -1 included.
  bool Done() const override { return edges_.Get(vertex_, entry_) == nullptr; }
  void SetPruner(BFSPrunerInterface*) override {}

 private:
  // Looks the edge up without the cursor, so a status id stays usable after Next or at Done, until
  // a reset removes its edge. 0x10002 gives vertex 2, entry 1.
  const VertexEdgeLists::Edge* EdgeOf(uint64_t status_id) const {
    return edges_.Get(static_cast<int>(status_id & 0xFFFF),
                      static_cast<int>((status_id >> 16) & 0xFFFF));
  }

  const SimpleMappingTokenDictionary* dictionary_;
  VertexEdgeLists edges_;
  int32_t vertex_ = -1;
  int32_t entry_ = -1;
};

SimpleMappingTokenDictionary::SimpleMappingTokenDictionary(const MetaData& meta_data,
                                                           FlatVector<32>* mapping_keys,
                                                           FlatVector<64>* mapping_values)
    : FlatTokenDictionary(meta_data, mapping_keys, mapping_values) {
  Initialize();
}

// Starts from empty maps, so that nothing of an earlier table survives a reload, and sets loaded_
// last, once both maps are complete.
void SimpleMappingTokenDictionary::Initialize() {
  loaded_ = false;
  token_of_code_point_.clear();
  string_of_token_.clear();
  if (first_ == nullptr || second_ == nullptr || first_->size() == 0 ||
      first_->size() != second_->size()) {
    return;
  }
  for (size_t i = 0; i < first_->size(); ++i) {
    const uint32_t key = first_->at(i);
    const uint64_t value = second_->at(i);
    token_of_code_point_[key] = value;
    // Keyed by index alone, because that is what a code keeps of an id. When two characters share
    // a token, both encode alike and the later row is the one decoded.
    std::string& text = string_of_token_[token_utils::GetIndex(value)];
    // The entry may already hold the character of an earlier row, and AppendUTF8Char adds to what
    // is there.
    text.clear();
    string_utils::AppendUTF8Char(key, &text);
  }
  loaded_ = true;
}

absl::StatusOr<uint64_t> SimpleMappingTokenDictionary::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string&) {
  // Everything is read into locals first; a failed load returns before any member is changed.
  MetaData meta;
  std::unique_ptr<FlatVector<32>> keys;
  std::unique_ptr<FlatVector<64>> values;
  absl::StatusOr<uint64_t> consumed = token_dictionary_parts::LoadFlatTokenBody(
      chunk, "[SimpleMappingTokenDictionary] Failed to load the meta data table.",
      kTablesError, &meta, &keys, &values);
  if (!consumed.ok()) return consumed.status();
  // Keys are code points: a longer table only repeats them, and a few bytes
  // may declare millions of zero-width entries to walk.
  if (keys->size() > kCodePoints || values->size() > kCodePoints) {
    return absl::InternalError(kTablesError);
  }
  meta_data_ = meta;
  first_ = std::move(keys);
  second_ = std::move(values);
  // The maps still describe the old tables at this point. If the new tables disagree, the
  // dictionary ends up unloaded although the load reports success.
  Initialize();
  return consumed;
}

// The caller owns the new iterator, which points back at this dictionary; null while unloaded.
TokenDictionaryIterator* SimpleMappingTokenDictionary::GetIterator() const {
  return loaded_ ? new Iterator(this) : nullptr;
}

TokenDictionaryBFSIterator* SimpleMappingTokenDictionary::GetBFSIterator() const {
  return loaded_ ? new BFSIterator(this) : nullptr;
}

// Works through the text in order, appending one code per character. With 'a' at index 0x11 and
// 'b' at 0x200, "ab" gives the codes 0x22 and 0x400, that is the bytes 22 80 08. On failure
// `encoded` may hold the codes of the first characters and `token_id` is not set.
bool SimpleMappingTokenDictionary::MapSourceText(absl::string_view text, std::string* encoded,
                                                 uint64_t* token_id) const {
  // Lowers ASCII letters alone; other capitals must have table rows of their own.
  const std::string query =
      meta_data_.case_sensitive != 0 ? std::string(text) : absl::AsciiStrToLower(text);
  encoded->clear();
  uint64_t id = 0;
  int count = 0;
  for (size_t pos = 0; pos < query.size(); ++count) {
    const auto it = token_of_code_point_.find(string_utils::DecodeUTF8Char(query, &pos));
    if (it == token_of_code_point_.end()) return false;
    id = it->second;
    token_dictionary_parts::AppendTokenCode(id, encoded);
  }
  // A single character keeps its table id, so GetToken can find it by index. Any other count needs
  // an id that stands for the whole text, drawn from a counter that all iterators of this
  // dictionary share.
  if (count != 1) {
    id = token_utils::WithCategory(
        token_dictionary_parts::NextPrivateTokenValue(&next_private_id_) |
            token_utils::kCompleteSyllableBit,
        GetCategory());
  }
  *token_id = id;
  return true;
}

bool SimpleMappingTokenDictionary::UpdateEncodedString(TokenValue* value) const {
  if (!loaded_ || value == nullptr) return false;
  const uint64_t id = value->token_id();
  // The string can be rebuilt from the id for characters and mapped tokens. A private id from
  // MapSourceText is refused unless the table has that index. The test comes before the clear, so
  // a refused value keeps its string.
  if (!token_utils::IsCharacterToken(id) && !string_of_token_.contains(token_utils::GetIndex(id))) {
    return false;
  }
  value->mutable_string()->clear();
  token_dictionary_parts::AppendTokenCode(id, value->mutable_string());
  return true;
}

// The code 0x22 has flag 0 and value 0x11, so it is looked up in the map; 0x1D3 has flag 1 and
// value 0xE9, which is the character itself. `token` stays as it was when the index is unknown.
bool SimpleMappingTokenDictionary::DecodeSingleCharTokenString(uint64_t x, bool from_code,
                                                               std::string* token) const {
  const uint64_t v = from_code ? x >> 1 : token_utils::GetIndex(x);
  const bool is_character = from_code ? (x & 1) != 0 : token_utils::IsCharacterToken(x);
  if (is_character) {
    token->clear();
    string_utils::AppendUTF8Char(static_cast<char32_t>(v), token);
    return true;
  }
  const auto it = string_of_token_.find(static_cast<uint32_t>(v));
  if (it == string_of_token_.end()) return false;
  *token = it->second;
  return true;
}

bool SimpleMappingTokenDictionary::GetTokenStringFromEncodedString(const std::string& encoded,
                                                                   std::string* token) const {
  token->clear();
  std::vector<uint32_t> codes;
  // All codes are decoded before any is looked up. An empty string has none and succeeds with an
  // empty token.
  if (!coding_utils::DecodeUint32sFromString(encoded, &codes)) return false;
  for (uint32_t code : codes) {
    std::string character;
    if (!DecodeSingleCharTokenString(code, true, &character)) {
      token->clear();
      return false;
    }
    token->append(character);
  }
  return true;
}

bool SimpleMappingTokenDictionary::GetToken(const TokenValue& value, std::string* token) const {
  if (!loaded_ || token == nullptr) return false;
  const uint64_t id = value.token_id();
  // Tested first, since the index of an unknown token is itself the code point and has no need of
  // a table row.
  if (token_utils::IsUnknown(id)) {
    token->clear();
    string_utils::AppendUTF8Char(token_utils::GetIndex(id), token);
    return true;
  }
  if (token_utils::GetIndex(id) < kFirstPrivateValue) {
    return DecodeSingleCharTokenString(id, false, token);
  }
  // The id tells nothing about the characters here, so the value must still carry the string it
  // was given with.
  return GetTokenStringFromEncodedString(value.string(), token);
}

// Reads codes from `position` on and appends to both vectors without clearing them. It stops at
// the first code it cannot use, keeping the tokens read so far, and returns true when the end of
// the string was reached.
bool SimpleMappingTokenDictionary::GetTokenStringsFromEncodedString(
    int, const std::string& encoded, int* position, std::vector<std::string>* tokens,
    std::vector<int>* languages) const {
  if (!loaded_ || position == nullptr || tokens == nullptr || languages == nullptr ||
      *position < 0) {
    return false;
  }
  while (true) {
    // Decoding moves the position past the code before its token is looked up. Putting it back
    // leaves it on the unknown code: 22 D3 03 24, with no token at index 0x12, stops at 3.
    const int start = *position;
    uint32_t code;
    std::string token;
    if (!coding_utils::DecodeUint32FromString(encoded, position, &code)) break;
    if (!DecodeSingleCharTokenString(code, true, &token)) {
      *position = start;
      break;
    }
    tokens->push_back(std::move(token));
    languages->push_back(GetLanguage());
  }
  return static_cast<size_t>(*position) == encoded.size();
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, SimpleMappingTokenDictionary,
                     "SimpleMappingTokenDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "SimpleMappingTokenDictionary",
                     "SimpleMappingTokenDictionary");

}  // namespace i18n_input::engine::hmm
