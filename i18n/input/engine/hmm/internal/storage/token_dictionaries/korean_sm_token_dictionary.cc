/*
 * Composes Korean syllables from typed letters with three jamo combiners, where other dictionaries
 * look tokens up in a stored table. A persisted body is the three combiners followed by the meta
 * data, and a load that fails at any block leaves the dictionary unusable. Look-ups run through
 * the breadth-first iterator: Add feeds it input edges, PrepareEntries picks a vertex, and it then
 * offers the target texts ending there before the vertex's one composed state. The iterator keeps
 * a pointer to the dictionary and gives its states pointers to the combiners, so the dictionary
 * must outlive it and must not be reloaded while it is in use.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/korean_sm_token_dictionary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_data_utils.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_token_data.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_parts.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "util/registration/registerer.h"

namespace i18n_input::engine::hmm {
namespace {

// Persist, LoadFromMemoryChunk and GetSerializedSizeInBytes all have to pad with this same value,
// or blocks would be sought at the wrong offsets.
constexpr size_t kKoreanSMAlignment = 8;
constexpr char kKoreanSMOwner[] = "[KoreanSMTokenDictionary] ";
// Indexed by the position of a combiner in EmptyKoreanSMCombiners, so both must keep the same
// order. Used for error messages only.
constexpr const char* kCombinerNames[] = {"lead", "vowel", "tail"};

// Status ids: bits 0-15 the vertex (a state index for a source entry, a
// position for a target entry), 16-31 the edge (the state's row, or the
// index among the position's targets), bit 32 a target entry.
constexpr uint64_t kTargetStatusBit = uint64_t{1} << 32;

// Packs an entry's place into one number that GetVertexIndexAndEdgeIndex takes apart again. The
// second target at position 3 (edge 1) becomes 3 + (1 << 16) + (1 << 32) = 0x100010003.
uint64_t EncodeTokenStatusId(int vertex, int edge, bool target) {
  return (static_cast<uint64_t>(vertex) & 0xFFFF) | (static_cast<uint64_t>(edge) & 0xFFFF) << 16 |
         (target ? kTargetStatusBit : 0);
}

// The order is part of the stored format, since blocks are loaded and persisted in it, and
// EmptyState passes the combiners on by these indexes.
std::vector<KoreanJamoCombiner> EmptyKoreanSMCombiners() {
  return {KoreanJamoCombiner(KoreanDataUtils::LEAD_JAMO),
          KoreanJamoCombiner(KoreanDataUtils::VOWEL_JAMO),
          KoreanJamoCombiner(KoreanDataUtils::OTHER_JAMO)};
}

}  // namespace

// Runs two cursors side by side, one over the target texts ending at a position and one over the
// composed state there. GetStatusId, GetTokenValue and Next each try the targets first; they must
// keep the same order, or a status id would name a different entry from the value read with it.
class KoreanSMTokenDictionary::BFSIterator : public TokenDictionaryBFSIterator {
 public:
  explicit BFSIterator(const KoreanSMTokenDictionary* dictionary)
      : dictionary_(dictionary), input_mode_(dictionary->input_mode()) {
    // The state of vertex 0. The list is never empty after this, which AddKey relies on when it
    // takes states_.size() - 1.
    states_.push_back(EmptyState());
  }

  // An edge whose category or language doesn't match the dictionary's is dropped silently; an
  // unsupported input type is logged and dropped.
  void Add(const TokenDictBFSIteratorInput& input) override {
    if (!CategoryMatches(dictionary_->GetCategory(), input.category) ||
        !LanguageMatches(dictionary_->GetLanguage(), input.language)) {
      return;
    }
    if (input.input_type == kTargetInput) {
      AddTarget(input);
    } else if (input.input_type == 0) {
      AddKey(input);
    } else {
      LOG(ERROR) << input.input_type << " is not supported in BFS iterator by now.";
    }
  }

  // Only places the cursors. The entries were built by Add, so the edges into the position have to
  // be added before they are read.
  void PrepareEntries(int position) override {
    source_position_ = target_position_ = position;
    source_cursor_ = target_cursor_ = 0;
  }

  // Forgets what ends at `position` or later, so that those edges can be added anew. ResetFrom(2)
  // keeps the targets and states of vertices 0 and 1; a negative position counts as 0.
  void ResetFrom(int position) override {
    position = std::max(position, 0);
    // A cursor on a dropped vertex is set to its finished form; one prepared for an earlier vertex
    // goes on undisturbed.
    if (target_position_ >= position) {
      target_position_ = -1;
      target_cursor_ = 0;
    }
    if (targets_.size() > static_cast<size_t>(position)) targets_.resize(position);
    if (source_position_ >= position) {
      source_position_ = -1;
      source_cursor_ = 1;
    }
    // The state of vertex 0 survives even ResetFrom(0), as later keys are built on it.
    const size_t keep = std::max(position, 1);
    if (states_.size() > keep) states_.erase(states_.begin() + keep, states_.end());
  }

  bool GetStatusId(uint64_t* status_id) const override {
    if (status_id == nullptr) return false;
    if (!TargetsDone()) {
      *status_id = EncodeTokenStatusId(target_position_, target_cursor_, true);
      return true;
    }
    if (!SourceDone()) {
      *status_id = EncodeTokenStatusId(source_position_, source_cursor_, false);
      return true;
    }
    return false;
  }

  // A target entry is a single input edge, so its path has one stub. A composed entry may span
  // several keys, and its state, which was given those inputs, supplies the path.
  bool GetReversedLatticeEdgePath(uint64_t status_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override {
    int vertex, edge;
    bool target;
    if (path == nullptr || !GetVertexIndexAndEdgeIndex(status_id, &vertex, &edge, &target)) {
      return false;
    }
    if (!target) return states_[vertex].GetReversedLatticeEdgePath(edge, path);
    const TokenDictBFSIteratorInput& input = targets_[vertex][edge].input;
    path->clear();
    lib::lattice::EdgeStub stub;
    stub.vertex = input.to;
    stub.index = static_cast<uint32_t>(input.edge_id);
    path->push_back(stub);
    return true;
  }

  bool GetPathRange(uint64_t status_id, lib::lattice::Range* range) const override {
    int vertex, edge;
    bool target;
    if (range == nullptr || !GetVertexIndexAndEdgeIndex(status_id, &vertex, &edge, &target)) {
      return false;
    }
    if (!target) return states_[vertex].GetPathRange(edge, range);
    const TokenDictBFSIteratorInput& input = targets_[vertex][edge].input;
    *range = lib::lattice::Range(static_cast<int32_t>(input.from), input.to);
    return true;
  }

  bool GetPathWeight(uint64_t status_id, float* weight) const override {
    int vertex, edge;
    bool target;
    if (weight == nullptr || !GetVertexIndexAndEdgeIndex(status_id, &vertex, &edge, &target)) {
      return false;
    }
    if (!target) return states_[vertex].GetPathWeight(edge, weight);
    *weight = targets_[vertex][edge].input.weight;
    return true;
  }

  bool GetTokenValue(TokenValue* value) const override {
    if (value == nullptr) return false;
    if (!TargetsDone()) {
      // Reads the iterator's own copy of the text; the view inside the stored input has been
      // emptied.
      return token_dictionary_parts::TargetTokenValue(
          *dictionary_, targets_[target_position_][target_cursor_].text,
          dictionary_->GetLanguage(), value);
    }
    if (SourceDone()) return false;
    const KoreanTokenData& state = states_[source_position_];
    // Row 0 is the one GetStatusId reports, because source_cursor_ is 0 whenever the composed
    // entry is on offer.
    value->set_token_id(state.GetTokenID(0));
    value->set_string(state.GetEncodedString(0));
    value->set_language(static_cast<int16_t>(dictionary_->GetLanguage()));
    value->set_prefix_matched(false);
    return true;
  }

  // Entries aren't ranked here; the weight of the input is available through GetPathWeight.
  float GetScore() const override { return 0; }

  // Moves past one entry. With two targets and a composed state at the position, the third call
  // makes Done() true.
  void Next() override {
    if (!TargetsDone()) {
      ++target_cursor_;
    } else if (!SourceDone()) {
      ++source_cursor_;
    }
  }

  bool Done() const override { return TargetsDone() && SourceDone(); }
  void SetPruner(BFSPrunerInterface* /*pruner*/) override {}

 private:
  // A target input keeps its own copy of the text: the lattice's may move.
  struct TargetInput {
    TokenDictBFSIteratorInput input;
    std::string text;
  };

  // Binds a fresh state to the dictionary's combiners in the order lead, vowel, other.
  KoreanTokenData EmptyState() const {
    const std::vector<KoreanJamoCombiner>& c = dictionary_->combiners();
    return KoreanTokenData(&c[0], &c[1], &c[2], dictionary_->GetCategory(), input_mode_);
  }

  // Files the input under its end vertex, growing the list as needed: an edge to vertex 3 on an
  // empty list creates slots 0 to 3. Several targets may end at one vertex, and their order of
  // arrival is the edge index in status ids.
  void AddTarget(const TokenDictBFSIteratorInput& input) {
    if (input.to < 0) return;
    const size_t to = static_cast<size_t>(input.to);
    if (targets_.size() <= to) targets_.resize(to + 1);
    TargetInput target{input, std::string(input.text)};
    // The view points into the caller's memory, so it is cleared and can't be read by mistake
    // later.
    target.input.text = absl::string_view();
    targets_[to].push_back(std::move(target));
  }

  // The state of a vertex follows its first key in-edge, built on the state
  // of that edge's start; further key edges into the vertex are not
  // followed, so that state k always stands for input vertex k.
  void AddKey(const TokenDictBFSIteratorInput& input) {
    // With states for vertices 0 to 2, an edge to 2 is ignored, an edge to 3 adds one state, and
    // an edge to 5 first fills 3 and 4 with empty states. Keys must therefore arrive in rising
    // order of their end vertex.
    if (input.to < 1 || static_cast<size_t>(input.to) < states_.size()) return;
    // A start beyond the last state falls back to that state: from 7 with three states becomes 2.
    const size_t from = std::min<size_t>(input.from, states_.size() - 1);
    // A copy, because the start's state must stay as it is for its own entry and for other edges
    // leaving it.
    KoreanTokenData next = states_[from];
    next.PushInput(input);
    // Vertices that no key reached hold empty states, which offer nothing.
    while (states_.size() < static_cast<size_t>(input.to)) states_.push_back(EmptyState());
    states_.push_back(std::move(next));
  }

  // A state offers its syllable only at the vertex its last input ends at:
  // the empty states (vertex 0, vertices no key reached) offer none.
  bool HasSourceEntry(int position) const {
    if (position < 0 || static_cast<size_t>(position) >= states_.size()) return false;
    const std::vector<KoreanTokenData::Input>& inputs = states_[position].first_inputs();
    return !inputs.empty() && inputs.back().to == position;
  }
  // A vertex has at most one composed entry, so the cursor works as a flag: 0 while it is pending,
  // above 0 once it is used up.
  bool SourceDone() const {
    return source_position_ < 0 || source_cursor_ > 0 || !HasSourceEntry(source_position_);
  }
  bool TargetsDone() const {
    return target_position_ < 0 || static_cast<size_t>(target_position_) >= targets_.size() ||
           static_cast<size_t>(target_cursor_) >= targets_[target_position_].size();
  }

  // Splits a status id and checks it against what is held now, so an id taken before ResetFrom can
  // be refused afterwards. Bits above 32 make it invalid. On true, the callers index targets_ or
  // states_ without further checks.
  bool GetVertexIndexAndEdgeIndex(uint64_t status_id, int* vertex, int* edge,
                                  bool* target) const {
    if (status_id >> 33 != 0) return false;
    *vertex = static_cast<int>(status_id & 0xFFFF);
    *edge = static_cast<int>((status_id >> 16) & 0xFFFF);
    *target = (status_id & kTargetStatusBit) != 0;
    if (*target) {
      return static_cast<size_t>(*vertex) < targets_.size() &&
             static_cast<size_t>(*edge) < targets_[*vertex].size();
    }
    return static_cast<size_t>(*vertex) < states_.size() && *edge <= 1;
  }

  const KoreanSMTokenDictionary* dictionary_;
  // These start values make Done() true until PrepareEntries is called.
  int32_t source_position_ = -1;
  int32_t source_cursor_ = 1;
  InputMode input_mode_;
  std::vector<KoreanTokenData> states_;
  int32_t target_position_ = -1;
  int32_t target_cursor_ = 0;
  // Indexed by the vertex the inputs end at, then by order of arrival.
  std::vector<std::vector<TargetInput>> targets_;
};

