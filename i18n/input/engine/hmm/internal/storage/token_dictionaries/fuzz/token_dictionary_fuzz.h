// The body of the token-dictionary fuzz targets: a dictionary body from
// outside bytes either loads or fails and leaves the dictionary unloaded; a
// loaded one persists exactly GetSerializedSizeInBytes() bytes that reload
// to the same bytes, and its depth-first and breadth-first look-ups, with
// the encoded strings and token strings of what they find, stay inside it.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_TOKEN_DICTIONARY_FUZZ_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_TOKEN_DICTIONARY_FUZZ_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace token_dictionary_fuzz {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::scoped_destroyable_ptr;
using i18n_input::engine::hmm::TokenDictionaryBFSIterator;
using i18n_input::engine::hmm::TokenDictionaryInterface;
using i18n_input::engine::hmm::TokenDictionaryIterator;
using i18n_input::engine::hmm::TokenValue;

// Caps the entries followed per query in the depth-first pass and per vertex in the breadth-first
// one, so an input with a huge number of matches still ends soon. Entries past the cap stay
// unread, so Pop, Reset and the next PrepareEntries also run on half-read iterators.
constexpr int kMaxEntries = 64;

// Writes the dictionary through a persister into a memory chunk and returns its bytes, for
// byte-wise comparison. Call it only on a dictionary that holds data, since a refusal to persist
// counts as a failure here.
inline std::string Persisted(const TokenDictionaryInterface& dict) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  FUZZ_CHECK(dict.Persist(&persister)) << "a loaded dictionary persists";
  return tolva_testing::ChunkBytes(out);
}

// What a found value leads to: its token string and the decoding of its
// encoded string.
inline void FollowValue(const TokenDictionaryInterface& dict, const TokenValue& value) {
  std::string token;
  dict.GetToken(value, &token);
  // UpdateEncodedString writes into the value it is given, so it works on a copy and the decoding
  // below still sees the string the iterator delivered.
  TokenValue copy = value;
  dict.UpdateEncodedString(&copy);
  std::vector<std::string> tokens;
  std::vector<int> languages;
  int position = 0;
  dict.GetTokenStringsFromEncodedString(dict.GetCategory(), value.string(), &position, &tokens,
                                        &languages);
  // Decoding may stop early on a string it can't read, so only the bounds of the end position are
  // checked, not that everything was consumed.
  FUZZ_CHECK(position >= 0 && static_cast<size_t>(position) <= value.string().size());
  FUZZ_CHECK(tokens.size() == languages.size());
}

