/*
 * Builds an editable dictionary with the engine's own builder, persists it, and puts six 32-bit
 * words in place of the meta data at its front. The version header, counters and optional property
 * payload go before that. Each of these pieces is a multiple of 8 bytes long, so the tables behind
 * them stay aligned.
 */
#include "testing/input_method_dictionaries/user_dictionary_writer.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "i18n/input/engine/hmm/storage.h"
#include "i18n/input/engine/lib/checksummer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace tolva_testing {
namespace {

namespace hmm = i18n_input::engine::hmm;

// The bytes are copied as they lie in memory, so they follow the host's byte order.
std::string U32(uint32_t word) { return std::string(reinterpret_cast<const char*>(&word), 4); }
std::string U64(uint64_t word) { return std::string(reinterpret_cast<const char*>(&word), 8); }
std::string Pad8(std::string bytes) {
  bytes.append((8 - bytes.size() % 8) % 8, '\0');
  return bytes;
}

}  // namespace

std::string UserDictionaryHeader(uint32_t major, uint32_t minor) {
  const std::string words = U32(major) + U32(minor);
  i18n_input::engine::Checksummer sum(32);
  sum.Extend(words.data(), static_cast<int64_t>(words.size()));
  return U64(sum.Value()) + words;
}

std::string WriteLegacyUserDictionaryImage(const LegacyUserDictionaryImage& image) {
  const hmm::DictionaryBuilderInterface::Options options =
      hmm::UserDictionary::UnderlyingBuilderOptions(0);
  std::unique_ptr<hmm::PayloadEncoderInterface> encoder;
  // Majors 0 and 1 share one payload layout; 2 and above take the other.
  if (image.major < 2) {
    encoder = std::make_unique<hmm::PayloadEncoderV10>();
  } else {
    encoder = std::make_unique<hmm::PayloadEncoderV21>();
  }
  std::vector<hmm::DictionaryBuilderInterface::Entry> entries;
  for (const UserDictionaryPair& pair : image.pairs) {
    i18n_input::engine::MemoryChunk payload;
    if (!encoder->WriteToPayload(pair.count, pair.modified, pair.direct, pair.target_key,
                                 pair.last_update_day, pair.expansion_type, &payload)) {
      abort();
    }
    entries.emplace_back(pair.key, pair.value, std::move(payload),
                         i18n_input::engine::MemoryChunk());
  }
  std::unique_ptr<hmm::DictionaryInterface> dict(
      hmm::dictionary_builder_utils::BuildDictionary(image.underlying, options, &entries));
  if (dict == nullptr) abort();
  const std::string body = PersistedBytes(*dict);
  // The message-form meta data gives way to the six legacy words.
  uint32_t meta_length;
  std::memcpy(&meta_length, body.data(), 4);
  // The last word is the built dictionary's own size, not the number of pairs given.
  const std::string legacy_words = U32(0) + U32(6) + U32(0) + U32(0) + U32(1) +
                                   U32(static_cast<uint32_t>(dict->Size()));
  std::string out = UserDictionaryHeader(image.major, image.minor);
  out += U64(image.dictionary_count) + U64(image.last_sync_time);
  // Version 2.0 or 0.1 writes no property payload, even if the image has one. The length word
  // holds the size before padding: 5 bytes are written as length 5 and 8 bytes of data.
  if (image.major != 0 && image.minor != 0) {
    out += U64(image.property_payload.size()) + Pad8(image.property_payload);
  }
  // The cut falls after the length word and the message, rounded up to 8: a meta_length of 13
  // gives 17, so the tables start at 24.
  out += legacy_words + body.substr((4 + meta_length + 7) / 8 * 8);
  return out;
}

}  // namespace tolva_testing