KoreanSMTokenDictionary::KoreanSMTokenDictionary() : combiners_(EmptyKoreanSMCombiners()) {
  meta_data_.set_type(proto::TokenDictionaryMetaData::KOREAN_SM_TOKEN_DICTIONARY);
}

// All three combiners are initialized from the same rule set. The delegated constructor has
// already set the type in the meta data, so a persisted body states its kind.
KoreanSMTokenDictionary::KoreanSMTokenDictionary(int category, int language,
                                                 InputMode input_mode,
                                                 const KoreanJamoCombiner::Rules& rules)
    : KoreanSMTokenDictionary() {
  meta_data_.set_category(category);
  meta_data_.set_language(language);
  meta_data_.mutable_korean_sm_metadata()->set_input_mode(input_mode);
  for (KoreanJamoCombiner& combiner : combiners_) combiner.Init(rules);
}

KoreanSMTokenDictionary::~KoreanSMTokenDictionary() = default;

// Returns the number of bytes consumed, which may be less than the chunk holds. Since the
// dictionary is marked unusable first, a failed load also ends the use of data loaded earlier.
absl::StatusOr<uint64_t> KoreanSMTokenDictionary::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*load_options*/) {
  // Unusable until every block has loaded.
  valid_ = false;
  // Blocks are read into locals and moved into the members only after the last one has parsed, so
  // old and new parts never mix.
  std::vector<KoreanJamoCombiner> combiners = EmptyKoreanSMCombiners();
  const size_t size = chunk.GetSize();
  size_t offset = 0;
  for (size_t i = 0; i < combiners.size(); ++i) {
    const size_t used = combiners[i].Load(chunk.GetSubChunk(offset, size - offset));
    // A combiner reports failure by consuming 0 bytes; otherwise the count leads to the next
    // block.
    if (used == 0) {
      return absl::InternalError(
          absl::StrCat(kKoreanSMOwner, "Failed to load the ", kCombinerNames[i], " combiner."));
    }
    offset += used;
  }
  std::string meta_bytes;
  proto::TokenDictionaryMetaData meta_data;
  // Moves the offset past the meta block. It is compared with the size afterwards because it
  // becomes the returned count, which may not exceed the chunk.
  if (!buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(
          chunk.GetConstBasePointer(), size, kKoreanSMAlignment, &offset, &meta_bytes) ||
      offset > size || !meta_data.ParseFromString(meta_bytes)) {
    return absl::InternalError(absl::StrCat(kKoreanSMOwner, "Failed to load the meta data."));
  }
  // Replaces the combiners that the states of existing iterators were given pointers to.
  combiners_ = std::move(combiners);
  meta_data_ = std::move(meta_data);
  valid_ = true;
  return offset;
}