// Either iterator may be null: without a depth-first one that half is skipped, and without a
// breadth-first one the function returns.
inline void LookUp(const TokenDictionaryInterface& dict, const std::vector<std::string>& queries) {
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict.GetIterator());
  if (it != nullptr) {
    for (const std::string& query : queries) {
      for (bool target : {false, true}) {
        const bool pushed = target ? it->PushTarget(-1, 26, query) : it->PushSource(-1, 26, query);
        it->PushSeparator();
        for (int n = 0; !it->Done() && n < kMaxEntries; it->Next(), ++n) {
          TokenValue value;
          if (it->GetTokenValue(&value)) FollowValue(dict, value);
          it->GetScore();
        }
        if (pushed) FUZZ_CHECK(it->Pop()) << "a pushed query pops";
        // Clears what the separator or a refused push may have left, so the next query starts from
        // nothing.
        it->Reset();
      }
    }
  }
  scoped_destroyable_ptr<TokenDictionaryBFSIterator> bfs(dict.GetBFSIterator());
  if (bfs == nullptr) return;
  // The queries form a chain: query i is the edge from vertex i to vertex i + 1. Queries 2, 5, 8
  // and so on go in as target inputs, the others as keys.
  for (size_t i = 0; i < queries.size(); ++i) {
    TokenDictionaryBFSIterator::TokenDictBFSIteratorInput input;
    input.from = static_cast<uint32_t>(i);
    input.to = static_cast<int32_t>(i + 1);
    input.text = queries[i];
    input.input_units = 1;
    input.can_start = i == 0;
    input.input_type = i % 3 == 2 ? TokenDictionaryBFSIterator::kTargetInput : 0;
    bfs->Add(input);
    // Each odd query gets a second edge over the same two vertices with the other fields
    // unchanged, so for i = 5 the epsilon edge is a target input too.
    if (i % 2 == 1) {
      input.text = absl::string_view();  // an epsilon edge
      bfs->Add(input);
    }
    // Both edges into vertex i + 1 must be in before its entries are prepared.
    bfs->PrepareEntries(static_cast<int>(i + 1));
    for (int n = 0; !bfs->Done() && n < kMaxEntries; bfs->Next(), ++n) {
      TokenValue value;
      if (bfs->GetTokenValue(&value)) FollowValue(dict, value);
      uint64_t status;
      FUZZ_CHECK(bfs->GetStatusId(&status)) << "an entry has a status";
      std::vector<i18n_input::engine::lib::lattice::EdgeStub> path;
      i18n_input::engine::lib::lattice::Range range;
      float weight;
      // An iterator may decline to give a path or a range for a status; the checks bind only what
      // it does return.
      if (bfs->GetReversedLatticeEdgePath(status, &path)) FUZZ_CHECK(!path.empty());
      if (bfs->GetPathRange(status, &range)) FUZZ_CHECK(range.begin <= range.end);
      bfs->GetPathWeight(status, &weight);
    }
  }
  bfs->ResetFrom(0);
}

// Runs one input through load, persist, reload and look-up. An input that fails to load, or loads
// to a dictionary of size 0, ends early and counts as a normal run.
template <typename Dictionary>
int FuzzBody(const uint8_t* data, size_t size, const std::vector<std::string>& queries) {
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Dictionary dict;
  absl::StatusOr<uint64_t> consumed = dict.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "");
  if (!consumed.ok()) {
    FUZZ_CHECK(dict.GetCategory() == i18n_input::engine::hmm::kUnloadedCategory)
        << "a failed load leaves nothing loaded";
    FUZZ_CHECK(dict.GetIterator() == nullptr);
    return 0;
  }
  // Bytes after the body are allowed, hence "at most". The dictionary's own image has none, so the
  // reload further down must consume it to the last byte.
  FUZZ_CHECK(*consumed <= size) << "read inside the body";
  // A loaded dictionary may carry any category, -2 too, and may refuse
  // iterators (a forward dictionary over an encoded trie): only its size
  // tells whether it loaded.
  if (dict.GetSerializedSizeInBytes() == 0) {
    FUZZ_CHECK(scoped_destroyable_ptr<TokenDictionaryIterator>(dict.GetIterator()) == nullptr);
    return 0;
  }
  // The round trip compares two persisted images and not the input, which may carry trailing
  // bytes.
  const std::string image = Persisted(dict);
  FUZZ_CHECK(image.size() == dict.GetSerializedSizeInBytes()) << "persists its stated size";
  Dictionary again;
  absl::StatusOr<uint64_t> reloaded = again.LoadFromMemoryChunk(tolva_testing::ChunkOf(image), "");
  FUZZ_CHECK(reloaded.ok() && *reloaded == image.size()) << "its image reloads";
  FUZZ_CHECK(Persisted(again) == image) << "and persists the same";
  std::vector<std::string> all = queries;
  // Two further queries come from the input itself, so that its bytes can also steer the look-ups.
  // Both cuts are valid for an empty input, where they give empty queries.
  all.push_back(bytes.substr(0, 3));
  all.push_back(bytes.substr(size / 2, 2));
  LookUp(dict, all);
  return 0;
}

}  // namespace token_dictionary_fuzz

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_TOKEN_DICTIONARY_FUZZ_H_
