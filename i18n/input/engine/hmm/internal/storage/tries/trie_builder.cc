/*
 * Turns lists of keys with values into finished tries, with the builder chosen by class name
 * through the factory. A successful Build returns a trie that the caller owns and writes a node id
 * into each entry. One builder stores numbers in the trie itself, one places values of equal size
 * in an array indexed by key id, and the third keeps values in a phrase table and delegates the
 * keys to another builder. Most problems end in nullptr, but DATrieBuilder logs an entry it cannot
 * add and goes on.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/trie_builder.h"

#include <cstring>
#include <exception>
#include <memory>
#include <sstream>
#include <utility>

#include "absl/base/internal/endian.h"
#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/tries/da_trie.h"
#include "i18n/input/engine/hmm/internal/storage/tries/darts_clone_trie.h"
#include "i18n/input/engine/hmm/internal/storage/tries/marisa_trie.h"
#include "i18n/input/engine/hmm/internal/storage/tries/phrase_table.h"
#include "i18n/input/engine/hmm/internal/storage/succinct/succinct_trie.h"
#include "i18n/input/engine/hmm/internal/storage/tries/variable_value_length_trie.h"
#include "marisa/iostream.h"
#include "marisa/trie.h"

namespace i18n_input::engine::hmm {

namespace {

constexpr int kLabelOrder = 0x10000;   // MARISA_LABEL_ORDER
constexpr int kWeightOrder = 0x20000;  // MARISA_WEIGHT_ORDER

// DATrieBuilder and MarisaTrieBuilder read values[0] without another test, so this has to pass
// first.
bool HasOneValueEach(const std::vector<TrieBuilderInterface::Entry>& entries) {
  for (const TrieBuilderInterface::Entry& entry : entries) {
    if (entry.values.size() != 1) {
      LOG(ERROR) << "Each key should contains only 1 value.";
      return false;
    }
  }
  return true;
}

}  // namespace

TrieBuilderInterface::Options::Options() {
  alphabet.reserve(255);
  // Byte 0 is left out of the alphabet. The counter is an int because a uint8_t would wrap from
  // 255 to 0 and the loop would not end.
  for (int c = 1; c <= 255; ++c) alphabet.push_back(static_cast<uint8_t>(c));
}

// Works in two passes: the keys are added, then each is looked up in the finished trie to fetch
// its node id. An entry whose key is not found ends with node id 0 and does not stop the build.
TrieInterface* DATrieBuilder::Build(const Options& options, std::vector<Entry>* entries) {
  if (entries == nullptr) return nullptr;
  if (options.key_order != 0) {
    LOG(ERROR) << "Da trie only supports output keys in alphabet order.";
    return nullptr;
  }
  const std::string alphabet(options.alphabet.begin(), options.alphabet.end());
  auto trie = std::make_unique<DATrie>();
  if (!trie->Initialize(alphabet, static_cast<char>(options.wildcard_char))) {
    LOG(ERROR) << "Failed to initialize the da trie by: " << alphabet << ", "
               << options.wildcard_char;
    return nullptr;
  }
  if (!HasOneValueEach(*entries)) return nullptr;
  std::vector<int> values;
  values.reserve(entries->size());
  for (const Entry& entry : *entries) {
    const MemoryChunk& value = entry.values[0];
    // A shorter value is no 32-bit number: reading it would pass its end.
    if (value.GetSize() < 4) {
      LOG(ERROR) << "Failed to insert key: " << entry.key;
      // The placeholder keeps values[i] in step with entries[i] for the second pass.
      values.push_back(0);
      continue;
    }
    values.push_back(static_cast<int>(absl::little_endian::Load32(value.GetConstBasePointer())));
    if (!trie->AddKeyValue(entry.key, values.back(), nullptr, nullptr)) {
      LOG(ERROR) << "Failed to insert key: " << entry.key;
    }
  }
  for (size_t i = 0; i < entries->size(); ++i) {
    Entry& entry = (*entries)[i];
    const unsigned node = trie->FindTrieNode(entry.key);
    int stored = 0;
    entry.node_id = node == 0 ? 0 : trie->FindLeafNode(node, &stored);
    if (entry.node_id == 0) {
      LOG(ERROR) << "Failed to insert entry: " << entry.key << ", " << values[i];
    } else if (stored != values[i]) {
      // The key is present with a different value, as when two entries share it. Entries that
      // repeat a key with the same value cause no message here.
      LOG(ERROR) << "Duplicated entry: " << entry.key << ", " << values[i];
    }
  }
  return trie.release();
}

// An empty list gives nullptr. The keys go into a marisa trie, which is written to memory and
// mapped by the reader; the values become key_count records of value_length bytes.
TrieInterface* MarisaTrieBuilder::Build(const Options& options, std::vector<Entry>* entries) {
  if (entries == nullptr || entries->empty()) return nullptr;
  if (!HasOneValueEach(*entries)) return nullptr;
  const size_t value_length = (*entries)[0].values[0].GetSize();
  for (const Entry& entry : *entries) {
    if (entry.values[0].GetSize() != value_length) {
      LOG(ERROR) << "Length of each value should be same.";
      return nullptr;
    }
  }
  marisa::Keyset keyset;
  marisa::Trie marisa_trie;
  std::string image;
  // marisa reports failures by exceptions, which end here as nullptr.
  try {
    for (const Entry& entry : *entries) {
      keyset.push_back(entry.key.data(), entry.key.size(),
                       options.key_order == 1 ? entry.weight : 1.0f);
    }
    // An order other than 0 and 1 passes no order flag and leaves the choice to marisa.
    const int config = options.key_order == 0   ? kLabelOrder
                       : options.key_order == 1 ? kWeightOrder
                                                : 0;
    marisa_trie.build(keyset, config);
    std::ostringstream stream;
    marisa::write(stream, marisa_trie);
    image = std::move(stream).str();
  } catch (const std::exception& e) {
    LOG(ERROR) << "Failed to build the marisa trie: " << e.what();
    return nullptr;
  }
  const size_t key_count = marisa_trie.num_keys();
  // marisa keeps a repeated key once, so repeated entries share an id and the value of the last
  // one remains in the record.
  if (key_count != entries->size()) {
    LOG(WARNING) << "The key set may contain duplicated entries: " << "input " << entries->size()
                 << " vs. " << "output " << key_count;
  }
  if (image.size() != marisa_trie.io_size()) {
    LOG(ERROR) << "Invalid louds trie size: " << image.size() << " vs. expected "
               << marisa_trie.io_size();
    return nullptr;
  }
  MemoryChunk trie_chunk;
  if (!trie_chunk.Resize(image.size()) || trie_chunk.GetBasePointer() == nullptr) {
    LOG(ERROR) << "Failed to allocate size for the generated trie.";
    return nullptr;
  }
  std::memcpy(trie_chunk.GetBasePointer(), image.data(), image.size());
  auto reader = std::make_unique<succinct::SuccinctTrie>();
  // Mapping has to consume exactly the bytes written, or the trie is refused.
  if (reader->Map(trie_chunk.GetConstBasePointer(), trie_chunk.GetSize()) != image.size()) {
    LOG(ERROR) << "The built marisa trie does not read back.";
    return nullptr;
  }
  MemoryChunk values;
  // Length 0 is allowed: the trie then has keys and ids but no records.
  if (value_length != 0) {
    if (!values.Resize(key_count * value_length) || values.GetBasePointer() == nullptr) {
      LOG(ERROR) << "Failed to allocate size for the value chunk.";
      return nullptr;
    }
    values.SetZeroMemory();
  }
  uint8_t* records = values.GetBasePointer();
  for (size_t i = 0; i < entries->size(); ++i) {
    Entry& entry = (*entries)[i];
    // build() stored each key's id in the keyset, at the position where the key was pushed.
    entry.node_id = static_cast<uint32_t>(keyset[i].id());
    if (value_length != 0) {
      // With 4-byte values, id 3 occupies bytes 12 to 15.
      std::memcpy(records + size_t{entry.node_id} * value_length,
                  entry.values[0].GetConstBasePointer(), value_length);
    }
  }
  // The reader was mapped onto the bytes of trie_chunk, so both are handed over together.
  return new MarisaTrie(std::move(trie_chunk), std::move(reader), std::move(values),
                        value_length);
}

// Each value goes into the phrase table, and the inner trie maps the key to the phrase id. The
// inner trie is built from temporary entries, so the caller's values stay unchanged.
TrieInterface* VariableValueLengthTrieBuilder::Build(const Options& options,
                                                     std::vector<Entry>* entries) {
  if (entries == nullptr || options.value_length < 0) return nullptr;
  auto table = std::make_unique<FixedPhraseTable>(static_cast<size_t>(options.value_length));
  if (!table->Initialize()) return nullptr;
  std::vector<Entry> inner_entries(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) {
    const Entry& entry = (*entries)[i];
    if (entry.values.size() != 1) return nullptr;
    const MemoryChunk& value = entry.values[0];
    size_t id;
    // The id must fit the 4 bytes it gets in the inner trie.
    if (value.GetConstBasePointer() == nullptr ||
        !table->AddPhrase(value.GetConstBasePointer(), value.GetSize(), &id) || id > UINT32_MAX) {
      return nullptr;
    }
    MemoryChunk id_chunk;
    if (!id_chunk.Resize(4) || id_chunk.GetBasePointer() == nullptr) return nullptr;
    // Little-endian, as DATrieBuilder reads it back with Load32.
    absl::little_endian::Store32(id_chunk.GetBasePointer(), static_cast<uint32_t>(id));
    inner_entries[i].key = entry.key;
    inner_entries[i].values.push_back(std::move(id_chunk));
  }
  Options inner_options;
  inner_options.alphabet = options.alphabet;
  inner_options.wildcard_char = options.wildcard_char;
  inner_options.key_order = options.key_order;
  inner_options.value_length = 4;
  std::unique_ptr<TrieBuilderInterface> inner_builder(
      TrieBuilderFactory::CreateBuilderByTrieName(options.trie_type_name));
  if (inner_builder == nullptr) return nullptr;
  std::unique_ptr<TrieInterface> inner(inner_builder->Build(inner_options, &inner_entries));
  if (inner == nullptr) return nullptr;
  // The inner build wrote its node ids into the temporary entries, so they are copied to the
  // caller's.
  for (size_t i = 0; i < entries->size(); ++i) (*entries)[i].node_id = inner_entries[i].node_id;
  return new VariableValueLengthTrie(inner.release(), table.release());
}

// The caller owns the builder. Names must match exactly, and an unknown one gives nullptr without
// a message.
TrieBuilderInterface* TrieBuilderFactory::CreateBuilderByTrieName(absl::string_view name) {
  if (name == "DATrie") return new DATrieBuilder();
  if (name == "MarisaTrie") return new MarisaTrieBuilder();
  if (name == "VariableValueLengthTrie") return new VariableValueLengthTrieBuilder();
  if (name == DartsCloneTrie::kDartsCloneTrieClassName) {
    LOG(ERROR) << "Does not support building darts-clone in client.";
  }
  return nullptr;
}

// The result depends on the builder: MarisaTrieBuilder answers an empty list with nullptr, while
// DATrieBuilder returns a trie without keys once its alphabet is accepted.
TrieInterface* BuildEmptyTrie(absl::string_view trie_name,
                              const TrieBuilderInterface::Options& options) {
  std::unique_ptr<TrieBuilderInterface> builder(
      TrieBuilderFactory::CreateBuilderByTrieName(trie_name));
  if (builder == nullptr) return nullptr;
  std::vector<TrieBuilderInterface::Entry> entries;
  return builder->Build(options, &entries);
}

}  // namespace i18n_input::engine::hmm