// Writes the blocks in the order LoadFromMemoryChunk reads them. The first failed write ends it,
// and what the persister has already taken stays there.
bool KoreanSMTokenDictionary::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !valid_) return false;
  for (const KoreanJamoCombiner& combiner : combiners_) {
    if (!storage_utils::PersistModelAligned(combiner, kKoreanSMAlignment, persister)) return false;
  }
  return buffer_utils::PersistStringAligned(meta_data_.SerializeAsString(), kKoreanSMAlignment,
                                            persister);
}

// Has to equal what Persist writes. The 4 is the length header of the meta data: 10 bytes of meta
// data take 14, padded to 16. An unusable dictionary reports 0.
uint64_t KoreanSMTokenDictionary::GetSerializedSizeInBytes() const {
  if (!valid_) return 0;
  uint64_t size = 0;
  for (const KoreanJamoCombiner& combiner : combiners_) size += combiner.GetSerializedSizeInBytes();
  return size + buffer_utils::PaddedSize(4 + meta_data_.ByteSizeLong(), kKoreanSMAlignment);
}

int KoreanSMTokenDictionary::GetCategory() const {
  return valid_ ? meta_data_.category() : kUnloadedCategory;
}

int KoreanSMTokenDictionary::GetLanguage() const {
  return valid_ ? meta_data_.language() : kUnknownLanguage;
}

