// Images written before the static, mutable and token dictionaries came to
// share their code: the committed seeds of their fuzz targets, loaded as
// they are, persist back to the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/encoded_single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/direct_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/korean_sm_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/korean_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/simple_mapping_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_utils.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/single_trie_mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

namespace fs = std::filesystem;

// The committed seeds of a fuzz target beside this file, by name.
std::vector<fs::path> PinnedSeeds(const std::string& target) {
  const fs::path folder = fs::path(__FILE__).parent_path() / target;
  std::vector<fs::path> seeds;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("seed_", 0) == 0) seeds.push_back(entry.path());
  }
  return seeds;
}

std::string PinnedReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

template <typename Model>
std::string PinnedPersisted(const Model& model) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(model.Persist(&persister));
  return tolva_testing::ChunkBytes(out);
}

// Loads a whole seed as the image and answers what it persists, or "" when
// it does not load.
template <typename Model>
std::optional<std::string> PinnedLoadWhole(const std::string& seed) {
  Model model;
  const absl::StatusOr<uint64_t> consumed =
      model.LoadFromMemoryChunk(tolva_testing::ChunkOf(seed), "");
  if (!consumed.ok() || *consumed != seed.size()) return "";
  return PinnedPersisted(model);
}

// A mutable dictionary's seed: a byte choosing the latest header (below
// 0x80), then the image. Seeds of the legacy header are not pinned here
// (nullopt), as they persist in the latest form.
template <typename Model>
std::optional<std::string> PinnedLoadMutable(const std::string& seed) {
  if (static_cast<uint8_t>(seed[0]) >= 0x80) return std::nullopt;
  Model model;
  const std::string image = seed.substr(1);
  if (model.Load(tolva_testing::ChunkOf(image), mutable_dictionary_utils::LatestHeader()) !=
      image.size()) {
    return "";
  }
  return PinnedPersisted(model);
}

// A Korean state-machine dictionary's seed: a key count (mod 16), the keys
// typed after the load, then the image.
size_t PinnedKoreanSMLead(const std::string& seed) {
  return 1 + std::min<size_t>(static_cast<uint8_t>(seed[0]) % 16, seed.size() - 1);
}

std::optional<std::string> PinnedLoadKoreanSM(const std::string& seed) {
  return PinnedLoadWhole<KoreanSMTokenDictionary>(seed.substr(PinnedKoreanSMLead(seed)));
}

// A user dictionary's seed: a byte choosing the kind, then the image. Images
// of the legacy majors (the u32 after the checksum) persist in the latest
// form, so only those of the latest major are pinned.
template <typename Model>
std::optional<std::string> PinnedLoadUser(const std::string& seed) {
  const std::string image = seed.substr(1);
  uint32_t major = 0;
  if (image.size() < 12) return "";
  std::memcpy(&major, image.data() + 8, sizeof(major));
  if (major != UserDictionary::kLatestMajorVersion) return std::nullopt;
  Model model;
  const absl::StatusOr<uint64_t> consumed =
      model.TryLoadFromMemoryChunk(tolva_testing::ChunkOf(image));
  if (!consumed.ok() || *consumed != image.size()) return "";
  return PinnedPersisted(model);
}

TEST(PinnedImagesTest, SeedsWrittenBeforeTheSharedCodePersistTheirOwnBytes) {
  struct Target {
    const char* folder;
    // The bytes the seed's image persists to, with the image they came from.
    std::function<std::optional<std::string>(const std::string&)> persisted;
    std::function<std::string(const std::string&)> image;
  };
  const auto whole = [](const std::string& seed) { return seed; };
  const auto after_byte = [](const std::string& seed) { return seed.substr(1); };
  const auto after_keys = [](const std::string& seed) {
    return seed.substr(PinnedKoreanSMLead(seed));
  };
  const Target targets[] = {
      {"static_dictionaries/fuzz/corpus/static_dictionary_fuzzer",
       PinnedLoadWhole<StaticDictionary>, whole},
      {"static_dictionaries/fuzz/corpus/single_trie_static_dictionary_fuzzer",
       PinnedLoadWhole<SingleTrieStaticDictionary>, whole},
      {"static_dictionaries/fuzz/corpus/encoded_single_trie_static_dictionary_fuzzer",
       PinnedLoadWhole<EncodedSingleTrieStaticDictionary>, whole},
      {"user_dictionaries/fuzz/corpus/mutable_dictionary_fuzzer",
       PinnedLoadMutable<MutableDictionary>, after_byte},
      {"user_dictionaries/fuzz/corpus/single_trie_mutable_dictionary_fuzzer",
       PinnedLoadMutable<SingleTrieMutableDictionary>, after_byte},
      {"token_dictionaries/fuzz/corpus/token_dictionary_fuzzer", PinnedLoadWhole<TokenDictionary>,
       whole},
      {"token_dictionaries/fuzz/corpus/direct_token_dictionary_fuzzer",
       PinnedLoadWhole<DirectTokenDictionary>, whole},
      {"token_dictionaries/fuzz/corpus/simple_mapping_token_dictionary_fuzzer",
       PinnedLoadWhole<SimpleMappingTokenDictionary>, whole},
      {"token_dictionaries/fuzz/corpus/korean_token_dictionary_fuzzer",
       PinnedLoadWhole<KoreanTokenDictionary>, whole},
      {"token_dictionaries/fuzz/corpus/forward_token_dictionary_fuzzer",
       PinnedLoadWhole<ForwardTokenDictionary>, whole},
      {"token_dictionaries/fuzz/corpus/korean_sm_token_dictionary_fuzzer", PinnedLoadKoreanSM,
       after_keys},
      {"user_dictionaries/fuzz/corpus/user_dictionary_fuzzer",
       [](const std::string& seed) {
         return (seed[0] & 1) != 0 ? PinnedLoadUser<SingleTrieUserDictionary>(seed)
                                   : PinnedLoadUser<DoubleTrieUserDictionary>(seed);
       },
       after_byte},
  };
  for (const Target& target : targets) {
    int pinned = 0;
    for (const fs::path& path : PinnedSeeds(target.folder)) {
      SCOPED_TRACE(path.string());
      const std::string seed = PinnedReadFile(path);
      ASSERT_FALSE(seed.empty());
      const std::optional<std::string> persisted = target.persisted(seed);
      if (!persisted.has_value()) continue;
      ++pinned;
      EXPECT_EQ(*persisted, target.image(seed));
    }
    EXPECT_GT(pinned, 0) << target.folder;
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
