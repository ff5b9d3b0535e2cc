// Korean state-machine token dictionaries from outside bytes. Input: a key
// count n (mod 16), n key bytes (each picks one compatibility letter, or a
// one-character target when its top bit is set), then the dictionary body.
// A failed load is an internal error led by the class name and leaves the
// dictionary unusable; a loaded one persists to bytes that load the same,
// and typing the keys offers entries whose paths and strings hold together.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_data_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/korean_sm_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

namespace hmm = ::i18n_input::engine::hmm;
using KoreanSMFuzzInput = hmm::TokenDictionaryBFSIterator::TokenDictBFSIteratorInput;

// Checks on the way that the announced size is the size written, so the callers can compare images
// as plain strings.
std::string KoreanSMFuzzPersist(const hmm::KoreanSMTokenDictionary& dict) {
  i18n_input::engine::MemoryChunk image;
  i18n_input::engine::MemoryChunkStoragePersister persister(&image);
  FUZZ_CHECK(dict.Persist(&persister));
  FUZZ_CHECK(image.GetSize() == dict.GetSerializedSizeInBytes())
      << image.GetSize() << " " << dict.GetSerializedSizeInBytes();
  return tolva_testing::ChunkBytes(image);
}

// Types the keys as a chain of edges, key k running from vertex k to k + 1. The entries are read
// after every key, so partial input is checked as well as the full sequence.
void TypeKoreanSMKeys(const hmm::KoreanSMTokenDictionary& dict, const std::string& keys) {
  hmm::scoped_destroyable_ptr<hmm::TokenDictionaryBFSIterator> it(dict.GetBFSIterator());
  FUZZ_CHECK(it != nullptr);
  // Sized once and not grown afterwards, so the strings keep their addresses while the loop hands
  // them to the iterator.
  std::vector<std::string> texts(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    const uint8_t b = static_cast<uint8_t>(keys[k]);
    KoreanSMFuzzInput input;
    input.from = static_cast<uint32_t>(k);
    input.to = static_cast<int32_t>(k) + 1;
    input.edge_id = static_cast<int32_t>(k % 3);
    if (b & 0x80) {
      input.input_type = hmm::TokenDictionaryBFSIterator::kTargetInput;
      // The low seven bits choose among the first 128 Hangul syllables from U+AC00: the byte 0x85
      // gives U+AC05.
      texts[k] = i18n_input::engine::string_utils::Char32ToUtf8String(0xAC00 + (b & 0x7F));
    } else {
      // Bytes below 0x80 wrap around 51 consecutive letters: 60 gives the letter at offset 9.
      texts[k] = i18n_input::engine::string_utils::Char32ToUtf8String(hmm::KoreanDataUtils::kJamoMinUnicodeValue +
                                                       b % 51);
    }
    input.text = texts[k];
    it->Add(input);
    const int position = static_cast<int>(k) + 1;
    for (it->PrepareEntries(position); !it->Done(); it->Next()) {
      uint64_t status = 0;
      FUZZ_CHECK(it->GetStatusId(&status));
      std::vector<i18n_input::engine::lib::lattice::EdgeStub> path;
      FUZZ_CHECK(it->GetReversedLatticeEdgePath(status, &path)) << status;
      // The path is reversed, so its front is the newest edge and must end at the vertex just
      // prepared. The other vertices lie between 1 and there; vertex 0 is the start, where no edge
      // ends.
      FUZZ_CHECK(!path.empty() && path.front().vertex == position) << status;
      for (const auto& stub : path) FUZZ_CHECK(stub.vertex >= 1 && stub.vertex <= position);
      hmm::TokenValue value;
      FUZZ_CHECK(it->GetTokenValue(&value)) << status;
      std::vector<std::string> tokens;
      int at = 0;
      // The string of an offered entry must be readable by the same dictionary, and the entry must
      // have a form to show.
      FUZZ_CHECK(dict.GetTokenStringsFromEncodedString(0, value.string(), &at, &tokens, nullptr));
      std::string shown;
      FUZZ_CHECK(dict.GetToken(value, &shown));
    }
  }
  // Going back to vertex 0 drops all the typed keys, so preparing vertex 1 again finds nothing.
  it->ResetFrom(0);
  it->PrepareEntries(1);
  FUZZ_CHECK(it->Done());
}

}  // namespace

TOLVA_FUZZ_TARGET(korean_sm_token_dictionary_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  // Gives 0 to 15 keys: a first byte of 35 asks for 3. With 0 the dictionary is still loaded and
  // persisted, but nothing is typed.
  const size_t key_count = in.Byte() % 16;
  std::string keys;
  // Short input ends the loop early, leaving fewer keys than announced and an empty body.
  for (size_t i = 0; i < key_count && !in.empty(); ++i) keys.push_back(static_cast<char>(in.Byte()));
  const std::string body(in.Rest());

  hmm::KoreanSMTokenDictionary dict;
  const absl::StatusOr<uint64_t> used = dict.LoadFromMemoryChunk(tolva_testing::ChunkOf(body), "");
  if (!used.ok()) {
    FUZZ_CHECK(used.status().code() == absl::StatusCode::kInternal) << used.status();
    FUZZ_CHECK(absl::StartsWith(used.status().message(), "[KoreanSMTokenDictionary] "))
        << used.status();
    // After a failed load the object must look unloaded: no iterator and no category.
    FUZZ_CHECK(dict.GetBFSIterator() == nullptr);
    FUZZ_CHECK(dict.GetCategory() == hmm::kUnloadedCategory);
    return 0;
  }
  // A body may have bytes left over after the dictionary, but the part used is a whole number of
  // 8-byte units.
  FUZZ_CHECK(*used <= body.size() && *used % 8 == 0) << *used;
  // The comparison is between two written images and not with the body, which may hold extra
  // bytes. The first image must load completely and be written again unchanged.
  const std::string persisted = KoreanSMFuzzPersist(dict);
  hmm::KoreanSMTokenDictionary reloaded;
  const absl::StatusOr<uint64_t> again =
      reloaded.LoadFromMemoryChunk(tolva_testing::ChunkOf(persisted), "");
  FUZZ_CHECK(again.ok() && *again == persisted.size()) << again.status();
  FUZZ_CHECK(KoreanSMFuzzPersist(reloaded) == persisted);
  TypeKoreanSMKeys(dict, keys);
  return 0;
}