// The caller owns the returned iterator; an unusable dictionary gives null.
TokenDictionaryBFSIterator* KoreanSMTokenDictionary::GetBFSIterator() const {
  return valid_ ? new BFSIterator(this) : nullptr;
}

// A character token carries its code point as the index, which is written out as UTF-8. For other
// tokens the string is worked out from the id alone, without the combiners.
bool KoreanSMTokenDictionary::UpdateEncodedString(TokenValue* value) const {
  if (value == nullptr || !valid_) return false;
  if (token_utils::IsCharacterToken(value->token_id())) {
    std::string text;
    string_utils::AppendUTF8Char(token_utils::GetIndex(value->token_id()), &text);
    value->set_string(text);
    return true;
  }
  value->set_string(KoreanTokenData::GetEncodedStringFromTokenID(value->token_id()));
  return true;
}

bool KoreanSMTokenDictionary::GetToken(const TokenValue& value, std::string* token) const {
  if (token == nullptr || !valid_) return false;
  // Code point tokens are settled first; whatever the helper declines is taken as a composed
  // Korean id.
  if (token_dictionary_parts::CodePointToken(value.token_id(), token)) return true;
  *token = KoreanTokenData::GetTokenStringFromTokenID(value.token_id());
  return true;
}

// Splits the text into one token per UTF-8 character, appending to `tokens` and not clearing it.
// Two Hangul syllables take 6 bytes, so starting at 3 adds only the second one and leaves the
// position at 6.
bool KoreanSMTokenDictionary::GetTokenStringsFromEncodedString(
    int /*category*/, const std::string& encoded, int* position, std::vector<std::string>* tokens,
    std::vector<int>* languages) const {
  if (position == nullptr || tokens == nullptr || !valid_) return false;
  // A negative start counts as 0 and one past the end as the end, where nothing is added and the
  // result is true.
  size_t pos = std::min(static_cast<size_t>(std::max(*position, 0)), encoded.size());
  while (pos < encoded.size()) {
    const size_t start = pos;
    // The loop ends only because this call moves `pos` forward; the bytes it passes over become
    // the token.
    string_utils::DecodeUTF8Char(encoded, &pos);
    tokens->push_back(encoded.substr(start, pos - start));
    if (languages != nullptr) languages->push_back(GetLanguage());
  }
  *position = static_cast<int>(pos);
  return pos == encoded.size();
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, KoreanSMTokenDictionary,
                     "KoreanSMTokenDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "KoreanSMTokenDictionary",
                     "KoreanSMTokenDictionary");

}  // namespace i18n_input::engine::hmm
